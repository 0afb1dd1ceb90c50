// The export of one invoice as an e-invoice, with a stored run for every
// outcome.
#include "documents/xml_service.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/document_storage.h"
#include "core/logger.h"
#include "core/profile_storage.h"
#include "db/database.h"
#include "db/transaction.h"
#include "documents/external_xml_validator.h"
#include "framework/disk_full.h"
#include "framework/timestamps.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/document_files.h"
#include "invoices/lifecycle/invoice_rule_context.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/lifecycle/issued_parties.h"
#include "support/clock.h"
#include "support/json_file.h"
#include "validation/services.h"
#include "validation/validation_runs.h"

namespace tarvelo::documents {
namespace {

using validation::ValidationResult;
using validation::ValidationSection;
using validation::ValidationUiStatus;

// User-facing captions and refusal messages. The first two label the refused basic section and its
// status; the rest are the messages for the three blocked document kinds and for a technical
// failure.
constexpr std::string_view kBasicLabel = "Pamata validācija";
constexpr std::string_view kInvalidLabel = "Kļūda";
constexpr const char* kProformaBlocked =
    "XML e-rēķina eksports avansa rēķinam nav pieejams. XML drīkst ģenerēt tikai gala rēķinam.";
constexpr const char* kTypeBlocked = "Šim dokumenta tipam XML lejupielāde nav pieejama.";
constexpr const char* kDraftBlocked =
    "XML nevar ģenerēt, kamēr rēķins ir melnraksts. Aizpildi obligātos rēķina datus.";
constexpr const char* kTechnicalFailure =
    "XML validācija neizdevās tehniskas kļūdas dēļ. Lūdzu, pārbaudiet rēķina datus vai "
    "mēģiniet vēlreiz.";

support::Logger& log() { return core::xml_validation_logger(); }

// Joins the texts with `separator`; an empty list gives an empty string, so a refusal message then
// ends after its fixed prefix.
std::string joined(const std::vector<std::string>& texts, std::string_view separator = " ") {
  return fmt::format("{}", fmt::join(texts, separator));
}

// A failed basic section without a class, as the refusals carry it.
ValidationSection refused_basic(std::vector<std::string> errors,
                                std::vector<std::string> warnings) {
  // The section counts as configured but invalid, and no CSS class is set on it, unlike the check
  // entries built below.
  ValidationSection basic;
  basic.label = std::string(kBasicLabel);
  basic.configured = true;
  basic.valid = false;
  basic.status = std::string(validation::STATUS_INVALID);
  basic.status_label = std::string(kInvalidLabel);
  basic.errors = std::move(errors);
  basic.warnings = std::move(warnings);
  return basic;
}

ValidationUiStatus refused_status(const std::string& message) {
  // A single status entry keyed "basic" whose only error is the message. The nullopt leaves its
  // CSS class unset.
  return {"basic",
          std::string(kBasicLabel),
          std::string(validation::STATUS_INVALID),
          std::string(kInvalidLabel),
          std::nullopt,
          {message},
          {}};
}

// The result of a document that may not be exported (type, draft).
ValidationResult blocked_result(const std::string& message) {
  ValidationResult r;
  // The message goes into the basic section, the top-level errors and the one status entry, so a
  // page reading any of the three shows it.
  r.basic = refused_basic({message}, {});
  r.errors = {message};
  r.ui_statuses = {refused_status(message)};
  return r;
}

ValidationResult crash_result(const std::string& message) {
  // There is no basic section here, only the top-level error, one status entry and system_error.
  // That flag marks a technical failure rather than a refusal of the data.
  ValidationResult r;
  r.errors = {message};
  r.ui_statuses = {refused_status(message)};
  r.system_error = true;
  return r;
}

ValidationResult pre_generation_result(const XmlPreGenerationResult& checks) {
  ValidationResult r;
  r.basic = refused_basic(checks.errors, checks.warnings);
  r.errors = checks.errors;
  r.warnings = checks.warnings;
  // One status entry per check, in the order the checks ran. The keys are 1-based, so the third
  // check gets "local-3". A check without a name gets a generic caption.
  for (std::size_t i = 0; i < checks.checks.size(); ++i) {
    const XmlCheck& check = checks.checks[i];
    ValidationUiStatus entry;
    entry.key = "local-" + std::to_string(i + 1);
    entry.label = check.name.empty() ? "Rēķina dati" : check.name;
    // Only an exact CHECK_SUCCESS counts as passed, and its message is not shown. Any other status
    // is invalid, and it carries its message only when that message is non-empty.
    if (check.status == CHECK_SUCCESS) {
      entry.status = std::string(validation::STATUS_VALID);
      entry.status_label = "OK";
      entry.css_class = "badge-paid";
    } else {
      entry.status = std::string(validation::STATUS_INVALID);
      entry.status_label = std::string(kInvalidLabel);
      entry.css_class = "badge-cancelled";
      if (!check.message.empty()) entry.errors = {check.message};
    }
    r.ui_statuses.push_back(std::move(entry));
  }
  return r;
}

// Stores `result` and raises it as the refusal `message`.
[[noreturn]] void refuse(invoices::Invoice& invoice, ValidationResult result,
                         const std::string& message, std::vector<ValidationUiStatus> checks = {}) {
  // The run is stored before the throw, so every refusal leaves its stored run even if a caller
  // drops the exception.
  validation::save_invoice_xml_validation(invoice, result);
  // The errors are copied before `result` is moved into the exception; reading them after the move
  // would see a moved-from vector.
  std::vector<std::string> errors = result.errors;
  throw InvoiceXmlValidationError(message, std::move(result), std::move(checks), std::move(errors));
}

[[noreturn]] void refuse_blocked(invoices::Invoice& invoice, std::string_view log_error,
                                 const std::string& message) {
  // The log gets the short machine tag, not the user message.
  log().warning(
      fmt::format("invoice_id={} validation_level=basic error={}", invoice.id, log_error));
  refuse(invoice, blocked_result(message), message);
}

validation::InvoiceToValidate to_validate(const invoices::Invoice& invoice,
                                          const XmlExportRules& rules) {
  // The callable captures `invoice` and `rules` by reference, so it must not outlive either of
  // them.
  return {invoice.id, [&invoice, &rules] { return rules.data_checks(invoice); }};
}

// `current` tells whether the stored file prints what is stored now (an edit
// of the client or company while it was made leaves it out of date).
XmlExportResult export_checked(invoices::Invoice& invoice, const XmlExportSettings& settings,
                               bool& current) {
  // This is read before the checks and the build, and handed to place_document_file as what the
  // file prints. Its callback then reports, as is_current, whether that still matches what is
  // stored.
  const invoices::DocumentFileInputs printed =
      invoices::document_file_inputs(invoices::load_rule_context(invoice));
  // The pre-generation checks run first. Their refusal is the only one that passes its status
  // entries to the exception as checks().
  const XmlPreGenerationResult checks = settings.rules.pre_generation_checks(invoice);
  if (!checks.is_valid) {
    ValidationResult result = pre_generation_result(checks);
    log().warning(fmt::format("invoice_id={} validation_level=basic error={}", invoice.id,
                              joined(checks.errors, "; ")));
    std::vector<ValidationUiStatus> entries = result.ui_statuses;
    refuse(invoice, std::move(result), "XML nevar ģenerēt. " + joined(checks.errors),
           std::move(entries));
  }

  // The first pass has no document (nullopt), so only the data checks and the document-free levels
  // run. A failure here stops before anything is built.
  ValidationResult first = validation::validate_invoice_xml(to_validate(invoice, settings.rules),
                                                            std::nullopt, settings.validation);
  if (!first.overall_valid) {
    log().warning(fmt::format("invoice_id={} validation_level=basic error={}", invoice.id,
                              joined(first.errors, "; ")));
    const std::string message = "XML nevar ģenerēt. " + joined(first.errors);
    refuse(invoice, std::move(first), message);
  }

  BuiltXml built = invoice.is_credit_note() ? build_credit_note_xml(invoice, settings.build)
                                            : build_invoice_xml(invoice, settings.build);

  // The second pass validates the built bytes. The builder's unit warnings are appended
  // afterwards, so they end up in the stored warnings but play no part in overall_valid.
  ValidationResult result = validation::validate_invoice_xml(to_validate(invoice, settings.rules),
                                                             built.bytes, settings.validation);
  result.warnings.insert(result.warnings.end(), built.unit_warnings.begin(),
                         built.unit_warnings.end());
  if (!result.overall_valid) {
    // This is logged as level "all", since it covers the built document; the refusals before the
    // build log "basic".
    log().warning(fmt::format("invoice_id={} validation_level=all error={}", invoice.id,
                              joined(result.errors, "; ")));
    const std::string message = "XML izveidots, bet validācija neizdevās. " + joined(result.errors);
    refuse(invoice, std::move(result), message);
  }

  // The file name comes from the document number, and the folder and the stored reference both
  // come from the issue date.
  const std::string file_name = safe_xml_filename(invoice.invoice_number);
  const invoices::DocumentFileTarget target{
      core::managed_invoice_xml_path(file_name, invoice.issue_date),
      core::managed_invoice_xml_relative_name(file_name, invoice.issue_date)};
  const std::filesystem::path& path = target.path;
  const std::string generated_at = framework::utc_timestamp_text(support::now_utc());
  // The callback updates only the three XML columns of the stored row and marks the file out of
  // date when is_current is false. The returned flag becomes `current`, which the retry loop
  // reads.
  current = invoices::place_document_file(
      invoice, target, built.bytes, printed, [&](invoices::Invoice& stored, bool is_current) {
        stored.xml_file = target.reference;
        stored.xml_generated_at = generated_at;
        stored.xml_out_of_date = !is_current;
        invoices::invoice_model().update(stored,
                                         {"xml_file", "xml_generated_at", "xml_out_of_date"});
        invoices::keep_issued_parties(stored);
        invoices::settle_files_out_of_date_notice(stored);
      });
  // The file must be saved on disk before the external validator reads it from `path`.
  core::ensure_saved_file(path);

  const validation::ExternalValidation external = validate_xml_external(path);
  // Only a skipped external validation is recorded here: its message is added to the warnings
  // once, and it is shown as a warning entry. Any other status leaves the result unchanged in this
  // function.
  if (external.status == EXTERNAL_VALIDATION_SKIPPED) {
    validation::append_unique(result.warnings, {external.message});
    result.ui_statuses.push_back({"external",
                                  "Pilna ārējā Peppol Schematron validācija",
                                  std::string(validation::STATUS_WARNING),
                                  "Brīdinājums",
                                  "badge-due-soon",
                                  {},
                                  {external.message}});
    result.external = external;
  }

  // The success run gets the same timestamp and reference that the callback wrote on the invoice.
  validation::save_invoice_xml_validation(invoice, result, generated_at, target.reference);
  log().info(fmt::format("invoice_id={} validation_level=all error=none xml_path={}", invoice.id,
                         path.string()));
  XmlExportResult out;
  out.xml_path = path;
  out.xml_content = std::move(built.bytes);
  // The warnings are copied before `result` is moved into `validation`.
  out.warnings = result.warnings;
  out.validation = std::move(result);
  return out;
}

}  // namespace

XmlExportSettings xml_export_settings() {
  // Each call reads the installed options and rules afresh; nothing is cached between exports.
  return {validation::validation_options(), xml_build_options(), xml_export_rules()};
}

XmlExportResult generate_and_validate_xml(invoices::Invoice& invoice) {
  return generate_and_validate_xml(invoice, xml_export_settings());
}

XmlExportResult generate_and_validate_xml(invoices::Invoice& invoice,
                                          const XmlExportSettings& given) {
  // A copy, so the defaults can be filled in without touching the caller's settings; from here on,
  // no check calls an empty std::function.
  XmlExportSettings settings = given;
  settings.rules = with_defaults(given.rules);
  // These refusals sit outside the try, so they reach the caller directly, and they judge the
  // invoice as passed in, before any reload. Proforma is tested first, so a proforma always gets
  // its own message.
  if (invoice.is_proforma()) refuse_blocked(invoice, "proforma_xml_blocked", kProformaBlocked);
  if (invoice.document_type != invoices::DOCUMENT_TYPE_INVOICE && !invoice.is_credit_note()) {
    refuse_blocked(invoice, "unsupported_document_type", kTypeBlocked);
  }
  if (invoice.status == invoices::STATUS_DRAFT) {
    refuse_blocked(invoice, "draft_invoice_blocked", kDraftBlocked);
  }
  try {
    // No edit of the document lands between the read and the stored file;
    // one of its client or company meanwhile has it made again, a few
    // times at most, after which the file stays marked out of date.
    invoices::DocumentFilesLock lock(invoice.id);
    for (int attempt = 1;; ++attempt) {
      // Each attempt reloads the stored row, so the export starts from the latest saved data. A
      // row that is no longer found leaves `invoice` as it was.
      if (std::optional<invoices::Invoice> stored = invoices::invoice_model().get(invoice.id))
        invoice = *stored;
      bool current = false;
      XmlExportResult result = export_checked(invoice, settings, current);
      // At most three attempts. The third returns even when the file is not current, and the
      // callback has then marked it out of date.
      if (current || attempt == 3) return result;
    }
  } catch (const InvoiceXmlValidationError&) {
    // A refusal's run is already stored, so it passes through unchanged.
    throw;
  } catch (const core::DocumentStorageError& e) {
    if (framework::is_disk_full(e)) throw;  // as below
    // For a storage error, the error's own text is both shown and stored. The exception carries no
    // result, because none was stored.
    validation::save_invoice_xml_validation(invoice, crash_result(e.what()));
    throw InvoiceXmlValidationError(e.what(), std::nullopt, {}, {e.what()});
  } catch (const std::exception& e) {
    // A full disk is no fault of the document: no run is stored for it, and
    // the page says the disk is full.
    if (framework::is_disk_full(e)) throw;
    // For any other error, the detail goes only to the log; the stored run and the user see the
    // generic message.
    log().error(fmt::format("invoice_id={} validation_level=all error={}", invoice.id, e.what()));
    validation::save_invoice_xml_validation(invoice, crash_result(kTechnicalFailure));
    throw InvoiceXmlValidationError(kTechnicalFailure, std::nullopt, {}, {kTechnicalFailure});
  }
}

std::string safe_xml_filename(std::string_view invoice_number) {
  std::string name;
  // Bytes outside the kept ASCII set are each non-kept, so a multi-byte character collapses into
  // one '-'. For example, "Rēķins" gives "R-ins", because the bytes of 'ē' and 'ķ' form one run.
  for (char c : invoice_number) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    if (kept) {
      name += c;
    } else if (name.empty() || name.back() != '-') {
      name += '-';
    }
  }
  // Trims '-' from both ends. For "-A-", first is 1 and the last non-'-' is 1, so the length is 1
  // and the result is "A". A name of only '-' becomes empty.
  const std::size_t first = name.find_first_not_of('-');
  name = first == std::string::npos ? std::string()
                                    : name.substr(first, name.find_last_not_of('-') - first + 1);
  // An empty name is passed on with "invoice" as the second argument.
  return core::safe_document_filename(name, "invoice") + ".xml";
}

}  // namespace tarvelo::documents
