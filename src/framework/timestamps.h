// UTC time stamps as the framework's tables store them: "YYYY-MM-DD HH:MM:SS".
#pragma once

#include <chrono>
#include <string>

namespace tarvelo::framework {

std::string utc_timestamp_text(std::chrono::system_clock::time_point when);

}  // namespace tarvelo::framework
