// Host header parsing and the allowed-hosts patterns.
#include "framework/host_validation.h"

#include <cctype>

#include "support/text.h"

namespace tarvelo::framework {

// The header is lower-cased first. A bracketed host may hold only hex digits, ':' and '.' between
// its brackets, which are kept. Any other host may hold only a–z, 0–9, '.' and '-'. After the
// host, only a colon followed by one or more digits is allowed. For example, "Example.COM.:8080"
// gives "example.com" and "8080", while "a:b:c" fails.
bool split_host(std::string_view header, std::string& host, std::string& port) {
  std::string text = support::to_lower_ascii(header);
  host.clear();
  port.clear();
  if (text.empty()) return false;
  std::string_view rest;
  if (text.front() == '[') {
    std::size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(0, close + 1);
    for (char c : host.substr(1, host.size() - 2))
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    rest = std::string_view(text).substr(close + 1);
  } else {
    std::size_t colon = text.find(':');
    host = text.substr(0, colon);
    if (colon != std::string::npos) rest = std::string_view(text).substr(colon);
    for (char c : host)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  }
  if (!rest.empty()) {
    if (rest.front() != ':' || rest.size() == 1) return false;
    for (char c : rest.substr(1))
      if (c < '0' || c > '9') return false;
    port = std::string(rest.substr(1));
  }
  // One trailing dot is dropped after the checks, so a host of just "." ends up empty and is
  // refused.
  if (!host.empty() && host.back() == '.') host.pop_back();
  return !host.empty();
}

// The port is ignored. "*" allows any well-formed host. A pattern with a leading dot, such as
// ".example.com", allows "example.com" and "a.example.com" but not "badexample.com", because the
// compared suffix includes the dot. An empty list allows nothing.
bool is_allowed_host(std::string_view header, const std::vector<std::string>& allowed) {
  std::string host, port;
  if (!split_host(header, host, port)) return false;
  for (const std::string& entry : allowed) {
    std::string pattern = support::to_lower_ascii(entry);
    if (pattern == "*") return true;
    if (!pattern.empty() && pattern.front() == '.') {
      if (host == pattern.substr(1)) return true;
      if (host.size() > pattern.size() &&
          host.compare(host.size() - pattern.size(), pattern.size(), pattern) == 0)
        return true;
    } else if (host == pattern) {
      return true;
    }
  }
  return false;
}

}  // namespace tarvelo::framework
