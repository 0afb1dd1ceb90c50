// Building requests from their raw parts: target, cookies, form bodies
// (urlencoded and multipart).
#include "framework/request.h"

#include <charconv>

#include "framework/errors.h"
#include "support/text.h"

namespace tarvelo::framework {
namespace {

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

// The value of a parameter ("boundary", "name") inside a header value such as
// `form-data; name="a"; filename="b;c.txt"`.
std::optional<std::string> header_param(std::string_view header, std::string_view param) {
  std::size_t i = header.find(';');
  const std::size_t n = header.size();
  while (i != std::string_view::npos && i < n) {
    ++i;  // past ';'
    std::size_t name_start = i;
    while (i < n && header[i] != '=' && header[i] != ';') ++i;
    std::string_view name = support::trim_ascii(header.substr(name_start, i - name_start));
    std::string value;
    if (i < n && header[i] == '=') {
      ++i;
      while (i < n && (header[i] == ' ' || header[i] == '\t')) ++i;
      if (i < n && header[i] == '"') {
        for (++i; i < n && header[i] != '"'; ++i) {
          if (header[i] == '\\' && i + 1 < n) ++i;
          value += header[i];
        }
        if (i < n) ++i;  // closing quote
        while (i < n && header[i] != ';') ++i;
      } else {
        std::size_t value_start = i;
        while (i < n && header[i] != ';') ++i;
        value = std::string(support::trim_ascii(header.substr(value_start, i - value_start)));
      }
    }
    if (iequals(name, param)) return value;
  }
  return std::nullopt;
}

std::string_view media_type(std::string_view content_type) {
  return support::trim_ascii(content_type.substr(0, content_type.find(';')));
}

void parse_multipart(Request& request, std::string_view boundary_value) {
  const std::string boundary = "--" + std::string(boundary_value);
  std::string_view body = request.body;
  std::size_t pos = body.find(boundary);
  if (pos == std::string_view::npos) throw SuspiciousOperation("Malformed multipart body");
  pos += boundary.size();
  while (true) {
    if (body.substr(pos, 2) == "--") return;  // closing boundary
    if (body.substr(pos, 2) != "\r\n") throw SuspiciousOperation("Malformed multipart body");
    pos += 2;
    std::size_t header_end = body.find("\r\n\r\n", pos);
    if (header_end == std::string_view::npos) throw SuspiciousOperation("Malformed multipart part");
    Headers part_headers;
    for (const std::string& line : support::split(body.substr(pos, header_end - pos), '\n')) {
      std::string_view l = support::trim_ascii(line);
      std::size_t colon = l.find(':');
      if (colon == std::string_view::npos) continue;
      part_headers.add(support::trim_ascii(l.substr(0, colon)),
                       support::trim_ascii(l.substr(colon + 1)));
    }
    std::size_t content_start = header_end + 4;
    std::size_t next = body.find("\r\n" + boundary, content_start);
    if (next == std::string_view::npos) throw SuspiciousOperation("Malformed multipart body");
    std::string_view content = body.substr(content_start, next - content_start);
    pos = next + 2 + boundary.size();

    std::string_view disposition = part_headers.get("Content-Disposition");
    auto name = header_param(disposition, "name");
    if (!name) continue;
    auto filename = header_param(disposition, "filename");
    if (filename) {
      if (filename->empty()) continue;  // a file input left empty
      request.files.push_back(UploadedFile{
          *name, *filename, std::string(part_headers.get("Content-Type")), std::string(content)});
    } else {
      request.form.add(*name, std::string(content));
    }
  }
}

bool has_control_characters(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

void parse_body(Request& request) {
  request.form = QueryDict();
  request.files.clear();
  std::string_view content_type = request.headers.get("Content-Type");
  std::string_view type = media_type(content_type);
  if (iequals(type, "application/x-www-form-urlencoded")) {
    request.form = QueryDict::parse(request.body);
  } else if (iequals(type, "multipart/form-data")) {
    auto boundary = header_param(content_type, "boundary");
    if (!boundary || boundary->empty())
      throw SuspiciousOperation("Multipart body without boundary");
    parse_multipart(request, *boundary);
  }
}

Request make_request(std::string method, std::string_view target, Headers headers, std::string body,
                     bool parse_form_body) {
  Request request;
  request.method = support::to_upper_ascii(method);
  std::size_t q = target.find('?');
  std::string_view raw_path = target.substr(0, q);
  if (q != std::string_view::npos) request.query_string = std::string(target.substr(q + 1));
  std::size_t hash = request.query_string.find('#');
  if (hash != std::string::npos) request.query_string.resize(hash);
  if (raw_path.empty() || raw_path.front() != '/')
    throw SuspiciousOperation("Request path does not begin with '/'");
  request.raw_path = std::string(raw_path);
  request.path = support::percent_decode(raw_path);
  if (has_control_characters(request.path) || !support::is_valid_utf8(request.path))
    throw SuspiciousOperation("Request path holds control characters or invalid UTF-8");
  request.query = QueryDict::parse(request.query_string);
  request.headers = std::move(headers);
  request.body = std::move(body);
  for (const auto& [name, value] : request.headers.fields())
    if (iequals(name, "Cookie")) parse_cookies(value, request);
  if (parse_form_body) parse_body(request);
  return request;
}

std::string Request::param(std::string_view name) const {
  for (const auto& [n, v] : params)
    if (n == name) return v;
  return {};
}

std::int64_t Request::int_param(std::string_view name) const {
  std::string text = param(name);
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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

std::string Request::origin() const { return scheme + "://" + host(); }

std::string Request::full_path() const {
  return query_string.empty() ? raw_path : raw_path + "?" + query_string;
}

}  // namespace tarvelo::framework
