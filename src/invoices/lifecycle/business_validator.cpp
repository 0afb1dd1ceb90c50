// The business rules of an e-invoice.
#include "invoices/lifecycle/business_validator.h"

#include <chrono>

#include "clients/client_vat.h"
#include "clients/vat_evidence.h"
#include "core/settings.h"
#include "framework/timestamps.h"
#include "invoices/codes/xml_mappings.h"
#include "invoices/lifecycle/client_vat_basis.h"
#include "invoices/lifecycle/invoice_validators.h"
#include "invoices/lifecycle/invoice_xml_checks.h"
#include "support/clock.h"

namespace tarvelo::invoices {

namespace {

// Copies every message of `more` onto the end of `to`, keeping their order and any duplicates.
void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The resolution's own error text, else `missing` when it is not valid.
void check_endpoint(std::vector<std::string>& errors, const EndpointResolution& endpoint,
                    const char* missing) {
  // The resolution's own error wins, so each party gets at most one message: its error, or the
  // `missing` text when it has no error but is still not valid.
  if (!endpoint.error.empty())
    errors.push_back(endpoint.error);
  else if (!endpoint.is_valid())
    errors.emplace_back(missing);
}

// False when the client was never checked or the stored timestamp does not parse; otherwise only
// strictly more than 720 hours before now counts, so exactly 30 days is still fresh.
bool checked_more_than_30_days_ago(const clients::Client& client) {
  if (!client.vat_validation_checked_at) return false;
  auto checked = framework::parse_utc_timestamp_text(*client.vat_validation_checked_at);
  if (!checked) return false;
  return support::now_utc() - *checked > std::chrono::hours(24 * 30);
}

// A rate as the forms show it: "21", "9.5".
std::string rate_text(const support::Decimal& rate) {
  // Formats with two decimals, then drops trailing zeros and a bare point: 21.00 becomes 21, 9.50
  // becomes 9.5, 0.00 becomes 0.
  std::string text = money(rate).to_string(2);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// An explicit setting wins over installed settings; with neither, the checks run.
bool include_endpoint_checks(std::optional<bool> setting) {
  if (setting) return *setting;
  return core::has_settings() ? core::settings().e_invoice_include_endpoint_id : true;
}

InvoiceRuleResult validate_invoice_business_rules(const Invoice& document,
                                                  std::optional<bool> include_endpoint_id) {
  // Loads the document's rule context once, then applies the form that works over a context.
  return validate_invoice_business_rules(load_rule_context(document), include_endpoint_id);
}

InvoiceRuleResult validate_invoice_business_rules(const InvoiceRuleContext& context,
                                                  std::optional<bool> include_endpoint_id) {
  const Invoice& document = context.document;
  // A missing company or client is replaced by an empty one, so the checks below still run, over
  // empty fields.
  const companies::CompanyProfile company = context.company.value_or(companies::CompanyProfile{});
  clients::Client client = context.client.value_or(clients::Client{});
  const clients::ViesEvidenceLookup lookup = clients::evidence_lookup_for(client.id);
  InvoiceRuleResult result;
  auto& errors = result.errors;

  // A draft is an error but does not end the run: every later check still adds its messages, so
  // all faults are reported together.
  if (document.status == STATUS_DRAFT)
    errors.emplace_back(
        "XML nevar ģenerēt, kamēr rēķins ir melnraksts. Aizpildi obligātos rēķina datus.");
  append(errors, validate_invoice_required_fields(context));
  if (include_endpoint_checks(include_endpoint_id)) {
    check_endpoint(errors, company.endpoint_resolution(),
                   "Piegādātājam trūkst e-rēķina identifikatora.");
    check_endpoint(errors, client.endpoint_resolution(),
                   "Pircējam trūkst e-rēķina identifikatora.");
  }
  if (payment_iban(context).empty())
    errors.emplace_back("Rēķinam nav norādīts bankas konts / IBAN.");
  // An old VAT check and an unverified reverse-charge number go to warnings, not errors.
  if (checked_more_than_30_days_ago(client))
    result.warnings.emplace_back("PVN pārbaude ir vecāka par 30 dienām.");
  if (client.transaction_vat_type == clients::VAT_TYPE_EU_B2B_REVERSE_CHARGE &&
      !clients::is_current_vies_validation_valid(client, lookup))
    result.warnings.emplace_back(
        "Reverse charge darījumam PVN numurs nav derīgi pārbaudīts VIES sistēmā.");
  if (context.lines.empty()) errors.emplace_back("Rēķinam nav nevienas rindas.");
  for (const InvoiceLine& line : context.lines) {
    // One error covers all lines: the loop stops at the first line with a rate above 0 when the
    // seller has no VAT number.
    if (money(line.vat_rate) > support::Decimal() && company.vat_number.empty()) {
      errors.emplace_back("PVN likme ir lielāka par 0%, bet pārdevējam nav norādīts PVN numurs.");
      break;
    }
  }
  append(errors, validate_invoice_totals(context));
  append(errors, validate_invoice_vat_logic(context));

  // Rates are compared only when there is a real client whose VAT type is not manual; the default
  // rate is worked out once for all lines.
  const bool compare_rates =
      context.client && client.transaction_vat_type != clients::VAT_TYPE_MANUAL;
  std::optional<support::Decimal> default_rate;
  if (compare_rates)
    default_rate = money(clients::get_default_invoice_vat_settings(client, lookup).vat_rate);
  for (const InvoiceLine& line : context.lines) {
    // A credit line whose own unit is no e-invoice unit ("korekcija") is
    // written with its original line's code; the stored line stays as it is.
    const UnitCodeLookup unit = line_unit_code_for_xml(line);
    // A line with no XML unit code adds the lookup's message, so each such line adds its own.
    if (unit.unit_code.empty()) errors.push_back(unit.message);
    // Each differing line adds the same warning text, so three mismatched lines give three equal
    // warnings.
    if (default_rate && money(line.vat_rate) != *default_rate)
      result.warnings.emplace_back(
          "Rindas PVN likme atšķiras no klienta kartītes noklusējuma PVN loģikas.");
  }
  return result;
}

std::string vies_pending_warning(const Invoice& document) {
  return vies_pending_warning(load_rule_context(document));
}

std::string vies_pending_warning(const InvoiceRuleContext& context) {
  // Without a client there is no VIES result to wait for, so there is no warning.
  if (!context.client) return {};
  clients::Client client = *context.client;
  if (!clients::reverse_charge_awaits_vies(client, clients::evidence_lookup_for(client.id)))
    return {};
  return std::string(clients::VIES_PENDING_NOTICE) + " Pārbaudi PVN numuru klienta kartītē.";
}

std::vector<std::string> client_vat_treatment_warnings(const Invoice& document) {
  return client_vat_treatment_warnings(load_rule_context(document));
}

std::vector<std::string> client_vat_treatment_warnings(const InvoiceRuleContext& context) {
  std::vector<std::string> warnings;
  // The pending warning, when there is one, comes first, then the rate conflicts and then the
  // basis conflicts.
  if (std::string pending = vies_pending_warning(context); !pending.empty())
    warnings.push_back(std::move(pending));
  for (std::string& conflict : client_vat_confirmation_conflicts(context))
    warnings.push_back(std::move(conflict));
  return warnings;
}

std::vector<std::string> client_vat_confirmation_conflicts(const InvoiceRuleContext& context) {
  std::vector<std::string> conflicts = client_vat_rate_conflicts(context);
  append(conflicts, client_vat_basis_conflicts(context));
  return conflicts;
}

std::vector<std::string> client_vat_rate_conflicts(const InvoiceRuleContext& context) {
  std::vector<std::string> conflicts;
  if (!context.client) return conflicts;
  clients::Client client = *context.client;
  const clients::InvoiceVatSettings vat =
      clients::get_default_invoice_vat_settings(client, clients::evidence_lookup_for(client.id));
  // The treatments whose lines carry no VAT: the categories the client
  // payload turns into a word option.
  const bool without_vat = vat.vat_category == "AE" || vat.vat_category == "O" ||
                           vat.vat_category == "E" || vat.vat_category == "G" ||
                           vat.vat_category == "K";
  // A category other than AE, O, E, G or K means standard treatment, so no line can conflict with
  // it.
  if (!without_vat) return conflicts;
  // The message names the VAT type by the label the client model's column gives it, not by its
  // stored value.
  const std::string treatment = clients::client_model()
                                    .descriptor()
                                    .column("transaction_vat_type")
                                    ->choice_label(client.transaction_vat_type);
  for (std::size_t i = 0; i < context.lines.size(); ++i) {
    const InvoiceLine& line = context.lines[i];
    if (money(line.vat_rate) <= support::Decimal()) continue;
    conflicts.push_back(line_label(i + 1) + ": PVN likme " + rate_text(line.vat_rate) +
                        "% neatbilst klienta PVN režīmam (" + treatment +
                        "). Pārbaudi rindas PVN likmi.");
  }
  return conflicts;
}

}  // namespace tarvelo::invoices
