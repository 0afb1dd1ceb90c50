// Response: one HTTP answer as pages build it, independent of the HTTP library.
// The server adapter sends it in one write (status line, headers, body);
// Content-Length is added there.
//
// Helpers build the common kinds: HTML, plain text, JSON text, redirects,
// attachments. A plain value; one thread at a time.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/headers.h"

namespace tarvelo::framework {

struct Cookie {
  std::string name;
  std::string value;
  std::string path = "/";
  std::optional<std::chrono::seconds> max_age;  // none: a browser-session cookie
  bool http_only = true;
  bool secure = false;
  std::string same_site = "Lax";
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  std::vector<Cookie> cookies;

  static Response html(std::string body, int status = 200);
  static Response text(std::string body, int status = 200);
  // `json_text` must already be JSON (see framework/json_response.h).
  static Response json_text(std::string json_text, int status = 200);
  // 302 (or 301) to `location`, a path or an absolute URL.
  static Response redirect(std::string_view location, int status = 302);
  // The bytes as a download: Content-Disposition attachment with the file name
  // (RFC 5987 encoded when not plain ASCII).
  static Response attachment(std::string bytes, std::string_view content_type,
                             std::string_view file_name);

  // Replaces a cookie of the same name and path.
  void set_cookie(Cookie cookie);
  // Tells the browser to drop the cookie (empty value, Max-Age 0).
  void delete_cookie(std::string_view name, std::string_view path = "/");

  std::string_view header(std::string_view name) const { return headers.get(name); }
  // The Set-Cookie header values of `cookies`.
  std::vector<std::string> set_cookie_headers() const;
};

// The reason phrase of a status code ("Not Found").
std::string_view status_reason(int status);

}  // namespace tarvelo::framework
