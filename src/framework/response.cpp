// Response helpers and Set-Cookie serialisation.
#include "framework/response.h"

#include <algorithm>

#include "framework/query_dict.h"

namespace tarvelo::framework {

namespace {

Response with_body(std::string body, std::string_view content_type, int status) {
  Response r;
  r.status = status;
  r.headers.set("Content-Type", content_type);
  r.body = std::move(body);
  return r;
}

}  // namespace

Response Response::html(std::string body, int status) {
  return with_body(std::move(body), "text/html; charset=utf-8", status);
}

Response Response::text(std::string body, int status) {
  return with_body(std::move(body), "text/plain; charset=utf-8", status);
}

Response Response::json_text(std::string json_text, int status) {
  return with_body(std::move(json_text), "application/json", status);
}

// The body is left empty; the status is whatever the caller passes.
Response Response::redirect(std::string_view location, int status) {
  Response r;
  r.status = status;
  r.headers.set("Location", location);
  r.headers.set("Content-Type", "text/html; charset=utf-8");
  return r;
}

Response Response::attachment(std::string bytes, std::string_view content_type,
                              std::string_view file_name) {
  Response r;
  r.headers.set("Content-Type", content_type);
  // A name of printable ASCII without '"' or '\\' goes into a quoted filename as it is.
  bool plain = std::all_of(file_name.begin(), file_name.end(), [](unsigned char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
  std::string disposition = "attachment; ";
  if (plain) {
    disposition += "filename=\"" + std::string(file_name) + "\"";
  } else {
    // Otherwise each byte outside that set becomes '_' in an ASCII filename, and the exact UTF-8
    // name goes into filename*. Example: "rēķins.pdf" gives filename="r____ins.pdf" and
    // filename*=UTF-8''r%C4%93%C4%B7ins.pdf.
    std::string fallback;
    for (unsigned char c : file_name)
      fallback += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
    disposition += "filename=\"" + fallback + "\"; filename*=UTF-8''" + url_quote_path(file_name);
  }
  r.headers.set("Content-Disposition", disposition);
  r.body = std::move(bytes);
  return r;
}

void Response::set_cookie(Cookie cookie) {
  // A cookie with the same name and path replaces the earlier one, so each such pair gives one
  // Set-Cookie line with the last value.
  std::erase_if(cookies,
                [&](const Cookie& c) { return c.name == cookie.name && c.path == cookie.path; });
  cookies.push_back(std::move(cookie));
}

void Response::delete_cookie(std::string_view name, std::string_view path) {
  // An empty value with Max-Age 0 makes the browser drop its cookie of that name and path.
  Cookie c;
  c.name = std::string(name);
  c.path = std::string(path);
  c.max_age = std::chrono::seconds(0);
  set_cookie(std::move(c));
}

std::vector<std::string> Response::set_cookie_headers() const {
  std::vector<std::string> out;
  for (const Cookie& c : cookies) {
    std::string line = c.name + "=" + c.value;
    // Without max_age the line has neither Max-Age nor expires. A zero Max-Age also gets an expiry
    // at the epoch, so the cookie is already expired by either attribute.
    if (c.max_age) {
      line += "; Max-Age=" + std::to_string(c.max_age->count());
      if (c.max_age->count() == 0) line += "; expires=Thu, 01 Jan 1970 00:00:00 GMT";
    }
    line += "; Path=" + c.path;
    if (c.http_only) line += "; HttpOnly";
    if (c.secure) line += "; Secure";
    if (!c.same_site.empty()) line += "; SameSite=" + c.same_site;
    out.push_back(std::move(line));
  }
  return out;
}

// Reason phrases for the status line; any code not listed gives "Unknown".
std::string_view status_reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    case 507:
      return "Insufficient Storage";
    default:
      return "Unknown";
  }
}

}  // namespace tarvelo::framework
