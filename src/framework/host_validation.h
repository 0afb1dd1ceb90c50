// The Host check shared by common handling and the CSRF origin check.
// Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::framework {

// Splits "host:port" / "[v6]:port" into the lower-cased host (a trailing dot
// dropped) and the port text; false when the text is not a well-formed host.
bool split_host(std::string_view host_header, std::string& host, std::string& port);

// Whether the Host header's host part is one of `allowed` (see
// FrameworkConfig::allowed_hosts for the patterns).
bool is_allowed_host(std::string_view host_header, const std::vector<std::string>& allowed);

}  // namespace tarvelo::framework
