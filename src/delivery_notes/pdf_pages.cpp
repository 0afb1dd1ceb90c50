// The two PDF endpoints of delivery notes: build and return to the detail
// page, or build, copy into the documents folder and send.
#include <fstream>
#include <optional>
#include <sstream>

#include "core/document_copies.h"
#include "core/document_storage.h"
#include "delivery_notes/page_data.h"
#include "delivery_notes/pages.h"
#include "delivery_notes/pdf.h"
#include "delivery_notes/pdf_file.h"
#include "framework/disk_full.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/json_response.h"
#include "framework/messages.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "support/logging.h"
#include "support/text.h"

namespace tarvelo::delivery_notes {
namespace {

namespace fs = std::filesystem;

// The posted variant, else the query string's, else the note's own; a new
// one is saved before the build and stays saved when the build fails.
void update_pdf_variant_from_request(const Request& request, DeliveryNote& note) {
  std::string variant = support::trim(request.form.value("pdf_variant"));
  if (variant.empty()) variant = support::trim(request.query.value("pdf_variant"));
  if (variant.empty()) variant = note.pdf_variant;
  if (variant != PDF_VARIANT_PRICED && variant != PDF_VARIANT_DELIVERY_ONLY)
    throw DeliveryNotePdfError(std::string(UNSUPPORTED_PDF_VARIANT_ERROR));
  if (variant == note.pdf_variant) return;
  note.pdf_variant = variant;
  delivery_note_model().update(note, {"pdf_variant"});
}

// `file` is the file the answer names: the documents-folder copy once one
// was made (under a name of its own when the folder held a foreign file),
// else the built file.
Response pdf_status(bool success, std::string message, std::vector<std::string> errors,
                    const fs::path& file, const fs::path& folder, int status) {
  nlohmann::ordered_json payload;
  payload["success"] = success;
  payload["message"] = std::move(message);
  payload["errors"] = std::move(errors);
  payload["document_type"] = "pdf";
  payload["filename"] = file.empty() ? std::string() : file.filename().string();
  payload["folder_path"] = folder.string();
  payload["display_path"] = folder.string();
  payload["storage_path"] = file.string();
  return framework::json_response(payload, status);
}

void log_failure(std::string_view what, const std::exception& e) {
  support::get_logger("tarvelo.error").error(std::string(what) + ": " + e.what());
}

// DeliveryNotePdfError and DocumentStorageError: the user's to mend; any
// other failure is logged and shown as a system error.
bool is_user_pdf_error(const std::exception& e) {
  return dynamic_cast<const DeliveryNotePdfError*>(&e) ||
         dynamic_cast<const core::DocumentStorageError*>(&e);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

Response delivery_note_generate_pdf_view(Request& request) {
  DeliveryNote note = delivery_note_or_404(request);
  const std::string_view language = invoices::resolve_pdf_language_from_request(request);
  try {
    update_pdf_variant_from_request(request, note);
    build_delivery_note_pdf(note, language);
    framework::flash_success(request, "Pavadzīmes PDF izveidots.");
  } catch (const std::exception& e) {
    if (framework::is_disk_full(e)) {
      log_failure("Delivery note PDF failed, the disk is full", e);
      framework::flash_error(request, framework::kDiskFullMessage);
      return framework::redirect_to(request, "delivery_note_detail", {note.id});
    }
    const bool known = is_user_pdf_error(e);
    if (!known) log_failure("Delivery note PDF failed", e);
    framework::flash_error(
        request, std::string("PDF nevarēja izveidot: ") + (known ? e.what() : "sistēmas kļūda."));
  }
  return framework::redirect_to(request, "delivery_note_detail", {note.id});
}

Response delivery_note_pdf_file_view(Request& request) {
  DeliveryNote note = delivery_note_or_404(request);
  const std::string_view language = invoices::resolve_pdf_language_from_request(request);
  const bool background = request.is_background_request();
  auto back = [&] { return framework::redirect_to(request, "delivery_note_detail", {note.id}); };

  // Where the documents-folder copy goes, told before the file is made again:
  // a file of its name that is not this note's copy stays as it is.
  std::optional<core::DocumentCopyPlan> plan;
  try {
    plan = core::plan_document_copy(
        delivery_note_pdf_path(safe_delivery_note_pdf_filename(note, language), note.date));
  } catch (const std::exception&) {
    // No usable documents folder, or no place for the file: the build or
    // the copy below meets it again and says so.
  }

  DeliveryNotePdfResult built;
  try {
    update_pdf_variant_from_request(request, note);
    built = build_delivery_note_pdf(note, language);
  } catch (const std::exception& e) {
    if (framework::is_disk_full(e)) {
      log_failure("Delivery note PDF failed, the disk is full", e);
      if (background)
        return pdf_status(false, framework::kDiskFullMessage, {}, {}, {},
                          framework::kDiskFullStatus);
      framework::flash_error(request, framework::kDiskFullMessage);
      return back();
    }
    const bool known = is_user_pdf_error(e);
    if (!known) log_failure("Delivery note PDF failed", e);
    const std::string system = "PDF ģenerēšana neizdevās sistēmas kļūdas dēļ.";
    if (background)
      return known ? pdf_status(false, "PDF ģenerēšana neizdevās.", {e.what()}, {}, {}, 400)
                   : pdf_status(false, system, {system}, {}, {}, 500);
    framework::flash_error(
        request, std::string("PDF nevarēja izveidot: ") + (known ? e.what() : "sistēmas kļūda."));
    return back();
  }

  std::error_code ec;
  std::string missing;
  if (!fs::is_regular_file(built.path, ec))
    missing = "Pavadzīmes PDF fails nav ģenerēts vai nav atrasts.";
  else if (fs::file_size(built.path, ec) == 0)
    missing = "Pavadzīmes PDF fails ir tukšs.";
  if (!missing.empty()) {
    if (background) return pdf_status(false, missing, {missing}, {}, {}, 404);
    return Response::text(missing, 404);
  }

  fs::path copy;
  try {
    copy = plan ? core::copy_document_as_planned(built.path, *plan)
                : core::copy_document_to_configured_folder(built.path);
  } catch (const core::DocumentStorageError& e) {
    if (framework::is_disk_full(e)) {
      if (background)
        return pdf_status(false, framework::kDiskFullMessage, {}, built.path,
                          built.path.parent_path(), framework::kDiskFullStatus);
      framework::flash_error(request, framework::kDiskFullMessage);
      return back();
    }
    if (background)
      return pdf_status(false, "PDF kopijas saglabāšana neizdevās.", {e.what()}, built.path,
                        built.path.parent_path(), 400);
    framework::flash_error(request, std::string("PDF kopiju nevarēja saglabāt: ") + e.what());
    return back();
  }
  const std::string renamed = plan ? core::document_copy_name_notice(*plan) : std::string();
  if (background)
    return pdf_status(true,
                      "Pavadzīmes PDF kopija saglabāta nosūtīšanai." +
                          (renamed.empty() ? std::string() : " " + renamed),
                      {}, copy, copy.parent_path(), 200);
  if (!renamed.empty()) framework::flash_info(request, renamed);

  const fs::path managed = core::ensure_managed_document_file(copy);
  Response response = Response::attachment(
      read_file(managed), "application/pdf",
      core::safe_response_filename(managed.filename().string(), "delivery-note.pdf"));
  response.headers.set("X-Content-Type-Options", "nosniff");
  return response;
}

}  // namespace tarvelo::delivery_notes
