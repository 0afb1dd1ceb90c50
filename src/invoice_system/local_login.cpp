// The local-login rule.
#include "invoice_system/local_login.h"

#include <array>

#include "core/document_storage.h"
#include "framework/errors.h"

namespace tarvelo::invoice_system {
namespace {

// substr clamps to the text's length, so a prefix longer than the text simply fails to match.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Prefix matches: "/static/css/site.css" passes, and so does any path that merely starts with
// "/favicon.ico".
constexpr std::array<std::string_view, 7> kExemptPrefixes = {
    "/admin/",  "/logout/", "/password-recovery/", "/settings/document-folder/",
    "/static/", "/media/",  "/favicon.ico"};
// Exact paths, exempt only for GET, HEAD and OPTIONS.
constexpr std::array<std::string_view, 3> kPublicInformationPages = {"/terms/", "/documentation/",
                                                                     "/privacy-policy/"};
// Exempt only while nobody is logged in.
constexpr std::array<std::string_view, 1> kAnonymousInterfacePaths = {"/updates/startup-check/"};
constexpr std::array<std::string_view, 2> kAdminSurfacePrefixes = {"/admin/", "/admin-access/"};

template <std::size_t N>
bool has_prefix(std::string_view path, const std::array<std::string_view, N>& prefixes) {
  for (std::string_view prefix : prefixes)
    if (starts_with(path, prefix)) return true;
  return false;
}

template <std::size_t N>
bool is_one_of(std::string_view path, const std::array<std::string_view, N>& paths) {
  for (std::string_view p : paths)
    if (path == p) return true;
  return false;
}

}  // namespace

// "/" must match exactly, because as a prefix it would exempt every path.
bool is_login_exempt(std::string_view path, std::string_view method, bool authenticated) {
  if (path == "/" || has_prefix(path, kExemptPrefixes)) return true;
  bool reading = method == "GET" || method == "HEAD" || method == "OPTIONS";
  if (reading && is_one_of(path, kPublicInformationPages)) return true;
  return !authenticated && is_one_of(path, kAnonymousInterfacePaths);
}

framework::Middleware local_login_required_middleware(ShellConfig shell) {
  return [shell](framework::Request& request, const framework::Handler& next) {
    const std::string& path = request.path;
    // Checked before the exemptions, since "/admin/" is itself exempt and would otherwise skip the
    // 404.
    if (has_prefix(path, kAdminSurfacePrefixes) && !shell.admin_surface_enabled)
      throw framework::Http404("Admin surface is not available.");
    // "/admin-access/" does not start with "/admin/", so the access page itself is not redirected.
    if (starts_with(path, "/admin/") && !request.session.get_flag(ADMIN_ACCESS_VERIFIED_KEY))
      return framework::Response::redirect("/admin-access/");
    if (is_login_exempt(path, request.method, request.is_authenticated())) return next(request);
    if (!request.is_authenticated()) return framework::Response::redirect("/");
    // The set-up page's own path is exempt, so this redirect cannot loop.
    if (!core::has_configured_documents_folder())
      return framework::redirect_to(request, "document_folder_setup");
    return next(request);
  };
}

}  // namespace tarvelo::invoice_system
