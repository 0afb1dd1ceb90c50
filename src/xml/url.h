// Web addresses as the SOAP client reads them: scheme, host, port and path of
// an absolute http or https address, and whether a host is this computer.
//
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::xml {

struct UrlParts {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; an IPv6 address in brackets ("[::1]")
  int port = 0;        // the scheme's default when the address names none
  std::string path;    // at least "/"
  std::string query;   // without the "?", empty for none
};

// The parts of an absolute http or https address with a host; nothing for any
// other text (relative addresses, other schemes, user names, blanks).
std::optional<UrlParts> parse_url(std::string_view url);

// "localhost", 127.0.0.0/8 and ::1.
bool is_loopback_host(std::string_view host);

}  // namespace tarvelo::xml
