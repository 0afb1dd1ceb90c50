// The shell's small pages: favicon, notice files, static and media files, the
// two redirects, the information pages and the error pages.
#include <algorithm>

#include "core/document_storage.h"
#include "core/run_mode_labels.h"
#include "core/settings.h"
#include "framework/disk_full.h"
#include "framework/dispatcher.h"
#include "framework/static_files.h"
#include "framework/templates.h"
#include "invoice_system/pages.h"
#include "support/text.h"

namespace tarvelo::invoice_system {
namespace {

using framework::TemplateData;

// The path of a route that may not be in the map yet (its page comes with a
// later module); the map's fixed path stands in until then.
std::string path_of(const Request& request, std::string_view name, std::string_view fixed_path) {
  // reverse() is called only after has_route confirms the name; with no dispatcher or no such
  // route, the fixed path is returned, e.g. payments without invoice_list goes to "/invoices/".
  if (request.dispatcher && request.dispatcher->router().has_route(name))
    return request.dispatcher->router().reverse(name);
  return std::string(fixed_path);
}

// Every information page is rendered with just page_title and active_page.
Response information_page(Request& request, std::string_view template_name, std::string_view title,
                          std::string_view active_page) {
  return framework::render(request, template_name,
                           TemplateData{{"page_title", title}, {"active_page", active_page}});
}

}  // namespace

Response product_favicon_serve(Request& request) {
  // The same file and content type are served whatever the request holds.
  return framework::serve_static_file(request, "img/branding/tarvelo-logo.ico", "image/x-icon");
}

Response desktop_license_resource_serve(Request& request) {
  // `rest` is what the route matched after static/licenses/.
  std::string rest = request.param("rest");
  // The suffix test ignores case: "notices.JSON" is served as JSON, while "LICENSE.txt" and names
  // without a suffix are served as plain text.
  std::string_view type = support::ends_with(support::to_lower_ascii(rest), ".json")
                              ? "application/json; charset=utf-8"
                              : "text/plain; charset=utf-8";
  // The file is looked up under licenses/ among the static files, and this route exists whether or
  // not static serving is on.
  return framework::serve_static_file(request, "licenses/" + rest, type);
}

Response static_file_serve(Request& request) {
  // No content type is passed here; serve_static_file chooses it.
  return framework::serve_static_file(request, request.param("path"));
}

Response desktop_media_serve(Request& request) {
  return framework::serve_media_file(request, request.param("path"));
}

Response payments(Request& request) {
  // Both the payments and maksajumi paths land here.
  return Response::redirect(path_of(request, "invoice_list", "/invoices/"));
}

Response proforma_add_redirect(Request& request) {
  // The query string is dropped on purpose: the new page starts empty.
  return Response::redirect(path_of(request, "advance_invoice_create", "/avansa-rekini/add/"));
}

Response privacy_policy_page(Request& request) {
  // The three information pages all mark settings as the active page.
  return information_page(request, "privacy_policy.html", "Privātuma politika", "settings");
}

Response terms_page(Request& request) {
  return information_page(request, "terms.html", "Lietošanas noteikumi", "settings");
}

Response documentation_page(Request& request) {
  return information_page(request, "documentation.html", "Dokumentācija", "settings");
}

Response system_info_page(Request& request) {
  // Settings and the documents folder status are read anew for each request, so the page shows the
  // current paths and folder state.
  const core::Settings& settings = core::settings();
  core::DocumentFolderStatus folder = core::document_folder_status();
  TemplateData page{{"page_title", "Sistēmas informācija"}, {"active_page", "system_info"}};
  page["app_build_label"] = core::app_build_label(settings.app_build);
  page["app_env_label"] = core::app_env_label(settings.app_env);
  page["app_mode_label"] = core::app_mode_label(settings.app_mode);
  TemplateData& rows = page["paths"] = TemplateData::list();
  // Rows are appended in call order, which is the order the page lists them.
  auto add = [&rows](std::string_view label, std::string value) {
    rows.push_back(TemplateData{{"label", label}, {"value", std::move(value)}});
  };
  add("Datu mape", settings.runtime_base_dir.string());
  add("Datubāze", settings.database_path().string());
  add("Žurnālfaili", settings.logs_dir.string());
  add("Rezerves kopijas", settings.backups_dir.string());
  // With no folder configured, the text "Nav izvēlēta" is shown instead of a path.
  add("Dokumentu mape", folder.configured ? folder.path : "Nav izvēlēta");
  // The error flag follows is_valid alone, independently of whether a folder is configured.
  page["has_document_folder_error"] = !folder.is_valid;
  page["document_folder_error"] = folder.error;
  return framework::render(request, "system_info.html", page);
}

Response page_not_found_view(Request& request) {
  // The status is passed explicitly, so the page answers 404 rather than a success status.
  return framework::render(request, "404.html", TemplateData{{"page_title", "Lapa nav atrasta"}},
                           404);
}

Response server_error_view(Request& request) {
  return framework::render(request, "500.html", TemplateData{{"page_title", "Sistēmas kļūda"}},
                           500);
}

Response disk_full_view(Request& request) {
  // The status comes from kDiskFullStatus and the message from kDiskFullMessage.
  return framework::render(request, "507.html",
                           TemplateData{{"page_title", "Diskā nepietiek vietas"},
                                        {"message", framework::kDiskFullMessage}},
                           framework::kDiskFullStatus);
}

}  // namespace tarvelo::invoice_system
