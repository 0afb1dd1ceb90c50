// The styled lines of management commands: success (green), warning (yellow)
// and error (red) when standard output is a terminal, plain text otherwise.
#pragma once

#include <string>

namespace tarvelo::framework {

std::string style_success(const std::string& text);
std::string style_warning(const std::string& text);
std::string style_error(const std::string& text);

// Switches standard output to UTF-8 where the stream allows it; on this
// platform the streams carry bytes, so there is nothing to switch.
inline void use_utf8_output() {}

}  // namespace tarvelo::framework
