// Building requests from their raw parts: target, cookies, form bodies
// (urlencoded and multipart).
#include "framework/request.h"

#include <charconv>

#include "framework/errors.h"
#include "framework/form_body.h"
#include "support/text.h"

namespace tarvelo::framework {
namespace {

// Pieces without '=' or with an empty name are skipped, and one pair of surrounding double quotes
// is removed from the value. try_emplace keeps the first value of a name, across several Cookie
// header fields too.
void parse_cookies(std::string_view header, Request& request) {
  for (const std::string& piece : support::split(header, ';')) {
    std::string_view item = support::trim_ascii(piece);
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string name(support::trim_ascii(item.substr(0, eq)));
    std::string_view value = support::trim_ascii(item.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    request.cookies.try_emplace(std::move(name), std::string(value));
  }
}

bool has_control_characters(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

void parse_body(Request& request) {
  // Clearing first means a second call replaces earlier results instead of adding to them.
  request.form = QueryDict();
  request.files.clear();
  const std::string& body = request.body;
  // The reader callback copies each requested slice out of the in-memory body at the given offset.
  read_form_body(request, body.size(), [&body](std::uint64_t offset, char* dst, std::size_t n) {
    body.copy(dst, n, static_cast<std::size_t>(offset));
  });
}

Request make_request(std::string method, std::string_view target, Headers headers, std::string body,
                     bool parse_form_body) {
  Request request;
  request.method = support::to_upper_ascii(method);
  // The target is split at its first '?'. A '#' inside the query cuts off the rest as a fragment.
  std::size_t q = target.find('?');
  std::string_view raw_path = target.substr(0, q);
  if (q != std::string_view::npos) request.query_string = std::string(target.substr(q + 1));
  std::size_t hash = request.query_string.find('#');
  if (hash != std::string::npos) request.query_string.resize(hash);
  // The leading '/' is checked on the raw path. Control characters and UTF-8 are checked only
  // after decoding, so an encoded "%00" or "%0A" is also rejected.
  if (raw_path.empty() || raw_path.front() != '/')
    throw SuspiciousOperation("Request path does not begin with '/'");
  request.raw_path = std::string(raw_path);
  request.path = support::percent_decode(raw_path);
  if (has_control_characters(request.path) || !support::is_valid_utf8(request.path))
    throw SuspiciousOperation("Request path holds control characters or invalid UTF-8");
  request.query = QueryDict::parse(request.query_string);
  request.headers = std::move(headers);
  request.body = std::move(body);
  // Header names are compared case-insensitively, and every Cookie field is parsed in order.
  for (const auto& [name, value] : request.headers.fields())
    if (iequals(name, "Cookie")) parse_cookies(value, request);
  if (parse_form_body) parse_body(request);
  return request;
}

std::string Request::param(std::string_view name) const {
  // The first placeholder with that name wins.
  for (const auto& [n, v] : params)
    if (n == name) return v;
  return {};
}

std::int64_t Request::int_param(std::string_view name) const {
  std::string text = param(name);
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An absent, non-numeric, partly numeric ("12a") or out-of-range value all give 404.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
    throw Http404("No number in the path");
  return value;
}

bool Request::is_safe_method() const {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

bool Request::is_background_request() const {
  return headers.get("X-Requested-With") == "XMLHttpRequest";
}

std::string Request::host() const {
  std::string_view h = headers.get("Host");
  return h.empty() ? std::string("127.0.0.1") : std::string(h);
}

// Uses the `scheme` field, "http" unless the builder set another.
std::string Request::origin() const { return scheme + "://" + host(); }

std::string Request::full_path() const {
  return query_string.empty() ? raw_path : raw_path + "?" + query_string;
}

}  // namespace tarvelo::framework
