// The framework's configuration: one plain record the application fills from
// its own settings before it builds the Dispatcher. The framework never reads
// the environment or settings files itself.
//
// Read-only once the Dispatcher exists; may be read from any request thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::framework {

// Joins a request-supplied relative path onto a root and returns the file path,
// or throws SuspiciousOperation (or a class derived from it) when the result
// would leave the root. The application passes its path guard here
// (core::safe_path_join); without one the framework uses its own containment
// check (see static_files.h).
using PathGuard = std::function<std::filesystem::path(const std::filesystem::path& root,
                                                      std::string_view relative)>;

struct FrameworkConfig {
  // Diagnostic error pages (reasons and exception texts shown); never in a
  // commercial run.
  bool debug = false;
  // The signing secret; keys the session's login hash. Must not be empty.
  std::string secret_key;
  // Host names (no port) the Host header may carry. An entry ".example.com"
  // also allows its subdomains, "*" allows every host.
  std::vector<std::string> allowed_hosts = {"127.0.0.1", "localhost"};
  // The launcher's secret of this run (never sent): when not empty, every
  // answer to a request with the window's challenge carries the server's
  // proof (see server_proof.h).
  std::string server_token;

  // Sessions (kept in the database) and CSRF.
  std::string session_cookie_name = "sessionid";
  std::chrono::seconds session_cookie_age{14 * 24 * 3600};
  std::string csrf_cookie_name = "csrftoken";
  std::string csrf_field_name = "csrfmiddlewaretoken";  // form field
  std::string csrf_header_name = "X-CSRFToken";         // for page scripts
  std::chrono::seconds csrf_cookie_age{365 * 24 * 3600};
  // Origins ("http://host:port") accepted besides the request's own.
  std::vector<std::string> csrf_trusted_origins;
  // Mark cookies Secure (only over HTTPS; the desktop server speaks HTTP).
  bool secure_cookies = false;

  // Templates: the folders searched in order; the page frame's file name.
  std::vector<std::filesystem::path> template_dirs;
  std::string frame_template = "base.html";
  // Keep parsed templates in memory; false re-reads files at every render.
  bool cache_templates = true;

  // Static files under static_url from the static roots (first match wins),
  // media under media_url from media_root. Both pass path_guard.
  std::string static_url = "/static/";
  std::vector<std::filesystem::path> static_roots;
  std::string media_url = "/media/";
  std::filesystem::path media_root;
  PathGuard path_guard;

  // The Content-Security-Policy of every answer: our own origin only.
  std::string content_security_policy =
      "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
      "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'self'; "
      "form-action 'self'; frame-ancestors 'none'";

  // Requests with a larger body are refused (413) before they reach a page.
  std::size_t max_body_bytes = 128 * 1024 * 1024;
};

}  // namespace tarvelo::framework
