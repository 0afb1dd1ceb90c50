// The Invoice and CreditNote documents, element by element in the order the
// UBL 2.1 schemas require.
//
// Where the profile's rules forbid what a plain mapping would write, the rule
// wins, so that a correct invoice of every VAT category passes them:
// - a line's exemption reason is kept for the tax breakdown only;
// - lines and breakdowns of category O ("not subject to VAT") carry no rate,
//   and an invoice with such lines carries no VAT identifiers;
// - an invoice with an intra-EU supply (K) names the delivery: the issue
//   date (the service date the PDFs print) and the client's country;
// - a paid invoice states its payment as prepaid and nothing payable; a
//   credit note asks for no payment.
#include "documents/xml_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "companies/iban.h"
#include "core/addressing.h"
#include "core/settings.h"
#include "invoices/codes/einvoice_endpoint_schemes.h"
#include "invoices/codes/xml_mappings.h"
#include "invoices/financial_status.h"
#include "invoices/invoice.h"
#include "invoices/invoice_einvoice_metadata.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/issued_parties.h"
#include "invoices/money/vat_breakdown.h"
#include "invoices/quantity_format.h"
#include "support/clock.h"
#include "support/decimal.h"
#include "support/text.h"
#include "validation/ubl_document.h"
#include "xml/tree_writer.h"

namespace tarvelo::documents {
namespace {

using support::Decimal;
using Node = xml::TreeWriter::Node;

// Compared against each line's VAT category. O suppresses rates and the parties' VAT identifiers,
// and K adds the Delivery block.
constexpr std::string_view kCategoryNotSubject = "O";
constexpr std::string_view kCategoryIntraEu = "K";

// What a party contributes, the company's and a client's fields alike.
struct PartyFields {
  // Installed as record_ while the party is written, so every message from text() starts with this
  // name.
  std::string record;  // how an error names the party: "Klients “SIA A”"
  std::string name;
  std::string registration_number;
  std::string vat_number;
  std::string email;
  core::StructuredAddress address;
  std::optional<invoices::EndpointResolution> endpoint;  // none when endpoints are left out
};

// A stored text as an error message may quote it: only its printable part.
std::string quotable(std::string_view text) {
  // The whole text becomes "?" when it is not valid UTF-8. Otherwise only bytes below 0x20 are
  // dropped, so line breaks and tabs vanish while multibyte letters such as "ā" survive byte for
  // byte.
  if (!support::is_valid_utf8(text)) return "?";
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  return out;
}

// Works for any record type with name, registration_number, vat_number and email fields that the
// address and endpoint helpers also accept, so the company and the client share it.
template <class Record>
PartyFields party_fields(std::string_view kind, const Record& record, invoices::EndpointRole role,
                         bool with_endpoint) {
  PartyFields out{fmt::format("{} “{}”", kind, quotable(record.name)),
                  record.name,
                  record.registration_number,
                  record.vat_number,
                  record.email,
                  core::structured_address_of(record),
                  std::nullopt};
  if (with_endpoint) {
    out.endpoint = invoices::resolve_endpoint_identifier(invoices::endpoint_party_of(record), role);
    // A resolution that reports an error stops the build at once with that message, before any
    // element is written.
    if (!out.endpoint->error.empty()) throw XmlBuildError(out.endpoint->error);
  }
  return out;
}

// Whitespace-only text counts as blank, so "  " fails wherever empty text would.
bool blank(std::string_view text) { return support::trim(text).empty(); }

// A code that normalizes to nothing becomes DEFAULT_COUNTRY_CODE, so a Country element is never
// empty.
std::string country_or_default(std::string_view code) {
  std::string out = core::normalize_country_code(code);
  return out.empty() ? std::string(DEFAULT_COUNTRY_CODE) : out;
}

// What a line writes besides its own fields.
struct LineTax {
  std::string category;
  std::optional<std::string> percent;  // none for category O
  std::string reason;                  // only for categories that require one
};

// One builder makes one document. prepare() loads and checks everything before the first element
// is written, so a fault leaves no partial output, and build() must not run twice on the same
// builder.
class UblBuilder {
 public:
  // The root name and namespace follow the credit flag, and the cac and cbc prefixes are declared
  // once on the root.
  UblBuilder(const invoices::Invoice& invoice, bool credit_note, const XmlBuildOptions& options)
      : invoice_(invoice),
        credit_(credit_note),
        options_(options),
        writer_(
            credit_note ? "CreditNote" : "Invoice",
            credit_note ? validation::UBL_CREDIT_NOTE_NAMESPACE : validation::UBL_INVOICE_NAMESPACE,
            {{"cac", std::string(validation::UBL_CAC_NAMESPACE)},
             {"cbc", std::string(validation::UBL_CBC_NAMESPACE)}}) {}

  // Elements are appended in schema order, so any new element must go in at its schema position,
  // not at the end.
  BuiltXml build() {
    prepare();
    Node root = writer_.root();
    text(root, "CustomizationID", CUSTOMIZATION_ID);
    text(root, "ProfileID", PROFILE_ID);
    text(root, "ID", invoice_.invoice_number);
    text(root, "IssueDate", support::format_iso_date(invoice_.issue_date));
    if (credit_) {
      text(root, "CreditNoteTypeCode", CREDIT_NOTE_TYPE_CODE);
      const std::string note = credit_reason_text();
      if (!note.empty()) text(root, "Note", note, "Kredītrēķina iemesls");
    } else {
      text(root, "DueDate", due_date_);
      text(root, "InvoiceTypeCode", INVOICE_TYPE_CODE);
    }
    text(root, "DocumentCurrencyCode", invoice_.currency);
    write_references(root);
    write_party(writer_.element(root, "cac", "AccountingSupplierParty"), supplier_);
    write_party(writer_.element(root, "cac", "AccountingCustomerParty"), buyer_);
    // Driven by the line taxes that prepare() computed, so it holds only when at least one line is
    // category K.
    if (has_category(kCategoryIntraEu)) write_delivery(root);
    Node means = writer_.element(root, "cac", "PaymentMeans");
    text(means, "PaymentMeansCode", PAYMENT_MEANS_CODE);
    // A blank IBAN after normalizing stops the build in text(), because this element is always
    // written.
    text(writer_.element(means, "cac", "PayeeFinancialAccount"), "ID",
         companies::normalize_iban(invoice_.payment_iban()), "IBAN");
    text(writer_.element(root, "cac", "PaymentTerms"), "Note", payment_terms_note());
    write_tax_total(root);
    Node totals = writer_.element(root, "cac", "LegalMonetaryTotal");
    // No allowances or charges are written, so the line total and the tax-exclusive total are both
    // the stored subtotal.
    amount(totals, "LineExtensionAmount", invoice_.subtotal);
    amount(totals, "TaxExclusiveAmount", invoice_.subtotal);
    amount(totals, "TaxInclusiveAmount", invoice_.total);
    if (paid_) {
      // The payment is already made: a buyer's system must not book a
      // second one.
      amount(totals, "PrepaidAmount", invoice_.total);
      // from_minor(0, 2) is zero with two decimals, written as "0.00".
      amount(totals, "PayableAmount", Decimal::from_minor(0, 2));
    } else {
      amount(totals, "PayableAmount", invoice_.total);
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) write_line(root, i);
    // The warnings come only from unit lookups that found a code and also returned a message.
    return {writer_.serialize(), unit_warnings_};
  }

 private:
  // paid_ stays false for a credit note, so build() writes its total as payable with no prepaid
  // amount.
  void prepare() {
    // A credit note asks for no payment, so it needs no due date.
    if (!credit_) {
      if (!invoice_.due_date) throw XmlBuildError("Nav norādīts apmaksas termiņš.");
      due_date_ = support::format_iso_date(*invoice_.due_date);
      paid_ = invoices::has_payment_fact(invoice_);
    }
    auto company = companies::company_profile_model().get(invoice_.company_profile);
    auto client = clients::client_model().get(invoice_.client);
    invoices::apply_issued_parties(invoice_, company, client);
    // A logic_error rather than XmlBuildError, so callers that catch build errors for the user do
    // not swallow a broken database state.
    if (!company || !client) throw std::logic_error("invoice without its company or client");
    supplier_ = party_fields("Uzņēmums", *company, invoices::EndpointRole::supplier,
                             options_.include_endpoint_id);
    buyer_ = party_fields("Klients", *client, invoices::EndpointRole::buyer,
                          options_.include_endpoint_id);
    // The default error prefix, for elements written outside a party or a line.
    record_ = document_record();
    if (credit_) {
      // A credit note's BillingReference writes the original's number and issue date, so both are
      // required here before anything is written.
      if (invoice_.original_invoice == 0) {
        throw XmlBuildError("Kredītrēķinam nav piesaistīts oriģinālais rēķins.");
      }
      original_ = invoices::invoice_model().get(invoice_.original_invoice);
      if (!original_) throw XmlBuildError("Kredītrēķinam nav piesaistīts oriģinālais rēķins.");
      if (blank(original_->invoice_number)) {
        throw XmlBuildError("Oriģinālajam rēķinam trūkst numura.");
      }
      if (!original_->issue_date.ok()) throw XmlBuildError("Oriģinālajam rēķinam trūkst datuma.");
    }
    // A credit note reuses the original invoice's e-invoice references rather than its own.
    references_ = invoices::einvoice_metadata_or_none(original_ ? *original_ : invoice_);
    lines_ = invoices::lines_of(invoice_.id);
    // line_taxes_ and unit_codes_ are filled in lines_ order and indexed alike. Computing them
    // before any output lets write_party ask has_category about every line before the lines
    // themselves are written.
    for (const invoices::InvoiceLine& line : lines_) {
      line_taxes_.push_back(line_tax(line));
      unit_codes_.push_back(unit_code(line));
    }
  }

  LineTax line_tax(const invoices::InvoiceLine& line) const {
    LineTax tax{invoices::get_vat_category(line), std::nullopt, {}};
    // For example, a rate of 21 becomes "21.00". A category O line gets no percent at all.
    if (tax.category != kCategoryNotSubject) tax.percent = line.vat_rate.to_string(2);
    if (invoices::vat_category_requires_reference(tax.category)) {
      tax.reason = invoices::normalize_vat_reference(line.vat_reference, line.vat_reference_custom)
                       .reason_text;
      // Only categories that require a reference are checked. The message names the line by its
      // description, and other categories keep an empty reason.
      if (blank(tax.reason)) {
        throw XmlBuildError(
            fmt::format("PVN kategorijai {} rindā '{}' jānorāda PVN atsauce/pamatojums.",
                        tax.category, line.description));
      }
    }
    return tax;
  }

  // The unit_code field wins over the free unit text. When neither yields a code and the line
  // copies an original line, that original's unit is tried instead. With no code at all, the
  // lookup's own message becomes the error.
  std::string unit_code(const invoices::InvoiceLine& line) {
    auto lookup = [](const invoices::InvoiceLine& l) {
      return invoices::get_unit_code(l.unit_code.empty() ? l.unit : l.unit_code);
    };
    invoices::UnitCodeLookup found = lookup(line);
    if (found.unit_code.empty() && line.original_line != 0) {
      if (auto original = invoices::invoice_line_model().get(line.original_line)) {
        invoices::UnitCodeLookup from_original = lookup(*original);
        if (!from_original.unit_code.empty()) found = std::move(from_original);
      }
    }
    if (found.unit_code.empty()) throw XmlBuildError(found.message);
    if (!found.message.empty()) unit_warnings_.push_back(found.message);
    return found.unit_code;
  }

  bool has_category(std::string_view category) const {
    return std::any_of(line_taxes_.begin(), line_taxes_.end(),
                       [&](const LineTax& t) { return t.category == category; });
  }

  // A request to pay by the due date, unless the invoice is paid; a credit
  // note says what is refunded or set off instead.
  std::string payment_terms_note() const {
    // money() makes the amount absolute, so a credit total of -120.00 in EUR reads "... 120.00
    // EUR.".
    if (credit_) {
      return fmt::format("Atmaksājamā vai ieskaitāmā summa: {} {}.",
                         money(invoice_.total).to_string(), invoice_.currency);
    }
    if (paid_) {
      if (const auto advance = invoices::source_advance_invoice_number(invoice_))
        return "Apmaksāts ar avansa rēķinu " + *advance + ".";
      return "Apmaksāts.";
    }
    return "Samaksa līdz " + due_date_;
  }

  std::string credit_reason_text() const {
    const std::string explanation = support::trim(invoice_.credit_reason_other);
    // "Other" with a written explanation uses that explanation. "Other" without one falls back to
    // the label, and no reason at all writes no Note.
    if (invoice_.credit_reason == invoices::CREDIT_REASON_OTHER && !explanation.empty()) {
      return explanation;
    }
    if (invoice_.credit_reason.empty()) return {};
    return invoice_.credit_reason_label();
  }

  void write_references(Node root) {
    // Returns the trimmed member, or empty when the document has no e-invoice metadata. Empty
    // values skip their optional elements.
    auto field = [&](std::string invoices::InvoiceEinvoiceMetadata::*member) {
      return references_ ? support::trim((*references_).*member) : std::string();
    };
    const std::string accounting_cost = field(&invoices::InvoiceEinvoiceMetadata::accounting_cost);
    if (!accounting_cost.empty())
      text(root, "AccountingCost", accounting_cost, "Grāmatvedības kods");
    const std::string buyer_reference = field(&invoices::InvoiceEinvoiceMetadata::buyer_reference);
    // BuyerReference is always written, and it falls back to the invoice number when no buyer
    // reference is stored.
    text(root, "BuyerReference",
         buyer_reference.empty() ? invoice_.invoice_number : buyer_reference, "Pircēja atsauce");
    auto reference = [&](std::string_view element, const std::string& value,
                         std::string_view label) {
      if (!value.empty()) text(writer_.element(root, "cac", element), "ID", value, label);
    };
    reference("OrderReference", field(&invoices::InvoiceEinvoiceMetadata::order_reference),
              "Pasūtījuma atsauce");
    if (credit_) {
      Node billing = writer_.element(writer_.element(root, "cac", "BillingReference"), "cac",
                                     "InvoiceDocumentReference");
      // original_ is always loaded here, because prepare() throws for a credit note without one.
      text(billing, "ID", original_->invoice_number);
      text(billing, "IssueDate", support::format_iso_date(original_->issue_date));
    }
    reference("ContractDocumentReference",
              field(&invoices::InvoiceEinvoiceMetadata::contract_reference), "Līguma atsauce");
    if (!credit_) {
      reference("ProjectReference", field(&invoices::InvoiceEinvoiceMetadata::project_reference),
                "Projekta atsauce");
    }
  }

  void write_party(Node parent, const PartyFields& party) {
    // Restores the previous record name when the party is done, even when text() throws.
    Record scope(record_, party.record);
    Node node = writer_.element(parent, "cac", "Party");
    // Written only when resolution produced both an identifier and a scheme. With endpoints turned
    // off, endpoint is empty and nothing is written.
    if (party.endpoint && !party.endpoint->endpoint_id.empty() &&
        !party.endpoint->scheme_id.empty()) {
      Node endpoint =
          text(node, "EndpointID", party.endpoint->endpoint_id, "E-rēķina identifikators");
      writer_.attribute(endpoint, "schemeID", party.endpoint->scheme_id);
    }
    const std::string registration = support::trim(party.registration_number);
    // The same trimmed number also fills PartyLegalEntity/CompanyID, and a blank number stops the
    // build at its first use.
    text(writer_.element(node, "cac", "PartyIdentification"), "ID", registration,
         "Reģistrācijas numurs");
    write_address(writer_.element(node, "cac", "PostalAddress"), party.address);
    const std::string vat = invoices::normalize_endpoint_vat_number(party.vat_number);
    // A single category O line removes the VAT block from both parties.
    if (!vat.empty() && !has_category(kCategoryNotSubject)) {
      Node scheme = writer_.element(node, "cac", "PartyTaxScheme");
      writer_.attribute(text(scheme, "CompanyID", vat, "PVN numurs"), "schemeID", TAX_SCHEME_ID);
      text(writer_.element(scheme, "cac", "TaxScheme"), "ID", TAX_SCHEME_ID);
    }
    Node legal = writer_.element(node, "cac", "PartyLegalEntity");
    text(legal, "RegistrationName", party.name, "Nosaukums");
    text(legal, "CompanyID", registration, "Reģistrācijas numurs");
    if (!blank(party.email)) {
      text(writer_.element(node, "cac", "Contact"), "ElectronicMail", party.email, "E-pasts");
    }
  }

  void write_address(Node node, const core::StructuredAddress& address) {
    std::string country;
    // Structured fields give up to five optional elements. Otherwise the legacy legal_address is
    // split on line breaks and commas, so "Street 1, Town\nLV-1000" gives StreetName "Street 1"
    // and CityName "Town", and its third part is dropped.
    if (core::has_structured_address(address)) {
      const core::StructuredAddress values = core::structured_address_values(address);
      for (const auto& [element, value, label] :
           {std::tuple{"StreetName", values.address_line1, "Iela / adrese 1"},
            std::tuple{"AdditionalStreetName", values.address_line2,
                       "Papildu adrese / birojs / box"},
            std::tuple{"CityName", values.city, "Pilsēta"},
            std::tuple{"PostalZone", values.postal_code, "Pasta indekss"},
            std::tuple{"CountrySubentity", values.country_subentity, "Novads / reģions"}}) {
        if (!value.empty()) text(node, element, value, label);
      }
      country = values.country_code;
    } else {
      std::vector<std::string> parts;
      for (const std::string& line : support::split(address.legal_address, '\n')) {
        for (const std::string& piece : support::split(line, ',')) {
          std::string part = support::trim(piece);
          if (!part.empty()) parts.push_back(std::move(part));
        }
      }
      if (!parts.empty()) text(node, "StreetName", parts[0], "Esošā juridiskā adrese");
      if (parts.size() > 1) text(node, "CityName", parts[1], "Esošā juridiskā adrese");
    }
    // The country comes from the structured values first, then from the record's normalized code,
    // and finally from the default.
    if (country.empty()) country = country_or_default(address.country_code);
    text(writer_.element(node, "cac", "Country"), "IdentificationCode", country);
  }

  void write_delivery(Node root) {
    Node delivery = writer_.element(root, "cac", "Delivery");
    text(delivery, "ActualDeliveryDate", support::format_iso_date(invoice_.issue_date));
    // The country is chosen as in write_address, from the buyer's address.
    const core::StructuredAddress& address = buyer_.address;
    std::string country;
    if (core::has_structured_address(address)) {
      country = core::structured_address_values(address).country_code;
    }
    if (country.empty()) country = country_or_default(address.country_code);
    Node location = writer_.element(delivery, "cac", "DeliveryLocation");
    Node place = writer_.element(location, "cac", "Address");
    text(writer_.element(place, "cac", "Country"), "IdentificationCode", country);
  }

  void write_tax_total(Node root) {
    Node total = writer_.element(root, "cac", "TaxTotal");
    amount(total, "TaxAmount", invoice_.vat_total);
    // The document TaxAmount is the stored VAT total, and each group of the stored breakdown
    // becomes one TaxSubtotal.
    for (const invoices::VatBreakdownGroup& group :
         invoices::stored_vat_breakdown(lines_, credit_, invoice_.vat_total)) {
      Node subtotal = writer_.element(total, "cac", "TaxSubtotal");
      amount(subtotal, "TaxableAmount", group.taxable);
      amount(subtotal, "TaxAmount", group.vat);
      Node category = writer_.element(subtotal, "cac", "TaxCategory");
      // Percent is left out for category O. The group's exemption reason follows the category,
      // which is the only place a reason is written.
      LineTax tax{group.category, std::nullopt, group.reason};
      if (tax.category != kCategoryNotSubject) tax.percent = group.rate.to_string(2);
      write_category(category, tax);
      if (!group.reason.empty())
        text(category, "TaxExemptionReason", group.reason, "PVN pamatojums");
      text(writer_.element(category, "cac", "TaxScheme"), "ID", TAX_SCHEME_ID);
    }
  }

  void write_category(Node category, const LineTax& tax) {
    text(category, "ID", tax.category);
    if (tax.percent) text(category, "Percent", *tax.percent);
  }

  void write_line(Node root, std::size_t index) {
    const invoices::InvoiceLine& line = lines_[index];
    Record scope(record_, fmt::format("{}, {}. rinda", document_record(), index + 1));
    Node node = writer_.element(root, "cac", credit_ ? "CreditNoteLine" : "InvoiceLine");
    text(node, "ID", std::to_string(index + 1));
    // A credit note writes quantities as absolute values. Amounts become absolute through money().
    const Decimal quantity = credit_ ? line.quantity.abs() : line.quantity;
    Node quantity_node = text(node, credit_ ? "CreditedQuantity" : "InvoicedQuantity",
                              invoices::plain_decimal_text(quantity));
    // unit_codes_ was filled in prepare() in the same order as lines_.
    writer_.attribute(quantity_node, "unitCode", unit_codes_[index]);
    amount(node, "LineExtensionAmount", line.line_subtotal);
    Node item = writer_.element(node, "cac", "Item");
    text(item, "Name", line.description, "Apraksts");
    Node category = writer_.element(item, "cac", "ClassifiedTaxCategory");
    write_category(category, line_taxes_[index]);
    text(writer_.element(category, "cac", "TaxScheme"), "ID", TAX_SCHEME_ID);
    amount(writer_.element(node, "cac", "Price"), "PriceAmount", line.unit_price);
  }

  // Rounded to cents; a credit note sums and writes absolute values.
  Decimal money(const Decimal& value) const {
    // Half-up to cents, so 10.005 becomes "10.01". On a credit note -5 becomes "5.00".
    const Decimal rounded = value.quantize(2, support::Rounding::HalfUp);
    return credit_ ? rounded.abs() : rounded;
  }

  void amount(Node parent, std::string_view element, const Decimal& value) {
    // Every amount carries the invoice's currency as currencyID.
    writer_.attribute(text(parent, element, money(value).to_string()), "currencyID",
                      invoice_.currency);
  }

  // A basic element; an empty or blank text stops the build. The forms keep
  // characters that XML cannot carry out of every field; should one still be
  // stored, the message names the field and the record to mend rather than a
  // line of a document the user never sees.
  Node text(Node parent, std::string_view element, std::string_view value,
            std::string_view field = {}) {
    // Applies to every basic element, fixed constants included. An optional element must therefore
    // be checked by its caller before it comes here.
    if (blank(value)) {
      throw XmlBuildError(fmt::format("XML elements cbc:{} nedrīkst būt tukšs.", element));
    }
    // The field label is preferred over the element name, so the message points at the form field
    // to correct.
    if (!support::is_xml_text(value)) {
      throw XmlBuildError(fmt::format(
          "{}: laukā “{}” ir rakstzīme, ko e-rēķinā nevar ierakstīt. Izlabojiet šo lauku.", record_,
          field.empty() ? "cbc:" + std::string(element) : std::string(field)));
    }
    // Returns the node so callers can add attributes such as currencyID or schemeID.
    return writer_.text_element(parent, "cbc", element, value);
  }

  std::string document_record() const {
    return fmt::format("{} {}", invoice_.document_type_label(), quotable(invoice_.invoice_number));
  }

  // Names the record that the elements written meanwhile come from.
  class Record {
   public:
    // Saves the current record name and installs a new one, and the destructor puts the old one
    // back, so nested scopes unwind in order. Copies are deleted because each would restore the
    // name a second time.
    Record(std::string& current, std::string name) : current_(current), saved_(current) {
      current_ = std::move(name);
    }
    ~Record() { current_ = std::move(saved_); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

   private:
    std::string& current_;
    std::string saved_;
  };

  // Held by reference, so the caller's invoice must outlive the builder. The two entry points use
  // a temporary builder, which keeps this true.
  const invoices::Invoice& invoice_;
  const bool credit_;
  const XmlBuildOptions options_;
  xml::TreeWriter writer_;
  std::string due_date_;
  bool paid_ = false;
  // The prefix text() puts on its error messages. It is changed only through Record scopes.
  std::string record_;
  PartyFields supplier_, buyer_;
  std::optional<invoices::Invoice> original_;
  std::optional<invoices::InvoiceEinvoiceMetadata> references_;
  std::vector<invoices::InvoiceLine> lines_;
  std::vector<LineTax> line_taxes_;
  std::vector<std::string> unit_codes_;
  std::vector<std::string> unit_warnings_;
};

}  // namespace

// Without installed settings the default holds, and endpoints are written.
XmlBuildOptions xml_build_options() {
  XmlBuildOptions options;
  if (core::has_settings())
    options.include_endpoint_id = core::settings().e_invoice_include_endpoint_id;
  return options;
}

BuiltXml build_invoice_xml(const invoices::Invoice& invoice, const XmlBuildOptions& options) {
  return UblBuilder(invoice, false, options).build();
}

BuiltXml build_credit_note_xml(const invoices::Invoice& invoice, const XmlBuildOptions& options) {
  return UblBuilder(invoice, true, options).build();
}

}  // namespace tarvelo::documents
