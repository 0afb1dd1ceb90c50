// UTC time stamps as the framework's tables store them: "YYYY-MM-DD HH:MM:SS".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::framework {

std::string utc_timestamp_text(std::chrono::system_clock::time_point when);
// The instant of such a text (a 'T' in place of the blank is accepted); no
// value when it is malformed.
std::optional<std::chrono::sys_seconds> parse_utc_timestamp_text(std::string_view text);

}  // namespace tarvelo::framework
