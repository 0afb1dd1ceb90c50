// The Peppol pre-check, rule by rule in the order of the checks. Every test
// reads the first matching element with its text trimmed.
#include "validation/peppol_precheck.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "invoices/codes/einvoice_endpoint_schemes.h"
#include "invoices/codes/einvoice_units.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "support/text.h"
#include "validation/ubl_document.h"

namespace tarvelo::validation {
namespace {

// One rule id paired with the Latvian message that peppol_error puts after it.
struct Rule {
  std::string_view id;
  std::string_view message;
};

constexpr Rule PEPPOL_RULE_MESSAGES[] = {
    {"PEPPOL-EN16931-R001", "Rēķinam jānorāda PEPPOL biznesa process (ProfileID)."},
    {"PEPPOL-EN16931-R003", "Rēķinam jānorāda BuyerReference vai OrderReference."},
    {"PEPPOL-EN16931-R004", "Rēķinam jānorāda korekts PEPPOL BIS Billing 3.0 CustomizationID."},
    {"PEPPOL-EN16931-R007",
     "PEPPOL ProfileID jābūt formātā 'urn:fdc:peppol.eu:2017:poacc:billing:NN:1.0'."},
    {"PEPPOL-EN16931-R008", "XML nedrīkst saturēt tukšus elementus."},
    {"PEPPOL-EN16931-R010", "Pircējam jānorāda elektroniskā adrese (EndpointID)."},
    {"PEPPOL-EN16931-R020", "Piegādātājam jānorāda elektroniskā adrese (EndpointID)."},
    {"PEPPOL-EN16931-R051", "Visām summām currencyID jāsakrīt ar DocumentCurrencyCode."},
    {"PEPPOL-EN16931-CL007", "Valūtas kodam jābūt trīs burtu ISO 4217 formātā."},
    {"PEPPOL-EN16931-CL008",
     "EndpointID schemeID jābūt Peppol elektroniskās adreses shēmu sarakstā."},
    {"PEPPOL-EN16931-P0100", "REK XML InvoiceTypeCode jābūt 380."},
    {"PEPPOL-EN16931-P0101", "KRE XML CreditNoteTypeCode jābūt 381."},
    {"PEPPOL-ENDPOINT-SCHEME",
     "EndpointID jānorāda kopā ar elektroniskās adreses shēmu (schemeID)."},
    {"PEPPOL-COUNTRY-CODE", "Piegādātāja un pircēja valsts kodam jābūt korektam ISO 3166-1 kodam."},
    {"PEPPOL-DOCUMENT-TYPE", "XML saknes elementam jābūt UBL Invoice vai CreditNote."},
    {"PEPPOL-BILLING-REFERENCE", "KRE XML jānorāda atsauce uz oriģinālo rēķinu."},
    {"PEPPOL-PAYMENT-IBAN",
     "PaymentMeans jānorāda maksājuma kods un PayeeFinancialAccount/ID (IBAN)."},
    {"PEPPOL-PAYMENT-TERMS", "PaymentTerms jānorāda apmaksas noteikumi."},
    {"PEPPOL-TAX-TOTAL", "TaxTotal jānorāda TaxAmount un vismaz viens TaxSubtotal ar TaxCategory."},
    {"PEPPOL-TAX-EXEMPTION-REASON",
     "PVN kategorijām G, K, E, AE un O jānorāda atbrīvojuma/pamatojuma teksts."},
    {"PEPPOL-TAX-EXEMPTION-FORBIDDEN",
     "PVN kategorijām S un Z nedrīkst norādīt TaxExemptionReason."},
    {"PEPPOL-MONETARY-TOTAL", "LegalMonetaryTotal jānorāda obligātās kopsummas."},
    {"PEPPOL-INVOICE-LINE",
     "Katrai rēķina rindai jānorāda ID, daudzums, summa, prece, cena un PVN kategorija."},
    {"PEPPOL-LINE-UNIT-CODE", "Rindas InvoicedQuantity jānorāda korekts Peppol unitCode."},
    {"PEPPOL-CREDIT-NOTE-LINE",
     "Katrai kredītrēķina rindai jānorāda ID, daudzums, summa, prece, cena un PVN kategorija."},
    {"PEPPOL-CREDIT-LINE-UNIT-CODE", "Rindas CreditedQuantity jānorāda korekts Peppol unitCode."},
    {"PEPPOL-LINE-PRICE", "Rindas Price jānorāda PriceAmount."},
    {"PEPPOL-LINE-TAX", "Rindas Item jānorāda ClassifiedTaxCategory un TaxScheme VAT."},
};
// Keeps the table at the 28 rules that the header counts; adding or removing a rule means changing
// both.
static_assert(std::size(PEPPOL_RULE_MESSAGES) == 28);

// The amount elements (cbc) whose currencyID is checked.
constexpr std::string_view AMOUNT_ELEMENTS[] = {"Amount",
                                                "TaxAmount",
                                                "BaseAmount",
                                                "PriceAmount",
                                                "PayableAmount",
                                                "PrepaidAmount",
                                                "TaxableAmount",
                                                "ChargeTotalAmount",
                                                "TaxExclusiveAmount",
                                                "TaxInclusiveAmount",
                                                "LineExtensionAmount",
                                                "AllowanceTotalAmount",
                                                "PayableRoundingAmount"};

// Exactly three ASCII capital letters: "EUR" passes, while "eur" and "EURO" fail.
bool is_currency_code(std::string_view code) {
  return code.size() == 3 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool is_profile_id_form(std::string_view id) {
  constexpr std::string_view head = "urn:fdc:peppol.eu:2017:poacc:billing:";
  constexpr std::string_view tail = ":1.0";
  // The length check allows exactly two characters between head and tail: "...billing:1:1.0" fails
  // here before the digits are looked at.
  if (id.size() != head.size() + 2 + tail.size()) return false;
  if (id.substr(0, head.size()) != head || id.substr(head.size() + 2) != tail) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return digit(id[head.size()]) && digit(id[head.size() + 1]);
}

// The checks of one parsed document; collects each failed rule once.
class Precheck {
 public:
  Precheck(const xml::Document& document, bool include_endpoint_id)
      : document_(document),
        xpath_(document, ubl_namespaces()),
        include_endpoint_id_(include_endpoint_id) {}

  // The checks run in this fixed order, and because fail appends, it is also the order of the
  // returned errors. A root that is neither Invoice nor CreditNote still goes through every check
  // except the line checks.
  std::vector<std::string> run() {
    const UblKind kind = ubl_kind(document_);
    if (kind == UblKind::other) fail("PEPPOL-DOCUMENT-TYPE");
    check_empty_elements();
    check_identifiers(kind);
    check_currencies();
    // Endpoint checks are switched by the options; the country checks below always run.
    if (include_endpoint_id_) {
      check_endpoint("cac:AccountingSupplierParty", "PEPPOL-EN16931-R020");
      check_endpoint("cac:AccountingCustomerParty", "PEPPOL-EN16931-R010");
    }
    check_country("cac:AccountingSupplierParty");
    check_country("cac:AccountingCustomerParty");
    // A missing code and a missing account both report PEPPOL-PAYMENT-IBAN, which fail keeps only
    // once.
    if (!has_text("/*/cac:PaymentMeans/cbc:PaymentMeansCode")) fail("PEPPOL-PAYMENT-IBAN");
    if (!has_text("/*/cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID")) {
      fail("PEPPOL-PAYMENT-IBAN");
    }
    if (!has_text("/*/cac:PaymentTerms/cbc:Note")) fail("PEPPOL-PAYMENT-TERMS");
    check_tax_total();
    // Each missing total reports PEPPOL-MONETARY-TOTAL, still only once in the list.
    for (std::string_view total :
         {"LineExtensionAmount", "TaxExclusiveAmount", "TaxInclusiveAmount", "PayableAmount"}) {
      if (!has_text("/*/cac:LegalMonetaryTotal/cbc:" + std::string(total))) {
        fail("PEPPOL-MONETARY-TOTAL");
      }
    }
    // Lines are checked only for a recognised kind; for any other root only PEPPOL-DOCUMENT-TYPE
    // reports the problem.
    if (kind == UblKind::invoice) {
      check_lines("cac:InvoiceLine", "cbc:InvoicedQuantity", "PEPPOL-INVOICE-LINE",
                  "PEPPOL-LINE-UNIT-CODE");
    } else if (kind == UblKind::credit_note) {
      check_lines("cac:CreditNoteLine", "cbc:CreditedQuantity", "PEPPOL-CREDIT-NOTE-LINE",
                  "PEPPOL-CREDIT-LINE-UNIT-CODE");
    }
    // errors_ is moved out, so run hands over its list only once.
    return std::move(errors_);
  }

 private:
  // Duplicates are detected by the full error text, so a rule that fails on several invoice lines
  // appears once, at the position of its first failure.
  void fail(std::string_view rule_id) {
    std::string error = peppol_error(rule_id);
    if (std::find(errors_.begin(), errors_.end(), error) == errors_.end()) {
      errors_.push_back(std::move(error));
    }
  }

  std::string text(const std::string& path) const {
    std::optional<std::string> found = xpath_.first_text(path);
    // A missing element and whitespace-only text both give "", which is what has_text tests.
    return found ? support::trim(*found) : std::string();
  }
  bool has_text(const std::string& path) const { return !text(path).empty(); }
  bool exists(const std::string& path) const { return xpath_.exists(path); }
  // The attribute of the first element `path` selects, trimmed; "" for none.
  std::string attribute(const std::string& path, std::string_view name) const {
    // The parentheses make [1] select the first match in the whole document, not the first child
    // under each parent.
    std::vector<std::string> values = xpath_.attribute_values("(" + path + ")[1]", name);
    return values.empty() ? std::string() : support::trim(values.front());
  }
  std::size_t count(const std::string& path) const {
    std::vector<std::string> value = xpath_.texts("count(" + path + ")");
    // XPath count() yields a number as text, for example "3", which std::stoul reads; an empty
    // result counts as 0.
    return value.empty() ? 0 : static_cast<std::size_t>(std::stoul(value.front()));
  }

  void check_empty_elements() {
    // Selects the text of every element that has no child elements; the first blank one reports
    // R008 and ends the scan.
    for (const std::string& leaf : xpath_.texts("//*[not(*)]")) {
      if (support::trim(leaf).empty()) {
        fail("PEPPOL-EN16931-R008");
        return;
      }
    }
  }

  void check_identifiers(UblKind kind) {
    // This is a prefix test, so any text added after PEPPOL_CUSTOMIZATION_ID is still accepted.
    if (!support::starts_with(text("/*/cbc:CustomizationID"), PEPPOL_CUSTOMIZATION_ID)) {
      fail("PEPPOL-EN16931-R004");
    }
    const std::string profile = text("/*/cbc:ProfileID");
    // A missing ProfileID reports R001. Any value other than the exact PEPPOL_PROFILE_ID reports
    // R007, including one of the right form: "...billing:02:1.0" fails.
    if (profile.empty()) {
      fail("PEPPOL-EN16931-R001");
    } else if (!is_profile_id_form(profile) || profile != PEPPOL_PROFILE_ID) {
      fail("PEPPOL-EN16931-R007");
    }
    // Either reference on its own satisfies R003.
    if (!has_text("/*/cbc:BuyerReference") && !has_text("/*/cac:OrderReference/cbc:ID")) {
      fail("PEPPOL-EN16931-R003");
    }
    // The type code is compared as exact trimmed text, so "0380" fails.
    if (kind == UblKind::invoice && text("/*/cbc:InvoiceTypeCode") != "380") {
      fail("PEPPOL-EN16931-P0100");
    }
    if (kind == UblKind::credit_note) {
      if (text("/*/cbc:CreditNoteTypeCode") != "381") fail("PEPPOL-EN16931-P0101");
      if (!has_text("/*/cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID")) {
        fail("PEPPOL-BILLING-REFERENCE");
      }
    }
  }

  void check_currencies() {
    // The names are joined into one union, "//cbc:Amount | //cbc:TaxAmount | ...", so a single
    // query collects the currencyID of every amount anywhere in the document.
    const std::string document_currency = text("/*/cbc:DocumentCurrencyCode");
    if (!is_currency_code(document_currency)) fail("PEPPOL-EN16931-CL007");
    std::string amounts;
    for (std::string_view name : AMOUNT_ELEMENTS) {
      if (!amounts.empty()) amounts += " | ";
      amounts += "//cbc:" + std::string(name);
    }
    for (const std::string& raw : xpath_.attribute_values(amounts, "currencyID")) {
      const std::string currency = support::trim(raw);
      // A malformed code reports CL007. R051 applies only to a well-formed code that differs from
      // a non-empty document currency.
      if (!is_currency_code(currency)) {
        fail("PEPPOL-EN16931-CL007");
      } else if (!document_currency.empty() && currency != document_currency) {
        fail("PEPPOL-EN16931-R051");
      }
    }
  }

  void check_endpoint(std::string_view party, std::string_view missing_rule) {
    const std::string path = "/*/" + std::string(party) + "/cac:Party/cbc:EndpointID";
    // A missing EndpointID reports the party's own rule and skips the scheme checks.
    if (!has_text(path)) {
      fail(missing_rule);
      return;
    }
    // The schemeID must be present, or ENDPOINT-SCHEME is reported, and must be on the Peppol
    // scheme list, or CL008 is reported.
    const std::string scheme = attribute(path, "schemeID");
    if (scheme.empty()) {
      fail("PEPPOL-ENDPOINT-SCHEME");
    } else if (!invoices::is_peppol_eas_scheme(scheme)) {
      fail("PEPPOL-EN16931-CL008");
    }
  }

  void check_country(std::string_view party) {
    // The code is upper-cased before the lookup, so "lv" passes; a missing code gives "" and
    // fails.
    const std::string code = support::to_upper_ascii(
        text("/*/" + std::string(party) +
             "/cac:Party/cac:PostalAddress/cac:Country/cbc:IdentificationCode"));
    if (!is_iso_country_code(code)) fail("PEPPOL-COUNTRY-CODE");
  }

  // A tax category at `category` (an expression for one element). Category O
  // ("not subject to VAT") has no rate, and the exemption reason belongs to
  // the breakdown only, as the EN 16931 rules have it.
  void check_tax_category(const std::string& category, std::string_view failure, bool breakdown) {
    const std::string id = text(category + "/cbc:ID");
    // The category code is upper-cased, so "o" is treated as O.
    const std::string code = support::to_upper_ascii(id);
    // A missing ID, a missing Percent for any category except O, or a scheme other than exactly
    // "VAT" each report the caller's rule.
    if (id.empty() || (code != "O" && !has_text(category + "/cbc:Percent")) ||
        text(category + "/cac:TaxScheme/cbc:ID") != "VAT") {
      fail(failure);
    }
    const bool has_reason = has_text(category + "/cbc:TaxExemptionReason") ||
                            has_text(category + "/cbc:TaxExemptionReasonCode");
    // A missing reason is reported only for a breakdown category (breakdown true), while a
    // forbidden reason is reported on line categories as well.
    if (breakdown && invoices::vat_category_requires_reference(code) && !has_reason) {
      fail("PEPPOL-TAX-EXEMPTION-REASON");
    }
    if (invoices::vat_category_forbids_reference(code) && has_reason) {
      fail("PEPPOL-TAX-EXEMPTION-FORBIDDEN");
    }
  }

  void check_tax_total() {
    // Only the first TaxTotal is examined.
    const std::string total = "/*/cac:TaxTotal[1]";
    if (!exists(total)) {
      fail("PEPPOL-TAX-TOTAL");
      return;
    }
    if (!has_text(total + "/cbc:TaxAmount")) fail("PEPPOL-TAX-TOTAL");
    const std::size_t subtotals = count(total + "/cac:TaxSubtotal");
    // With no subtotal there is nothing to iterate, so the check returns after reporting once.
    if (subtotals == 0) {
      fail("PEPPOL-TAX-TOTAL");
      return;
    }
    // XPath positions start at 1, so TaxSubtotal[i] for i from 1 to the count visits each subtotal
    // of that first TaxTotal.
    for (std::size_t i = 1; i <= subtotals; ++i) {
      const std::string subtotal = total + "/cac:TaxSubtotal[" + std::to_string(i) + "]";
      if (!has_text(subtotal + "/cbc:TaxableAmount")) fail("PEPPOL-TAX-TOTAL");
      if (!has_text(subtotal + "/cbc:TaxAmount")) fail("PEPPOL-TAX-TOTAL");
      // Only the first TaxCategory of each subtotal is checked, as a breakdown category.
      const std::string category = subtotal + "/cac:TaxCategory[1]";
      if (!exists(category)) {
        fail("PEPPOL-TAX-TOTAL");
      } else {
        check_tax_category(category, "PEPPOL-TAX-TOTAL", true);
      }
    }
  }

  void check_lines(std::string_view line_element, std::string_view quantity_element,
                   std::string_view line_rule, std::string_view unit_rule) {
    const std::string lines = "/*/" + std::string(line_element);
    const std::size_t total = count(lines);
    // A document without lines reports the kind's line rule once and skips the per-line checks.
    if (total == 0) {
      fail(line_rule);
      return;
    }
    for (std::size_t i = 1; i <= total; ++i) {
      const std::string line = lines + "[" + std::to_string(i) + "]";
      // Missing ID, LineExtensionAmount and Item Name all report the same line rule.
      if (!has_text(line + "/cbc:ID") || !has_text(line + "/cbc:LineExtensionAmount")) {
        fail(line_rule);
      }
      const std::string quantity = line + "/" + std::string(quantity_element);
      // The quantity needs text and a valid unitCode; a missing attribute passes "" to the unit
      // check.
      if (!has_text(quantity) ||
          !invoices::is_valid_xml_unit_code(attribute(quantity, "unitCode"))) {
        fail(unit_rule);
      }
      if (!has_text(line + "/cac:Item/cbc:Name")) fail(line_rule);
      if (!has_text(line + "/cac:Price/cbc:PriceAmount")) fail("PEPPOL-LINE-PRICE");
      // The parentheses make [1] select the first ClassifiedTaxCategory of this line, which is
      // checked without the breakdown's reason requirement.
      const std::string category = "(" + line + "/cac:Item/cac:ClassifiedTaxCategory)[1]";
      if (!exists(category)) {
        fail("PEPPOL-LINE-TAX");
      } else {
        check_tax_category(category, "PEPPOL-LINE-TAX", false);
      }
    }
  }

  // Only a reference is held, so the Precheck must not outlive the parsed document.
  const xml::Document& document_;
  // Built with the prefixes from ubl_namespaces(), which every "cbc:" and "cac:" path in this
  // class relies on.
  xml::XPath xpath_;
  const bool include_endpoint_id_;
  std::vector<std::string> errors_;
};

// ICU's region list holds the ISO 3166-1 codes and four codes ISO does not
// assign (Diego Garcia, Ceuta and Melilla, the Canary Islands, Kosovo's
// user-assigned XK), which the EN 16931 country list does not accept either.
const std::set<std::string, std::less<>>& iso_country_codes() {
  // Built on first use; C++ guarantees that a function-local static is initialised only once, even
  // with concurrent callers.
  static const std::set<std::string, std::less<>> codes = [] {
    std::set<std::string, std::less<>> out;
    // uloc_getISOCountries returns a null-terminated array of two-letter codes.
    for (const char* const* code = uloc_getISOCountries(); code && *code; ++code) out.insert(*code);
    for (const char* not_iso : {"DG", "EA", "IC", "XK"}) out.erase(not_iso);
    return out;
  }();
  return codes;
}

}  // namespace

std::optional<std::string_view> peppol_rule_message(std::string_view rule_id) {
  // A linear search over the 28 entries.
  for (const Rule& rule : PEPPOL_RULE_MESSAGES) {
    if (rule.id == rule_id) return rule.message;
  }
  return std::nullopt;
}

std::string peppol_error(std::string_view rule_id) {
  // An unknown id still yields "<id>: " with an empty message.
  return std::string(rule_id) + ": " + std::string(peppol_rule_message(rule_id).value_or(""));
}

bool is_iso_country_code(std::string_view code) {
  // Two letters exactly; the check on letter case is done by the callers, for example
  // check_country's upper-casing.
  return code.size() == 2 && iso_country_codes().count(code) > 0;
}

LevelAnswer validate_peppol_bis(std::string_view document, const ValidationOptions& options) {
  const std::filesystem::path& rules = options.rule_files.peppol_ruleset;
  std::error_code ec;
  // Only the existence of the rule file switches the level on; a filesystem error in exists is
  // kept in ec and counts as missing.
  if (rules.empty() || !std::filesystem::exists(rules, ec)) {
    return {false, std::nullopt, {}, {"Peppol BIS Billing 3.0 pre-check nav konfigurēts."}};
  }
  std::optional<xml::Document> parsed;
  try {
    // Only xml::XmlError from parsing is turned into an invalid answer here.
    parsed.emplace(parse_document(document));
  } catch (const xml::XmlError& e) {
    return {
        true,
        false,
        {std::string("PEPPOL validāciju nevar izpildīt, jo XML syntax nav derīgs: ") + e.what()},
        {}};
  }
  // A well-formed document is always configured, and it is valid exactly when no rule failed.
  std::vector<std::string> errors = Precheck(*parsed, options.include_endpoint_id).run();
  const bool valid = errors.empty();
  return {true, valid, std::move(errors), {std::string(PEPPOL_PRECHECK_WARNING)}};
}

}  // namespace tarvelo::validation
