// Parsing and encoding of application/x-www-form-urlencoded parameters.
#include "framework/query_dict.h"

#include <algorithm>

namespace tarvelo::framework {
namespace {

// Returns -1 for a character that is not a hex digit. The decoder uses this to leave a malformed
// '%' as it is.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Keeps unreserved characters and those in `keep`, writes a blank as '+' when `plus` is set, and
// escapes every other byte as %XX in upper-case hex. A multi-byte UTF-8 character therefore
// becomes one escape per byte. Example: "ā b" with plus gives "%C4%81+b".
std::string quote(std::string_view text, bool plus, std::string_view keep) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_unreserved(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (plus && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace

// Writes decoded bytes at `out` while reading at `i`. Each step reads at least as many bytes as it
// writes, so `out` never passes `i`. A '%' without two hex digits after it stays literal. Example:
// "a%2Bb+c" gives "a+b c", because a '+' that comes from %2B is not turned into a blank again.
void url_unquote_plus_in_place(std::string& text) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      c = static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    }
    text[out++] = c;
  }
  text.resize(out);
}

std::string url_unquote_plus(std::string_view text) {
  std::string out(text);
  url_unquote_plus_in_place(out);
  return out;
}

std::string url_quote_plus(std::string_view text) { return quote(text, true, ""); }
std::string url_quote_path(std::string_view text) { return quote(text, false, "/"); }

QueryDict QueryDict::parse(std::string_view encoded) {
  QueryDict result;
  std::size_t pos = 0;
  // `<=` lets the loop see the piece after the last '&'. Empty pieces from "&&" or a trailing '&'
  // are skipped.
  while (pos <= encoded.size()) {
    std::size_t amp = encoded.find('&', pos);
    if (amp == std::string_view::npos) amp = encoded.size();
    std::string_view pair = encoded.substr(pos, amp - pos);
    if (!pair.empty()) {
      // Only the first '=' splits, so "a=b=c" gives the name "a" and the value "b=c". Example:
      // "a=1&&b" gives (a, 1) and (b, "").
      std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        result.items_.emplace_back(url_unquote_plus(pair), std::string());
      } else {
        result.items_.emplace_back(url_unquote_plus(pair.substr(0, eq)),
                                   url_unquote_plus(pair.substr(eq + 1)));
      }
    }
    pos = amp + 1;
  }
  return result;
}

std::optional<std::string> QueryDict::get(std::string_view name) const {
  // Scans from the back, so the last of repeated values wins.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

std::string QueryDict::value(std::string_view name, std::string_view fallback) const {
  auto v = get(name);
  return v ? *v : std::string(fallback);
}

std::vector<std::string> QueryDict::get_all(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : items_)
    if (n == name) out.push_back(v);
  return out;
}

bool QueryDict::contains(std::string_view name) const {
  return std::any_of(items_.begin(), items_.end(), [&](const Item& i) { return i.first == name; });
}

void QueryDict::add(std::string name, std::string value) {
  items_.emplace_back(std::move(name), std::move(value));
}

void QueryDict::set(std::string_view name, std::string value) {
  // Removing and then appending moves `name` to the end of the order.
  remove(name);
  items_.emplace_back(std::string(name), std::move(value));
}

void QueryDict::remove(std::string_view name) {
  std::erase_if(items_, [&](const Item& i) { return i.first == name; });
}

std::string QueryDict::urlencode() const {
  std::string out;
  for (const auto& [n, v] : items_) {
    // Every pair is written as name=value, so a pair parsed from "b" comes back as "b=".
    if (!out.empty()) out += '&';
    out += url_quote_plus(n);
    out += '=';
    out += url_quote_plus(v);
  }
  return out;
}

}  // namespace tarvelo::framework
