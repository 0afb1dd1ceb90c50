// The VAT-number check pages and the evidence download.
#include "clients/vat_check_pages.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "clients/client_vat.h"
#include "clients/client_vat_payload.h"
#include "clients/vat_evidence.h"
#include "clients/vat_evidence_writer.h"
#include "companies/company_profile.h"
#include "core/document_storage.h"
#include "core/logger.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/json_response.h"
#include "framework/messages.h"
#include "framework/timestamps.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::clients {

namespace fs = std::filesystem;
using framework::Http404;
using framework::Request;
using framework::Response;
using nlohmann::ordered_json;

namespace {

// Reused for the warning flash, the JSON message of an unavailable status, and the fallback when
// no stored message exists.
constexpr const char* CHECK_FAILED = "PVN pārbaude neizdevās. Mēģini vēlreiz vēlāk.";

// Same rule as the client pages: a client outside the current company, or no profile at all,
// answers 404.
Client company_client(const Request& request) {
  auto company = companies::current_company_profile();
  if (!company) throw Http404("No company profile");
  auto client = find_company_client(company->id, request.int_param("pk"));
  if (!client) throw Http404("No such client");
  return *client;
}

std::optional<std::int64_t> user_id(const Request& request) {
  if (request.user) return request.user->id;
  return std::nullopt;
}

// Empty when the client was never checked or its stored time does not parse; otherwise Riga local
// time as day.month.year hour:minute, zero-padded.
std::string local_check_time(const Client& client) {
  if (!client.vat_validation_checked_at) return "";
  auto when = framework::parse_utc_timestamp_text(*client.vat_validation_checked_at);
  if (!when) return "";
  const support::LocalDateTime t = support::riga_local_time(*when);
  return fmt::format("{:02d}.{:02d}.{:04d} {:02d}:{:02d}", unsigned(t.date.day()),
                     unsigned(t.date.month()), int(t.date.year()), t.hour, t.minute);
}

// Trimmed, so a number made only of spaces counts as missing.
bool has_vat_number(const Client& client) { return !support::trim(client.vat_number).empty(); }

}  // namespace

// Only an unavailable result flashes a warning; any other status, valid or invalid, reports
// success.
void flash_vat_check_outcome(Request& request, const VatValidationEvidence& evidence) {
  if (evidence.validation_status == VAT_STATUS_UNAVAILABLE)
    framework::flash_warning(request, CHECK_FAILED);
  else
    framework::flash_success(request, "PVN pārbaude veikta. Pierādījuma PDF un JSON saglabāts.");
}

// Without a VAT number the status is "missing" and no evidence is looked up; statuses other than
// valid, invalid and unavailable carry the client's stored message, or CHECK_FAILED when it is
// empty.
ordered_json client_vat_check_payload(Client& client) {
  std::string status, message;
  if (!has_vat_number(client)) {
    status = "missing";
    message = "Klientam nav PVN numura";
  } else {
    const std::string effective =
        effective_vat_validation_status(client, evidence_lookup_for(client.id));
    status = effective;
    if (effective == VAT_STATUS_VALID) {
      message = "PVN numurs aktīvs";
    } else if (effective == VAT_STATUS_INVALID) {
      message = "PVN numurs nav aktīvs";
    } else if (effective == VAT_STATUS_UNAVAILABLE) {
      message = CHECK_FAILED;
    } else {
      message = client.vat_validation_message.empty() ? std::string(CHECK_FAILED)
                                                      : client.vat_validation_message;
    }
  }
  ordered_json payload;
  // The id is sent as a string.
  payload["client_id"] = std::to_string(client.id);
  payload["status"] = status;
  payload["message"] = message;
  payload["vat_number"] = client.vat_number;
  payload["checked_at"] = local_check_time(client);
  // An unsaved client (id 0) gets an empty defaults object.
  payload["vat_defaults"] = client.id ? client_vat_defaults_entry(client) : ordered_json::object();
  return payload;
}

Response client_validate_vat_view(Request& request) {
  Client client = company_client(request);
  // A request that is not POST runs no check and goes to the detail page.
  if (request.method != "POST")
    return framework::redirect_to(request, "client_detail", {client.id});
  // A failure to store the evidence is flashed as an error, and the redirect below still happens.
  try {
    flash_vat_check_outcome(
        request, create_vies_evidence(client, CHECK_SOURCE_MANUAL, {}, user_id(request)));
  } catch (const VatEvidenceError& e) {
    framework::flash_error(
        request, std::string("PVN pārbaudes pierādījumu neizdevās saglabāt: ") + e.what());
  }
  // Only next=client_update returns to the edit page; any other value goes to the detail page.
  if (request.form.get("next").value_or("") == "client_update")
    return framework::redirect_to(request, "client_update", {client.id});
  return framework::redirect_to(request, "client_detail", {client.id});
}

Response client_validate_vat_json_view(Request& request) {
  Client client = company_client(request);
  // No VIES check runs for a client without a VAT number; the payload says "missing".
  if (!has_vat_number(client)) return framework::json_response(client_vat_check_payload(client));
  try {
    const VatValidationEvidence evidence =
        create_vies_evidence(client, CHECK_SOURCE_MANUAL, {}, user_id(request));
    ordered_json payload = client_vat_check_payload(client);
    // The answer is about this check, even where the client kept its last
    // valid result.
    if (evidence.validation_status == VAT_STATUS_UNAVAILABLE) {
      payload["status"] = "unavailable";
      payload["message"] = CHECK_FAILED;
    }
    return framework::json_response(payload);
  } catch (const VatEvidenceError& e) {
    // The failure is logged with the client id before the fallback payload is built.
    core::log_warning("VIES JSON pārbaudes evidence neizdevās saglabāt klientam {}. {}", client.id,
                      e.what());
    // The fallback payload is built from the client loaded afresh from the database, not from the
    // object handed to the failed check.
    Client stored = company_client(request);
    ordered_json payload = client_vat_check_payload(stored);
    payload["status"] = "unavailable";
    payload["message"] = "PVN pārbaudes pierādījumu neizdevās saglabāt. Mēģini vēlreiz vēlāk.";
    // Blanked so the answer shows no check time for a check whose evidence was not stored.
    payload["checked_at"] = "";
    return framework::json_response(payload);
  }
}

Response client_vat_evidence_file_view(Request& request) {
  Client client = company_client(request);
  // Evidence is fetched by its own id and then matched to the client, so evidence of another
  // client answers 404.
  auto evidence = vat_validation_evidence_model().get(request.int_param("evidence_pk"));
  if (!evidence || evidence->client != client.id) throw Http404("No such evidence");
  const bool background = request.is_background_request();
  // A file that cannot be handed out: the 404 page, or for the page script
  // (the desktop window) the answer saying why.
  auto missing = [&](const std::string& reason) {
    // Ordinary requests throw the 404 here; only background requests get a JSON body back.
    if (!background) throw Http404(reason);
    ordered_json body{
        {"success", false}, {"message", reason}, {"errors", ordered_json::array({reason})}};
    return framework::json_response(body, 404);
  };
  // Lowercased, so "PDF" and "pdf" are treated alike; any other type is refused.
  const std::string type = support::to_lower_ascii(request.param("file_type"));
  std::string reference, content_type;
  if (type == "pdf") {
    reference = evidence->evidence_pdf_path;
    content_type = "application/pdf";
  } else if (type == "json") {
    reference = evidence->evidence_json_path;
    content_type = "application/json";
  } else {
    return missing("Neatbalstīts PVN pierādījuma faila tips.");
  }
  if (support::trim(reference).empty()) return missing("PVN pierādījuma fails nav saglabāts.");
  fs::path file;
  try {
    // A reference that cannot be resolved to a stored path is reported as an unsafe path.
    file = core::resolve_stored_document_path(reference);
  } catch (const std::exception&) {
    return missing("PVN pierādījuma faila ceļš nav drošs.");
  }
  try {
    // Either check throwing is reported as a missing file.
    file = core::ensure_managed_document_file(file);
    file = core::ensure_saved_file(file);
  } catch (const std::exception&) {
    return missing("PVN pierādījuma fails nav atrasts.");
  }
  // In the desktop window an attachment would land unannounced in the
  // downloads folder: there the evidence is copied into the documents folder
  // like every other document, and the answer names the copy.
  if (background) {
    try {
      ordered_json body = core::saved_document_payload(
          core::copy_document_to_configured_folder(file), "vat_evidence");
      body["message"] = "PVN pierādījuma kopija saglabāta.";
      return framework::json_response(body);
    } catch (const core::DocumentStorageError& e) {
      ordered_json body{{"success", false},
                        {"message", "PVN pierādījuma kopiju neizdevās saglabāt."},
                        {"errors", ordered_json::array({e.what()})}};
      return framework::json_response(body, 400);
    }
  }
  // The whole file is read into memory; a read that fails other than at end of file answers 404.
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) throw Http404("PVN pierādījuma fails nav atrasts.");
  // safe_response_filename falls back to "vat-evidence.pdf" or "vat-evidence.json".
  Response response = Response::attachment(
      std::move(bytes), content_type,
      core::safe_response_filename(file.filename().string(), "vat-evidence." + type));
  // Tells the browser to keep the declared content type rather than guess one.
  response.headers.set("X-Content-Type-Options", "nosniff");
  return response;
}

}  // namespace tarvelo::clients
