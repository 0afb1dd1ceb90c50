// `tarvelo --manage validate_invoice_xml --invoice-id N`.
#include "invoices/xml/validate_invoice_xml_command.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "core/document_storage.h"
#include "invoices/invoice.h"
#include "invoices/xml/xml.h"

namespace tarvelo::invoices {
namespace {

// Every path that does not end with a written, valid, downloadable file prints this as its last
// line.
constexpr const char* kNotReady =
    "XML e-rēķins nav sagatavojams lejupielādei. Novērsiet norādītās kļūdas.";
constexpr const char* kReady =
    "XML e-rēķins ir sagatavots lejupielādei un nodošanai pa izvēlēto kanālu.";
// Pre-generation checks that count as required fields. A failed check whose name matches one of
// these exactly turns "Tukši obligātie lauki" to "Ir".
constexpr std::string_view kRequiredFieldChecks[] = {
    "Rēķina numurs",       "Izrakstīšanas datums",
    "Apmaksas termiņš",    "Valūta",
    "Pārdevēja nosaukums", "Pārdevēja reģistrācijas numurs",
    "Pārdevēja adrese",    "Pārdevēja valsts kods",
    "Pircēja nosaukums",   "Pircēja reģistrācijas numurs",
    "Pircēja adrese",      "Pircēja valsts kods",
    "Bankas konts / IBAN", "Rēķina rindas"};

// Known status codes become Latvian words. Any other non-empty code prints as it is, and an empty
// one prints as "-".
std::string status_word(std::string_view status) {
  if (status == "success" || status == "valid") return "OK";
  if (status == "error" || status == "invalid") return "KĻŪDA";
  if (status == "warning") return "BRĪDINĀJUMS";
  if (status == "not_configured") return "NAV KONFIGURĒTS";
  return status.empty() ? "-" : std::string(status);
}

// Prefers all errors joined with "; ", then the warnings joined the same way, then the entry's own
// label, and finally the status word.
std::string entry_message(const validation::ValidationUiStatus& entry) {
  if (!entry.errors.empty()) return fmt::format("{}", fmt::join(entry.errors, "; "));
  if (!entry.warnings.empty()) return fmt::format("{}", fmt::join(entry.warnings, "; "));
  if (!entry.status_label.empty()) return entry.status_label;
  return status_word(entry.status);
}

void print_entries(std::ostream& out, const std::vector<validation::ValidationUiStatus>& entries) {
  for (const auto& entry : entries) {
    out << "- [" << status_word(entry.status) << "] " << entry.label << ": " << entry_message(entry)
        << "\n";
  }
}

bool check_failed(const documents::XmlCheck& check, std::string_view name) {
  return check.name == name && check.status != documents::CHECK_SUCCESS;
}

}  // namespace

// Runs in order: load, state refusal, pre-generation checks, export, then a re-read to confirm the
// file exists. Every reported outcome returns 0. Only an unknown id throws, and exceptions other
// than InvoiceXmlValidationError pass through.
int run_validate_invoice_xml(std::int64_t invoice_id, std::ostream& out,
                             const documents::XmlExportSettings& settings) {
  std::optional<Invoice> invoice = invoice_model().get(invoice_id);
  if (!invoice)
    throw framework::CommandError(fmt::format("Rēķins ar ID {} nav atrasts.", invoice_id));
  // A cancelled document stops here, before any check runs, so nothing is checked, written or
  // stored.
  if (const std::string refusal = xml_state_refusal(*invoice); !refusal.empty()) {
    out << "Rēķins: " << invoice->invoice_number << " (ID " << invoice->id << ")\n"
        << "\nXML ģenerēšana neizdevās:\n- " << refusal << "\n\n"
        << kNotReady << "\n";
    return 0;
  }

  const documents::XmlPreGenerationResult checks =
      documents::with_defaults(settings.rules).pre_generation_checks(*invoice);
  out << "Rēķins: " << invoice->invoice_number << " (ID " << invoice->id << ")\n"
      << "Derīgs XML ģenerēšanai: " << (checks.is_valid ? "Jā" : "Nē") << "\n\n"
      << "Validācijas punkti:\n";
  // Prints "Jā" only if a check named "Matemātiskā pārbaude" is present and succeeded. If that
  // check is absent, the line says "Nē".
  bool sums_match = false;
  bool empty_required = false;
  for (const documents::XmlCheck& check : checks.checks) {
    const std::string message = !check.message.empty() ? check.message : status_word(check.status);
    out << "- [" << status_word(check.status) << "] " << check.name << ": " << message << "\n";
    if (check.name == "Matemātiskā pārbaude" && check.status == documents::CHECK_SUCCESS) {
      sums_match = true;
    }
    for (std::string_view name : kRequiredFieldChecks) empty_required |= check_failed(check, name);
  }
  out << "\nSummas sakrīt: " << (sums_match ? "Jā" : "Nē") << "\n"
      << "Tukši obligātie lauki: " << (empty_required ? "Ir" : "Nav") << "\n";
  // Failed pre-generation checks end the command before generate_and_validate_xml is called, so no
  // file is written.
  if (!checks.is_valid) {
    out << "\nKļūdas:\n";
    for (const std::string& error : checks.errors) out << "- " << error << "\n";
    out << "\n" << kNotReady << "\n";
    return 0;
  }

  documents::XmlExportResult result;
  try {
    result = documents::generate_and_validate_xml(*invoice, settings);
  } catch (const documents::InvoiceXmlValidationError& e) {
    out << "\nXML ģenerēšana neizdevās:\n";
    // Prints the exception text only when the error carries no list of its own.
    if (e.errors().empty()) out << "- " << e.what() << "\n";
    for (const std::string& error : e.errors()) out << "- " << error << "\n";
    if (!e.checks().empty()) {
      out << "\nPārbaudes:\n";
      print_entries(out, e.checks());
    }
    out << "\n" << kNotReady << "\n";
    return 0;
  }

  // Reloaded because the export saves the file reference on the stored invoice. The error code
  // turns any filesystem failure into "not downloadable" instead of an exception.
  invoice = invoice_model().get(invoice_id);
  std::error_code ec;
  const bool downloadable =
      invoice && !invoice->xml_file.empty() &&
      std::filesystem::is_regular_file(core::resolve_stored_document_path(invoice->xml_file), ec);
  out << "\nXML validācijas līmeņi:\n";
  print_entries(out, result.validation.ui_statuses);
  out << "\nĢenerētā XML faila ceļš: " << result.xml_path.string() << "\n"
      << "Fails ir lejupielādējams: " << (downloadable ? "Jā" : "Nē") << "\n\n"
      << (result.validation.is_valid && downloadable ? kReady : kNotReady) << "\n";
  return 0;
}

framework::Command validate_invoice_xml_command() {
  return {"validate_invoice_xml",
          "Pārbauda un ģenerē konkrēta rēķina lejupielādējamu XML e-rēķinu.", [](CLI::App& app) {
            // Held by shared_ptr so the option's target outlives this setup lambda. CLI11 writes
            // the parsed id into it, and the returned closure reads it when the command runs.
            auto invoice_id = std::make_shared<std::int64_t>(0);
            app.add_option("--invoice-id", *invoice_id, "Rēķina ID.")->required();
            return [invoice_id] {
              return run_validate_invoice_xml(*invoice_id, std::cout,
                                              documents::xml_export_settings());
            };
          }};
}

}  // namespace tarvelo::invoices
