// The window's cookies. The challenge cookie (see ServerTrust) is this
// window's alone, for this session only, and is set again before every page
// request, since WebKit's network process, which keeps it, may have been
// started anew since the last one. The pages' own lasting cookies (the login,
// the CSRF token) are kept in a store of this window in a private folder
// (mode 0700), so that a restarted network process finds the login again;
// the store is removed when the window goes, so a new start of the program
// asks for the login as before. Session cookies (the challenge) never reach
// the store, and the store keeps each cookie's HttpOnly flag.
#include <errno.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/gtk_handles.h"
#include "platform/gtk_web_window.h"

namespace tarvelo::platform::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStorePrefix = "cookies-";
constexpr const char* kStoreSuffix = ".sqlite";

WebKitCookieManager* cookie_manager(WebKitWebView* view) {
  return webkit_website_data_manager_get_cookie_manager(
      webkit_web_view_get_website_data_manager(view));
}

// The window's store: one per process, so two windows on one data home keep
// their logins apart.
fs::path store_path(const fs::path& folder, long pid) {
  return folder / (kStorePrefix + std::to_string(pid) + kStoreSuffix);
}

// The store and the files SQLite keeps beside it.
void remove_store(const fs::path& store) {
  std::error_code ignored;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    fs::remove(fs::path(store.string() + suffix), ignored);
}

// The process that a store's name gives, when the name is a store's.
bool store_owner(const std::string& name, long* pid) {
  const std::string prefix = kStorePrefix;
  const std::size_t at = name.find(kStoreSuffix);
  if (name.rfind(prefix, 0) != 0 || at == std::string::npos || at == prefix.size()) return false;
  const std::string digits = name.substr(prefix.size(), at - prefix.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
    return false;
  *pid = std::stol(digits);
  return true;
}

// Stores whose window ended without removing them (a crash, a lost display)
// still hold a login: gone at the next window's start.
void remove_stale_stores(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    long pid = 0;
    if (!store_owner(entry.path().filename().string(), &pid)) continue;
    if (pid != static_cast<long>(getpid()) &&
        (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
      continue;
    std::error_code ignored;
    fs::remove(entry.path(), ignored);
  }
}

// The folder made (or found) and made private; false when it cannot be one
// of this user's own: not a folder of ours, or its mode cannot be set.
bool make_private_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  struct stat seen {};
  if (::lstat(folder.c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode) || seen.st_uid != getuid())
    return false;
  return ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

void GtkWebWindow::set_challenge_cookie(GAsyncReadyCallback done, gpointer data) {
  Text host(nullptr);
  if (GUri* origin = g_uri_parse(options.trusted_origin.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    host.ptr = g_strdup(g_uri_get_host(origin));
    g_uri_unref(origin);
  }
  SoupCookie* cookie =
      soup_cookie_new(options.trust.challenge_cookie.c_str(), options.trust.challenge.c_str(),
                      host.ptr ? host.ptr : "127.0.0.1", "/", -1);
  soup_cookie_set_http_only(cookie, TRUE);
  soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_LAX);
  webkit_cookie_manager_add_cookie(cookie_manager(view), cookie, nullptr, done, data);
  soup_cookie_free(cookie);
}

// A page request goes on once the cookie is (again) in place. One that could
// not be set shows as an answer without the proof.
void GtkWebWindow::on_challenge_renewed(GObject* manager, GAsyncResult* result, gpointer data) {
  auto* decision = WEBKIT_POLICY_DECISION(data);
  GError* error = nullptr;
  if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error)) {
    g_printerr("The window could not set its cookie again: %s\n", error ? error->message : "");
    g_clear_error(&error);
  }
  webkit_policy_decision_use(decision);
  g_object_unref(decision);
}

// Without a usable private folder the cookies stay in the network process
// only, as WebKit keeps them by default: a restart of it then costs the login.
void GtkWebWindow::use_private_cookie_store() {
  if (options.cookie_folder.empty() || !view) return;
  if (!make_private_folder(options.cookie_folder)) {
    g_printerr("The window keeps its cookies in memory only: %s is not a private folder.\n",
               options.cookie_folder.c_str());
    return;
  }
  remove_stale_stores(options.cookie_folder);
  const fs::path store = store_path(options.cookie_folder, static_cast<long>(getpid()));
  remove_store(store);  // a store of an earlier process of this id is no login of ours
  webkit_cookie_manager_set_persistent_storage(cookie_manager(view), store.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  cookie_store = store;
}

void GtkWebWindow::remove_private_cookie_store() {
  if (cookie_store.empty()) return;
  remove_store(cookie_store);
  cookie_store.clear();
}

}  // namespace tarvelo::platform::gtk
