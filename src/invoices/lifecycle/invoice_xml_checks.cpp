// The pre-generation checks of the e-invoice.
#include "invoices/lifecycle/invoice_xml_checks.h"

#include <algorithm>

#include "invoices/lifecycle/business_validator.h"
#include "invoices/lifecycle/invoice_rule_context.h"
#include "invoices/lifecycle/invoice_validators.h"
#include "invoices/money/vat_breakdown.h"
#include "support/text.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

// Collects check records into the caller's InvoiceRuleResult. Each pass or fail call appends one
// record in call order, and each failure also appends its messages to errors, so errors follow the
// order in which the checks ran.
class Checks {
 public:
  explicit Checks(InvoiceRuleResult& result) : result_(result) {}

  void pass(std::string name, std::string message = "OK") {
    result_.checks.push_back(success_check(std::move(name), std::move(message)));
  }
  // A failed check whose message is one error.
  void fail(std::string name, const std::string& message) {
    result_.checks.push_back(error_check(std::move(name), message));
    result_.errors.push_back(message);
  }
  // A failed check that joins several errors.
  void fail_all(std::string name, const std::vector<std::string>& messages) {
    // The record carries all messages as one space-joined text, while errors gets each message on
    // its own. A line with two faults therefore yields one record and two errors.
    result_.checks.push_back(error_check(std::move(name), join(messages)));
    result_.errors.insert(result_.errors.end(), messages.begin(), messages.end());
  }
  void require(std::string name, bool present, const std::string& message) {
    if (present)
      pass(std::move(name));
    else
      fail(std::move(name), message);
  }
  // An error carried by the resolution is reported as it stands. The `missing` text is used only
  // when the resolution has no error and is still not valid.
  void endpoint(std::string name, const EndpointResolution& resolution, const char* missing) {
    if (!resolution.error.empty())
      fail(std::move(name), resolution.error);
    else if (resolution.is_valid())
      pass(std::move(name));
    else
      fail(std::move(name), missing);
  }

  // Separates with single spaces and adds none at the front: {"A", "B"} gives "A B", and an empty
  // list gives "".
  static std::string join(const std::vector<std::string>& messages) {
    std::string out;
    for (const auto& m : messages) out += (out.empty() ? "" : " ") + m;
    return out;
  }

 private:
  InvoiceRuleResult& result_;
};

// Keeps the first occurrence of each message in first-seen order: {"x", "y", "x"} gives {"x",
// "y"}.
std::vector<std::string> distinct(const std::vector<std::string>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages)
    if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  return out;
}

// `position` is 1-based, as the label shows it. All of the line's faults go into one record named
// by that label, so each line yields exactly one check record.
void check_line(Checks& checks, const InvoiceLine& line, std::size_t position) {
  const std::string label = line_label(position);
  const std::string prefix = label + ": ";
  std::vector<std::string> messages;
  // Quantity, price and rate are required columns, so a stored line has them.
  if (line.description.empty()) messages.push_back(prefix + "trūkst nosaukuma.");
  // For a credit line the code may come from its original line (line_unit_code_for_xml). The
  // lookup's message is reported only when no code is found at all.
  const UnitCodeLookup unit = line_unit_code_for_xml(line);
  if (unit.unit_code.empty()) messages.push_back(prefix + unit.message);
  for (auto& m : validate_line_vat_reference(line, label)) messages.push_back(std::move(m));
  if (messages.empty())
    checks.pass(label);
  else
    checks.fail_all(label, messages);
}

// Recomputes each line's net, VAT and gross from quantity, unit price and rate, and compares them
// with the stored line amounts within one cent. The document totals are then compared with the sum
// of the stored line nets and the stored VAT breakdown.
void check_amounts(Checks& checks, const Invoice& document, const std::vector<InvoiceLine>& lines) {
  std::vector<std::string> messages;
  Decimal net_sum, vat_sum;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const InvoiceLine& line = lines[i];
    const std::string prefix = line_label(i + 1) + ": ";
    // The net is rounded to money before VAT is taken from it. For example, quantity 3 at 0.333
    // gives 0.999; if that rounds to a net of 1.00, then at 21 % the VAT is 1.00 × 21 / 100 = 0.21
    // and the gross is 1.21.
    Decimal net = money(line.quantity * line.unit_price);
    // A credit's return takes its share of the line's rounding (a cent at
    // most, quantity_return_net): its VAT is that of its own net.
    if (document.is_credit_note() && line.credit_correction_type == CREDIT_CORRECTION_QUANTITY &&
        !exceeds_tolerance(line.line_subtotal, net))
      net = money(line.line_subtotal);
    // The product is divided by 100 to six decimals, rounding half up, and only then rounded to
    // money, so the intermediate division does not round twice at cent level.
    const Decimal vat =
        money((net * line.vat_rate).divide(VAT_DIVISOR, 6, support::Rounding::HalfUp));
    const Decimal gross = money(net + vat);
    if (exceeds_tolerance(line.line_subtotal, net))
      messages.push_back(prefix +
                         "rindas summa bez PVN nesakrīt ar aprēķinu quantity * unit_price = "
                         "line_extension_amount.");
    if (exceeds_tolerance(line.line_vat, vat))
      messages.push_back(prefix + "PVN summa nesakrīt ar aprēķinu taxable_amount * VAT%.");
    if (exceeds_tolerance(line.line_total, gross))
      messages.push_back(prefix + "rindas summa ar PVN nesakrīt ar aprēķinu.");
    // The document's net sum adds the stored line nets, not the recomputed ones. A line fault is
    // reported once, on its line, and the totals are judged against what the lines state.
    net_sum += line.line_subtotal;
  }
  net_sum = money(net_sum);
  // The e-invoice states the VAT per category and rate as the document
  // stored it; the document's VAT total must be their sum.
  vat_sum = breakdown_vat_total(
      stored_vat_breakdown(lines, document.is_credit_note(), document.vat_total));
  // The tax-inclusive total is the rounded net sum plus the breakdown VAT, the same figures the
  // e-invoice will print.
  const Decimal inclusive = money(net_sum + vat_sum);
  if (exceeds_tolerance(document.subtotal, net_sum))
    messages.emplace_back("Rēķina summa bez PVN nesakrīt ar rindu summām (TaxExclusiveAmount).");
  if (exceeds_tolerance(document.vat_total, vat_sum))
    messages.emplace_back("PVN summa nesakrīt ar aprēķinu (TaxAmount).");
  if (exceeds_tolerance(document.total, inclusive)) {
    // The e-invoice states the total twice, as tax-inclusive and as payable.
    messages.emplace_back("Summa ar PVN nesakrīt ar aprēķinu (TaxInclusiveAmount).");
    messages.emplace_back("Apmaksājamā summa nesakrīt ar summu ar PVN (PayableAmount).");
  }
  if (messages.empty())
    checks.pass(
        "Matemātiskā pārbaude",
        "Rindu summas, PVN, TaxExclusiveAmount, TaxInclusiveAmount un PayableAmount sakrīt.");
  else
    checks.fail_all("Matemātiskā pārbaude", distinct(messages));
}

}  // namespace

XmlCheck success_check(std::string name, std::string message) {
  return {std::move(name), "success", std::move(message)};
}

XmlCheck error_check(std::string name, std::string message) {
  return {std::move(name), "error", std::move(message)};
}

// Both sides are rounded first, and only a difference strictly greater than one cent counts. Two
// amounts exactly one cent apart do not disagree.
bool exceeds_tolerance(const Decimal& a, const Decimal& b) {
  return (money(a) - money(b)).abs() > MONEY_PRECISION;
}

UnitCodeLookup line_unit_code_for_xml(const InvoiceLine& line) {
  // The unit code is preferred; the free-text unit is looked up only when the code is empty.
  UnitCodeLookup own = get_unit_code(line.unit_code.empty() ? line.unit : line.unit_code);
  // A found code, or a line with no original line (0), ends the lookup with the line's own result.
  if (!own.unit_code.empty() || line.original_line == 0) return own;
  // If the original line cannot be read or yields no code, the function falls through to the
  // line's own lookup, so the message names the line's own value.
  if (auto original = invoice_line_model().get(line.original_line)) {
    UnitCodeLookup inherited =
        get_unit_code(original->unit_code.empty() ? original->unit : original->unit_code);
    if (!inherited.unit_code.empty()) return inherited;
  }
  return own;
}

InvoiceRuleResult validate_invoice_for_xml(const Invoice& document,
                                           std::optional<bool> include_endpoint_id) {
  // A missing company or client becomes a default-constructed record. Its empty fields then fail
  // the required checks instead of stopping validation.
  const InvoiceRuleContext context = load_rule_context(document);
  const companies::CompanyProfile company = context.company.value_or(companies::CompanyProfile{});
  const clients::Client client = context.client.value_or(clients::Client{});
  InvoiceRuleResult result;
  Checks checks(result);

  checks.require("Rēķina numurs", !document.invoice_number.empty(), "Trūkst rēķina numura.");
  checks.require("Izrakstīšanas datums", document.issue_date.ok(),
                 "Trūkst rēķina izrakstīšanas datuma.");
  checks.require("Apmaksas termiņš", document.due_date.has_value(),
                 "Nav norādīts apmaksas termiņš.");
  checks.require("Valūta", !document.currency.empty(), "Trūkst rēķina valūtas.");
  checks.require("Pārdevēja nosaukums", !company.name.empty(), "Trūkst pārdevēja nosaukuma.");
  checks.require("Pārdevēja reģistrācijas numurs", !company.registration_number.empty(),
                 "Trūkst pārdevēja reģistrācijas numura.");
  checks.require("Pārdevēja adrese", !company.legal_address.empty(), "Trūkst pārdevēja adreses.");
  checks.require("Pārdevēja valsts kods", !company.country_code.empty(),
                 "Trūkst pārdevēja valsts koda.");
  checks.require("Pircēja nosaukums", !client.name.empty(), "Trūkst pircēja nosaukuma.");
  checks.require("Pircēja reģistrācijas numurs", !client.registration_number.empty(),
                 "Trūkst pircēja reģistrācijas numura.");
  checks.require("Pircēja adrese", !client.legal_address.empty(), "Trūkst pircēja adreses.");
  checks.require("Pircēja valsts kods", !client.country_code.empty(),
                 "Trūkst pircēja valsts koda.");
  checks.require("Bankas konts / IBAN", !document.payment_iban().empty(),
                 "Rēķinam nav norādīts bankas konts / IBAN.");

  // A credit invoice needs a readable original with a number and a date. An original_invoice of 0
  // skips the lookup, and the "Oriģinālais rēķins" check fails.
  if (document.is_credit_note()) {
    std::optional<Invoice> original;
    if (document.original_invoice != 0) original = invoice_model().get(document.original_invoice);
    checks.require("Oriģinālais rēķins", original.has_value(),
                   "Kredītrēķinam nav piesaistīts oriģinālais rēķins.");
    if (original) {
      checks.require("Oriģinālā rēķina numurs", !original->invoice_number.empty(),
                     "Oriģinālajam rēķinam trūkst numura.");
      checks.require("Oriģinālā rēķina datums", original->issue_date.ok(),
                     "Oriģinālajam rēķinam trūkst datuma.");
    }
  } else if (document.document_type != DOCUMENT_TYPE_INVOICE && !document.is_proforma()) {
    checks.fail("Dokumenta tips", "Šim dokumenta tipam XML lejupielāde nav pieejama.");
  }

  // Whether the endpoint checks run is decided by include_endpoint_checks from the optional flag;
  // without them no endpoint record is added.
  if (include_endpoint_checks(include_endpoint_id)) {
    checks.endpoint("Pārdevēja e-rēķina identifikators", company.endpoint_resolution(),
                    "Piegādātājam trūkst e-rēķina identifikatora.");
    checks.endpoint("Pircēja e-rēķina identifikators", client.endpoint_resolution(),
                    "Pircējam trūkst e-rēķina identifikatora.");
  }

  // With no lines, both the lines check and the totals check fail, and neither the per-line nor
  // the amount checks run.
  if (context.lines.empty()) {
    checks.fail("Rēķina rindas", "Rēķinam jābūt vismaz vienai rindai.");
    checks.fail("Kopējās summas", "Kopējās summas nevar pārbaudīt bez rēķina rindām.");
  } else {
    checks.pass("Rēķina rindas",
                "Rēķinam ir " + std::to_string(context.lines.size()) + " rinda(s).");
    for (std::size_t i = 0; i < context.lines.size(); ++i)
      check_line(checks, context.lines[i], i + 1);
    check_amounts(checks, document, context.lines);
  }

  // The same text can come from more than one check, so the errors keep only its first occurrence.
  // The check records are left as they are.
  result.errors = distinct(result.errors);
  return result;
}

}  // namespace tarvelo::invoices
