// The PDF and XML endpoints: producing a document's PDF or e-invoice XML,
// handing out the stored files and re-validating the stored XML. A page
// script's background request gets a JSON answer (keys in a fixed order), a
// browser request a flash message with a redirect or the file itself. Every
// file handed out is first copied into the user's documents folder and the
// copy is sent.
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "clients/vat_evidence_writer.h"
#include "core/document_copies.h"
#include "core/document_storage.h"
#include "core/logger.h"
#include "core/profile_storage.h"
#include "documents/xml_service.h"
#include "framework/disk_full.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/json_response.h"
#include "framework/messages.h"
#include "framework/templates.h"
#include "framework/timestamps.h"
#include "invoices/lifecycle/document_files.h"
#include "invoices/pages/document_pages.h"
#include "invoices/pdf/pdf_generation.h"
#include "invoices/pdf_style/pdf_errors.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "invoices/xml/invoice_document_services.h"
#include "invoices/xml/invoice_xml_status.h"
#include "invoices/xml/xml.h"
#include "support/clock.h"
#include "validation/validation_result_json.h"

namespace tarvelo::invoices {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr std::string_view kPdfFailed = "PDF ģenerēšana neizdevās.";
constexpr std::string_view kXmlCannot = "XML failu nevar sagatavot.";
constexpr std::string_view kNeedsFixTitle = "E-rēķina XML: Nepieciešami labojumi";
constexpr std::string_view kNeedsFixMessage = "Aizpildi norādītos datus un mēģini vēlreiz.";
constexpr std::string_view kPdfCopySaved = "PDF kopija saglabāta nosūtīšanai.";

Invoice load(const Request& request) {
  std::optional<Invoice> invoice = invoice_model().get(request.int_param("pk"));
  if (!invoice) throw framework::Http404("No document");
  return *invoice;
}

Invoice reload(const Invoice& invoice) { return invoice_model().get(invoice.id).value_or(invoice); }

// Where the copy of the document's file at `source` goes, told before the
// file is made again; none without a usable documents folder (the copy
// then fails with its message, as it would).
std::optional<core::DocumentCopyPlan> copy_plan(const fs::path& source) {
  try {
    return core::plan_document_copy(source);
  } catch (const core::DocumentStorageError&) {
    return std::nullopt;
  }
}

fs::path copy_as_planned(const fs::path& source,
                         const std::optional<core::DocumentCopyPlan>& plan) {
  return plan ? core::copy_document_as_planned(source, *plan)
              : core::copy_document_to_configured_folder(source);
}

// The saved-file message, with the name the copy took when a file of its
// usual name was not this document's.
std::string saved_message(std::string_view message,
                          const std::optional<core::DocumentCopyPlan>& plan) {
  const std::string notice = plan ? core::document_copy_name_notice(*plan) : std::string();
  return notice.empty() ? std::string(message) : std::string(message) + " " + notice;
}

std::string document_word(const Invoice& invoice) {
  if (invoice.is_credit_note()) return "kredītrēķins";
  if (invoice.is_proforma()) return "avansa rēķins";
  return "rēķins";
}

Json texts(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const std::string& text : list) out.push_back(text);
  return out;
}

std::vector<std::string> unique(std::vector<std::string> list) {
  std::vector<std::string> out;
  for (std::string& text : list)
    if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end())
      out.push_back(std::move(text));
  return out;
}

std::optional<fs::path> resolved(const std::string& reference) {
  if (reference.empty()) return std::nullopt;
  try {
    return core::resolve_stored_document_path(reference);
  } catch (const core::DocumentStorageError&) {
    return std::nullopt;
  }
}

std::string last_part(const std::string& reference) {
  const auto slash = reference.find_last_of("/\\");
  return slash == std::string::npos ? reference : reference.substr(slash + 1);
}

std::string riga_minutes(const std::optional<std::string>& utc_text) {
  if (!utc_text) return {};
  auto when = framework::parse_utc_timestamp_text(*utc_text);
  if (!when) return {};
  const support::LocalDateTime local = support::riga_local_time(*when);
  char text[32];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d %02d:%02d",
                static_cast<unsigned>(local.date.day()), static_cast<unsigned>(local.date.month()),
                static_cast<int>(local.date.year()), local.hour, local.minute);
  return text;
}

Json run_checks(const Invoice& invoice) {
  const auto run = latest_xml_validation_for(invoice);
  if (!run) return Json::array();
  Json result = Json::parse(run->validation_result, nullptr, false);
  if (result.is_object() && result.contains("ui_statuses") && result["ui_statuses"].is_array())
    return result["ui_statuses"];
  return Json::array();
}

// The status entries as the JSON answers carry them.
std::string checks_text(const std::vector<validation::ValidationUiStatus>& entries) {
  Json out = Json::array();
  for (const auto& entry : entries) out.push_back(validation::to_json(entry));
  return out.dump();
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool is_ajax_request(const Request& request) {
  return request.headers.get("X-Requested-With") == "XMLHttpRequest";
}

std::string pdf_status_payload(const Request& request, const Invoice& invoice, bool success,
                               std::string_view message, const std::vector<std::string>& errors,
                               const std::optional<fs::path>& pdf_path,
                               const std::optional<fs::path>& copy_path, bool include_downloads) {
  Json out;
  out["success"] = success;
  out["document_type"] = "pdf";
  out["message"] = message;
  out["download_url"] = include_downloads && success && !invoice.pdf_file.empty()
                            ? framework::reverse(request, "invoice_pdf_file_download", {invoice.id})
                            : std::string();
  // The file the answer names is the one the user finds: the copy when one
  // was made (under a name of its own when the folder held a foreign file).
  const std::optional<fs::path>& file = copy_path ? copy_path : pdf_path;
  const std::string name = file ? file->filename().string() : last_part(invoice.pdf_file);
  out["file_name"] = name;
  out["filename"] = name;
  const std::string folder = copy_path  ? copy_path->parent_path().string()
                             : pdf_path ? pdf_path->parent_path().string()
                                        : std::string();
  out["folder_path"] = folder;
  out["display_path"] = folder;
  out["pdf_file"] = invoice.pdf_file;
  const auto stored = resolved(invoice.pdf_file);
  out["storage_path"] = file ? file->string() : stored ? stored->string() : std::string();
  out["errors"] = texts(errors);
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string xml_status_payload(const Request& request, const Invoice& invoice, bool success,
                               std::string_view message, const std::vector<std::string>& errors,
                               const std::optional<fs::path>& copy_path, bool include_downloads,
                               const std::optional<std::string>& checks_json) {
  Json out;
  out["success"] = success;
  out["document_type"] = "xml";
  out["xml_status"] = invoice.xml_validation_status;
  out["message"] = message;
  out["download_url"] = include_downloads && success && !invoice.xml_file.empty()
                            ? framework::reverse(request, "invoice_xml_file_download", {invoice.id})
                            : std::string();
  const auto stored = resolved(invoice.xml_file);
  const std::string name =
      copy_path ? copy_path->filename().string() : last_part(invoice.xml_file);
  out["file_name"] = name;
  out["filename"] = name;
  const std::string folder = copy_path ? copy_path->parent_path().string()
                             : stored  ? stored->parent_path().string()
                                       : std::string();
  out["folder_path"] = folder;
  out["display_path"] = folder;
  out["xml_file"] = invoice.xml_file;
  out["storage_path"] = copy_path ? copy_path->string() : stored ? stored->string() : std::string();
  out["generated_at"] = riga_minutes(invoice.xml_generated_at);
  out["errors"] = texts(errors);
  Json checks = checks_json ? Json::parse(*checks_json, nullptr, false) : run_checks(invoice);
  out["checks"] = checks.is_array() ? checks : Json::array();
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

Response json_answer(const std::string& body, int status) {
  return Response::json_text(body, status);
}

Response to_detail(Request& request, const Invoice& invoice) {
  return framework::redirect_to(request, "invoice_detail", {invoice.id});
}

Response file_answer(const fs::path& path, std::string_view content_type,
                     std::string_view fallback) {
  const fs::path managed = core::ensure_managed_document_file(path);
  Response response =
      Response::attachment(read_file(managed), content_type,
                           core::safe_response_filename(managed.filename().string(), fallback));
  response.headers.set("X-Content-Type-Options", "nosniff");
  return response;
}

// A failed PDF request: JSON for the page script, else a flash and the detail page.
Response pdf_failure(Request& request, const Invoice& invoice, std::string_view headline,
                     const std::vector<std::string>& errors, int status,
                     const std::optional<fs::path>& path = std::nullopt) {
  if (is_ajax_request(request))
    return json_answer(
        pdf_status_payload(request, invoice, false, headline, errors, path, std::nullopt, false),
        status);
  for (const std::string& error : errors) framework::flash_error(request, error);
  return to_detail(request, invoice);
}

// A PDF that could not be stored for lack of space: the disk message that
// every page gives for it, as its headline, with the disk status the forms
// answer (nothing was stored).
Response pdf_disk_full(Request& request, const Invoice& invoice) {
  if (is_ajax_request(request))
    return json_answer(pdf_status_payload(request, invoice, false, framework::kDiskFullMessage, {},
                                          std::nullopt, std::nullopt, false),
                       framework::kDiskFullStatus);
  framework::flash_error(request, framework::kDiskFullMessage);
  return to_detail(request, invoice);
}

struct XmlFailure {
  std::string title;
  std::string message;
  std::vector<std::string> errors;
};

XmlFailure xml_failure_response_data(const Invoice& invoice,
                                     const InvoiceXmlValidationError* raised,
                                     const std::vector<std::string>& fallback) {
  if (const auto run = latest_xml_validation_for(invoice)) {
    const XmlDetailStatus status = xml_detail_status(*run);
    return {status.title, status.message, status.errors.empty() ? fallback : status.errors};
  }
  std::vector<std::string> errors;
  if (raised) {
    errors = raised->errors();
    if (errors.empty()) errors.push_back(raised->what());
  }
  errors.insert(errors.end(), fallback.begin(), fallback.end());
  return {std::string(kNeedsFixTitle), std::string(kNeedsFixMessage), unique(errors)};
}

Response xml_failure(Request& request, const Invoice& invoice, const XmlFailure& failure,
                     const std::optional<std::string>& checks) {
  if (is_ajax_request(request))
    return json_answer(xml_status_payload(request, invoice, false, failure.title, failure.errors,
                                          std::nullopt, false, checks),
                       400);
  framework::flash_error(request, failure.title);
  for (const std::string& error : failure.errors) framework::flash_error(request, error);
  return to_detail(request, invoice);
}

// An XML the checks refused while it was made: the failure with the checks
// that ran, on the document as the refused build left it.
Response xml_build_failure(Request& request, Invoice& invoice,
                           const InvoiceXmlValidationError& error) {
  invoice = reload(invoice);
  const auto& result = error.validation_result();
  return xml_failure(request, invoice, xml_failure_response_data(invoice, &error, {}),
                     checks_text(result ? result->ui_statuses : error.checks()));
}

// A refusal page tells its own story alone. The confirmations of earlier
// downloads are still waiting (they were flashed beside a file the browser
// kept, so no page has shown them) and would stand beside the refusal as if
// they were about it.
void drop_waiting_messages(Request& request) { framework::take_messages(request); }

// The XML answer of a refusal: what was refused and why, and the checks
// the refusal itself names; nothing of an earlier file (its name, folder,
// state or passing checks), which is not what the request asked about.
std::string xml_refusal_payload(const Request& request, const Invoice& invoice,
                                std::string_view headline, const std::vector<std::string>& errors,
                                const std::optional<std::string>& checks) {
  Invoice refused = invoice;
  refused.xml_file.clear();
  refused.xml_validation_status.clear();
  refused.xml_generated_at.reset();
  return xml_status_payload(request, refused, false, headline, errors, std::nullopt, false,
                            checks.value_or("[]"));
}

Response xml_refusal(Request& request, const Invoice& invoice, std::string_view headline,
                     const std::vector<std::string>& errors,
                     const std::optional<std::string>& checks = std::nullopt,
                     bool as_warning = false) {
  if (is_ajax_request(request))
    return json_answer(xml_refusal_payload(request, invoice, headline, errors, checks), 400);
  drop_waiting_messages(request);
  for (const std::string& error : errors) {
    if (as_warning)
      framework::flash_warning(request, error);
    else
      framework::flash_error(request, error);
  }
  return to_detail(request, invoice);
}

// An XML that could not be stored for lack of space, as for the PDF.
Response xml_disk_full(Request& request, const Invoice& invoice) {
  if (is_ajax_request(request))
    return json_answer(
        xml_refusal_payload(request, invoice, framework::kDiskFullMessage, {}, std::nullopt),
        framework::kDiskFullStatus);
  drop_waiting_messages(request);
  framework::flash_error(request, framework::kDiskFullMessage);
  return to_detail(request, invoice);
}

// A download that cannot be served: the 404 page with the reason, or for
// the page script the JSON answer of the document (`pdf` or `xml`) saying it.
Response not_found(Request& request, const Invoice& invoice, std::string reason,
                   std::string_view document = "pdf") {
  if (is_ajax_request(request))
    return json_answer(document == "xml"
                           ? xml_refusal_payload(request, invoice, reason, {reason}, std::nullopt)
                           : pdf_status_payload(request, invoice, false, reason, {reason},
                                                std::nullopt, std::nullopt, false),
                       404);
  drop_waiting_messages(request);
  return framework::render(
      request, "invoices/document_not_found.html",
      framework::TemplateData{
          {"page_title", "Fails nav pieejams"},
          {"reason", std::move(reason)},
          {"active_page", "invoices"},
          {"detail_url", framework::reverse(request, "invoice_detail", {invoice.id})}},
      404);
}

bool has_xml(const Invoice& invoice) {
  return invoice.document_type == DOCUMENT_TYPE_INVOICE || invoice.is_credit_note();
}

std::string xml_download_message(const Invoice& invoice) {
  if (invoice.is_proforma())
    return "XML e-rēķina eksports avansa rēķinam nav pieejams. Apmaksājot avansa rēķinu, sistēma "
           "izveido gala rēķinu.";
  return "Šim dokumenta tipam XML lejupielāde nav pieejama.";
}

std::string xml_validation_message(const Invoice& invoice) {
  if (invoice.is_proforma())
    return "XML validācija avansa rēķinam nav pieejama. Validācija attiecas tikai uz gala rēķina "
           "XML.";
  return "Šim dokumenta tipam XML validācija nav pieejama.";
}

std::string warning_check(const std::string& label, const std::string& status_label,
                          const std::string& message) {
  Json checks = Json::array();
  checks.push_back(Json{{"label", label},
                        {"status", "warning"},
                        {"status_label", status_label},
                        {"errors", Json::array()},
                        {"warnings", Json::array({message})}});
  return checks.dump();
}

std::optional<std::int64_t> user_id(const Request& request) {
  if (request.user) return request.user->id;
  return std::nullopt;
}

// A message about the stored validation, with which levels ran: a level
// without its rule files is not checked, and the reader must know it.
std::string with_levels_run(const Invoice& invoice, const std::string& message) {
  const auto run = latest_xml_validation_for(invoice);
  const std::string levels =
      run ? validation_levels_text(run->validation_result, invoice.is_credit_note()) : "";
  return levels.empty() ? message : message + " " + levels;
}

}  // namespace

Response invoice_download_pdf_auto_view(Request& request) {
  Invoice invoice = load(request);
  if (invoice.status == STATUS_DRAFT)
    return pdf_failure(request, invoice, kPdfFailed,
                       {"PDF nevar lejupielādēt, kamēr " + document_word(invoice) +
                        " ir melnraksts. Aizpildi obligātos dokumenta datus."},
                       400);
  try {
    ensure_invoice_vies_evidence(invoice, user_id(request));
  } catch (const clients::VatEvidenceError& error) {
    core::log_error("PDF generation blocked for invoice_id={} by VIES evidence: {}", invoice.id,
                    error.what());
    return pdf_failure(request, invoice, kPdfFailed, {error.what()}, 400);
  }
  // The file, its row and its copy are made under the document's lock: no
  // edit lands between them, and no other PDF of it replaces the file
  // before it is copied.
  DocumentFilesLock lock(invoice.id);
  const std::string_view language = resolve_pdf_language_from_request(request);
  std::optional<core::DocumentCopyPlan> plan;
  fs::path path;
  try {
    plan = copy_plan(core::managed_invoice_pdf_path(
        invoice.document_type, safe_pdf_filename(invoice, language), invoice.issue_date));
    path = build_invoice_pdf(invoice, language);
  } catch (const InvoicePdfValidationError& error) {
    core::log_error("PDF generation validation failed for invoice_id={}: {}", invoice.id,
                    error.what());
    return pdf_failure(request, invoice, kPdfFailed, {error.what()}, 400);
  } catch (const std::exception& error) {
    if (framework::is_disk_full(error)) {
      core::log_error("PDF generation failed for invoice_id={}: the disk is full: {}", invoice.id,
                      error.what());
      return pdf_disk_full(request, invoice);
    }
    if (dynamic_cast<const core::DocumentStorageError*>(&error)) {
      core::log_error("PDF generation failed for invoice_id={} due to document folder: {}",
                      invoice.id, error.what());
      return pdf_failure(request, invoice, "PDF saglabāšana neizdevās.", {error.what()}, 400);
    }
    core::log_error("PDF generation crashed for invoice_id={}: {}", invoice.id, error.what());
    return pdf_failure(request, invoice, "PDF ģenerēšana neizdevās sistēmas kļūdas dēļ.",
                       {"PDF ģenerēšana neizdevās sistēmas kļūdas dēļ."}, 500);
  }
  invoice = reload(invoice);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0) {
    core::log_error("PDF generation produced missing or empty file for invoice_id={} path={}",
                    invoice.id, path.string());
    return pdf_failure(request, invoice, kPdfFailed, {"PDF fails netika izveidots vai ir tukšs."},
                       500, path);
  }
  core::log_info("PDF generated for invoice_id={} document_type={} path={} size={}", invoice.id,
                 invoice.document_type, path.string(), fs::file_size(path, ec));
  fs::path copy;
  try {
    copy = copy_as_planned(path, plan);
  } catch (const core::DocumentStorageError& error) {
    core::log_error("PDF copy failed for invoice_id={} destination folder error: {}", invoice.id,
                    error.what());
    if (framework::is_disk_full(error)) return pdf_disk_full(request, invoice);
    return pdf_failure(request, invoice, "PDF kopijas saglabāšana neizdevās.", {error.what()}, 400,
                       path);
  }
  const std::string saved = saved_message(kPdfCopySaved, plan);
  if (is_ajax_request(request))
    return json_answer(pdf_status_payload(request, invoice, true, saved, {}, path, copy, true),
                       200);
  framework::flash_success(request, saved);
  return file_answer(copy, "application/pdf", "invoice.pdf");
}

Response invoice_pdf_file_download_view(Request& request) {
  const Invoice invoice = load(request);
  // A file made before the document's last change is never handed out as
  // the document: it is made anew, in the stored file's language unless
  // the request names one.
  if (invoice.pdf_out_of_date && !invoice.pdf_file.empty()) {
    if (request.query.value("lang").empty() && request.form.value("lang").empty() &&
        invoice.pdf_file.ends_with("_EN.pdf"))
      request.query.set("lang", "en");
    return invoice_download_pdf_auto_view(request);
  }
  fs::path path;
  try {
    if (!invoice.pdf_file.empty()) path = core::resolve_stored_document_path(invoice.pdf_file);
  } catch (const core::DocumentStorageError& error) {
    return not_found(request, invoice, error.what());
  }
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) {
    core::log_error("PDF download requested but file is missing for invoice_id={} path={}",
                    invoice.id, path.string());
    return not_found(request, invoice, "PDF fails nav ģenerēts vai nav atrasts.");
  }
  const auto size = fs::file_size(path, ec);
  if (size == 0) {
    core::log_error("PDF download requested but file is empty for invoice_id={} path={}",
                    invoice.id, path.string());
    return not_found(request, invoice, "PDF fails ir tukšs.");
  }
  core::log_info("PDF downloaded for invoice_id={} document_type={} path={} size={}", invoice.id,
                 invoice.document_type, path.string(), size);
  DocumentFilesLock lock(invoice.id);  // no new PDF replaces the file while it is copied
  const std::optional<core::DocumentCopyPlan> plan = copy_plan(path);
  fs::path copy;
  try {
    copy = copy_as_planned(path, plan);
  } catch (const core::DocumentStorageError& error) {
    if (framework::is_disk_full(error)) return pdf_disk_full(request, invoice);
    return not_found(request, invoice, error.what());
  }
  // The page script (the desktop window) keeps the copy as the download.
  if (is_ajax_request(request))
    return json_answer(
        pdf_status_payload(request, invoice, true, saved_message(kPdfCopySaved, plan), {}, path,
                           copy, false),
        200);
  return file_answer(copy, "application/pdf", "invoice.pdf");
}

Response invoice_download_xml_auto_view(Request& request) {
  Invoice invoice = load(request);
  if (!has_xml(invoice))
    return xml_refusal(request, invoice, kXmlCannot, {xml_download_message(invoice)});
  if (const std::string refusal = xml_state_refusal(invoice); !refusal.empty())
    return xml_refusal(request, invoice, kXmlCannot, {refusal});
  try {
    ensure_invoice_vies_evidence(invoice, user_id(request));
  } catch (const clients::VatEvidenceError& error) {
    core::log_error("XML generation blocked for invoice_id={} by VIES evidence: {}", invoice.id,
                    error.what());
    return xml_refusal(request, invoice, kXmlCannot, {error.what()});
  }
  // As for the PDF: the file, its row and its copy under the document's lock.
  DocumentFilesLock lock(invoice.id);
  std::optional<core::DocumentCopyPlan> plan;
  try {
    plan = copy_plan(core::managed_invoice_xml_path(
        documents::safe_xml_filename(invoice.invoice_number), invoice.issue_date));
    build_invoice_xml(invoice);
  } catch (const InvoiceXmlValidationError& error) {
    return xml_build_failure(request, invoice, error);
  } catch (const std::exception& error) {
    if (framework::is_disk_full(error)) {
      core::log_error("XML generation failed for invoice_id={}: the disk is full: {}", invoice.id,
                      error.what());
      return xml_disk_full(request, invoice);
    }
    // Where the file goes holds something that is not the program's file.
    if (!dynamic_cast<const core::DocumentStorageError*>(&error)) throw;
    core::log_error("XML generation failed for invoice_id={} due to document folder: {}",
                    invoice.id, error.what());
    return xml_refusal(request, invoice, kXmlCannot, {error.what()});
  }
  invoice = reload(invoice);
  if (invoice.xml_validation_status != XML_STATUS_VALID)
    return xml_failure(
        request, invoice,
        xml_failure_response_data(invoice, nullptr, {"XML nederīgs. Pārbaudi rēķina datus."}),
        std::nullopt);
  fs::path copy;
  try {
    copy = copy_as_planned(core::resolve_stored_document_path(invoice.xml_file), plan);
  } catch (const core::DocumentStorageError& error) {
    core::log_error("XML copy failed for invoice_id={} destination folder error: {}", invoice.id,
                    error.what());
    if (framework::is_disk_full(error)) return xml_disk_full(request, invoice);
    return xml_refusal(request, invoice, kXmlCannot, {std::string(kXmlCannot)});
  }
  const std::string ready =
      saved_message(with_levels_run(invoice, "XML fails sagatavots lejupielādei."), plan);
  if (is_ajax_request(request))
    return json_answer(
        xml_status_payload(request, invoice, true, ready, {}, copy, false, std::nullopt), 200);
  framework::flash_success(request, ready);
  return file_answer(copy, "application/xml", "invoice.xml");
}

Response invoice_validate_xml_view(Request& request) {
  Invoice invoice = load(request);
  if (!has_xml(invoice)) {
    const std::string message = xml_validation_message(invoice);
    return xml_refusal(request, invoice, "XML validācija nav pieejama.", {message},
                       warning_check("XML validācija", "Nav pieejama", message), true);
  }
  // A file that will not go out is not checked either: a run would change
  // the document's XML status for nothing.
  if (const std::string refusal = xml_state_refusal(invoice); !refusal.empty())
    return xml_refusal(request, invoice, "XML validācija nav pieejama.", {refusal},
                       warning_check("XML validācija", "Nav pieejama", refusal), true);
  // The check is of the document as it is now: a stale file is made anew
  // first, which runs every check on the fresh file.
  if (invoice.xml_out_of_date && !invoice.xml_file.empty()) {
    try {
      ensure_invoice_vies_evidence(invoice, user_id(request));
      build_invoice_xml(invoice);
    } catch (const clients::VatEvidenceError& error) {
      return xml_refusal(request, invoice, "XML validācija nav iespējama.", {error.what()},
                         std::nullopt, true);
    } catch (const InvoiceXmlValidationError& error) {
      return xml_build_failure(request, invoice, error);
    } catch (const std::exception& error) {
      if (!framework::is_disk_full(error)) throw;
      return xml_disk_full(request, invoice);
    }
    invoice = reload(invoice);
  }
  fs::path path;
  try {
    if (!invoice.xml_file.empty()) path = core::resolve_stored_document_path(invoice.xml_file);
  } catch (const core::DocumentStorageError& error) {
    return xml_refusal(request, invoice, "XML validācija nav iespējama.", {error.what()},
                       std::nullopt, true);
  }
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) {
    const std::string message = "XML validācija nav iespējama, jo XML fails vēl nav ģenerēts.";
    return xml_refusal(request, invoice, "XML validācija nav iespējama.", {message},
                       warning_check("XML fails", "Nav ģenerēts", message), true);
  }
  const validation::ValidationResult result = revalidate_invoice_xml(invoice, read_file(path));
  invoice = reload(invoice);
  const std::string checks = checks_text(result.ui_statuses);
  if (result.overall_valid) {
    const std::string done = with_levels_run(invoice, "XML pārbaude pabeigta.");
    if (is_ajax_request(request))
      return json_answer(
          xml_status_payload(request, invoice, true, done, {}, std::nullopt, false, checks), 200);
    framework::flash_success(request, done);
    return to_detail(request, invoice);
  }
  std::vector<std::string> errors = result.errors;
  if (errors.empty()) errors.push_back("XML validācija neizdevās. Pārbaudi kļūdu sarakstu.");
  const std::string failed = "XML pārbaude neizgāja.";
  if (is_ajax_request(request))
    return json_answer(
        xml_status_payload(request, invoice, false, failed, errors, std::nullopt, false, checks),
        400);
  framework::flash_error(request, failed);
  return to_detail(request, invoice);
}

Response invoice_xml_file_download_view(Request& request) {
  const Invoice invoice = load(request);
  if (!has_xml(invoice)) return not_found(request, invoice, xml_download_message(invoice), "xml");
  // A file made before the cancellation states an amount to pay or refund: it
  // stays where it is, but is not handed out again.
  if (const std::string refusal = xml_state_refusal(invoice); !refusal.empty())
    return not_found(request, invoice, refusal, "xml");
  // A stale file is made anew (and checked) rather than handed out.
  if (invoice.xml_out_of_date && !invoice.xml_file.empty())
    return invoice_download_xml_auto_view(request);
  if (invoice.xml_file.empty())
    return not_found(request, invoice, "XML fails nav ģenerēts.", "xml");
  fs::path path;
  try {
    path = core::resolve_stored_document_path(invoice.xml_file);
  } catch (const core::DocumentStorageError& error) {
    return not_found(request, invoice, error.what(), "xml");
  }
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    return not_found(request, invoice, "XML fails nav atrasts.", "xml");
  DocumentFilesLock lock(invoice.id);  // no new XML replaces the file while it is copied
  const std::optional<core::DocumentCopyPlan> plan = copy_plan(path);
  fs::path copy;
  try {
    copy = copy_as_planned(path, plan);
  } catch (const core::DocumentStorageError& error) {
    if (framework::is_disk_full(error)) return xml_disk_full(request, invoice);
    return not_found(request, invoice, error.what(), "xml");
  }
  // The page script (the desktop window) keeps the copy as the download.
  if (is_ajax_request(request))
    return json_answer(xml_status_payload(request, invoice, true,
                                          saved_message("XML kopija saglabāta nosūtīšanai.", plan),
                                          {}, copy, false, std::nullopt),
                       200);
  return file_answer(copy, "application/xml", "invoice.xml");
}

}  // namespace tarvelo::invoices
