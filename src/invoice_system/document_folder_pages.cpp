// The settings page and the documents-folder set-up page.
#include "invoice_system/document_folder_pages.h"

#include <optional>
#include <string>

#include "core/document_storage.h"
#include "framework/disk_full.h"
#include "framework/dispatcher.h"
#include "framework/messages.h"
#include "framework/redirects.h"
#include "framework/templates.h"
#include "invoice_system/pages.h"
#include "support/text.h"

namespace tarvelo::invoice_system {
namespace {

using framework::TemplateData;

// Copies the folder status into a template object under the names the pages read.
TemplateData status_data(const core::DocumentFolderStatus& status) {
  return TemplateData{{"configured", status.configured},
                      {"source", status.source},
                      {"path", status.path},
                      {"default_path", status.default_path},
                      {"is_valid", status.is_valid},
                      {"error", status.error}};
}

}  // namespace

// The action defaults to a save of the typed folder. Only "use_default_document_folder" ignores
// the typed text, and every other action value stores what was typed.
std::filesystem::path save_document_folder_from_request(const framework::Request& request) {
  std::string action = request.form.value("action", "save_document_folder");
  if (action == "use_default_document_folder") return core::set_default_documents_folder();
  std::string folder = support::trim(request.form.value("documents_folder"));
  // Whitespace alone trims to empty and is refused with a message meant for the user, shown by the
  // callers through flash_error.
  if (folder.empty())
    throw core::DocumentStorageError(
        "Izvēlies dokumentu saglabāšanas mapi vai izmanto noklusēto mapi.");
  return core::set_documents_folder(folder);
}

// The status entries go in first and `extra` is merged last. render_home and both pages below rely
// on this to replace document_folder_path with the text the user typed.
TemplateData document_folder_context(const TemplateData& extra) {
  core::DocumentFolderStatus status = core::document_folder_status();
  TemplateData ctx = TemplateData::object();
  ctx["document_folder"] = status_data(status);
  ctx["document_folder_path"] = status.path;
  ctx["default_document_folder"] = status.default_path;
  ctx.merge(extra);
  return ctx;
}

// A GET renders the page. A POST either opens the folder or saves a folder choice, depending on
// `action`.
Response settings_page(Request& request) {
  // The page; after a save that met a full disk, with the folder as typed.
  const auto page = [&](const std::optional<std::string>& typed) {
    TemplateData extra{{"page_title", "Iestatījumi"}, {"active_page", "settings"}};
    if (typed) extra["document_folder_path"] = *typed;
    return framework::render(request, "settings.html", document_folder_context(extra));
  };
  if (request.method != "POST") return page(std::nullopt);
  // Opening stores nothing; it only reports through a flash and redirects.
  if (request.form.value("action") == "open_document_folder") {
    core::DocumentFolderStatus status = core::document_folder_status();
    if (!status.configured) {
      framework::flash_error(request, status.error);
    } else {
      try {
        core::open_folder_in_file_manager(status.path);
        framework::flash_success(request, "Dokumentu mape atvērta.");
      } catch (const core::DocumentStorageError&) {
        // If the file manager cannot be opened, the path is shown as information instead.
        framework::flash_info(request, "Dokumentu mape: " + status.path);
      }
    }
    // Offered beside a saved download too: the user comes back to that page.
    const std::string next = request.form.value("next");
    // `next` is followed only when is_safe_redirect_target accepts it; anything else returns to
    // the settings page.
    if (framework::is_safe_redirect_target(next)) return framework::Response::redirect(next);
    return framework::redirect_to(request, "settings");
  }
  const auto save = [&] {
    try {
      save_document_folder_from_request(request);
      framework::flash_success(request, "Lejupielādēto dokumentu mape atjaunināta.");
    } catch (const core::DocumentStorageError& e) {
      // Disk-full errors are rethrown so unless_disk_full renders the page with the typed folder.
      // Other errors are flashed, followed by a redirect.
      if (framework::is_disk_full(e)) throw;
      framework::flash_error(request, e.what());
    }
    return framework::redirect_to(request, "settings");
  };
  return framework::unless_disk_full(request, save, [&](const std::string& message) {
    framework::flash_error(request, message);
    return page(support::trim(request.form.value("documents_folder")));
  });
}

// Needs a login of its own, because the local-login rule lets /settings/document-folder/ through
// without one.
Response document_folder_setup_page(Request& request) {
  if (!request.is_authenticated()) return framework::redirect_to(request, "home");
  const auto page = [&](const std::string& typed) {
    TemplateData page = document_folder_context(TemplateData{{"page_title", "Dokumentu mape"},
                                                             {"active_page", "settings"},
                                                             {"document_folder_path", typed}});
    return framework::render(request, "document_folder_setup.html", page);
  };
  if (request.method != "POST") return page("");
  const std::string typed = support::trim(request.form.value("documents_folder"));
  // A failure re-renders the page with the typed folder instead of redirecting; success goes to
  // the dashboard.
  const auto save = [&] {
    try {
      save_document_folder_from_request(request);
    } catch (const core::DocumentStorageError& e) {
      if (framework::is_disk_full(e)) throw;
      framework::flash_error(request, e.what());
      return page(typed);
    }
    framework::flash_success(request, "Lejupielādēto dokumentu mape saglabāta.");
    return framework::redirect_to(request, "dashboard");
  };
  return framework::unless_disk_full(request, save, [&](const std::string& message) {
    framework::flash_error(request, message);
    return page(typed);
  });
}

}  // namespace tarvelo::invoice_system
