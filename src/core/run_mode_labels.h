// The words the pages use for the run mode values of the settings (APP_BUILD,
// APP_ENV, APP_MODE): the values stay codes in the environment, JSON and log
// lines; a person reads these instead. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tarvelo::core {

// Each known value, in any letter case, gives its Latvian words; any other
// value is returned as it is (someone set it by hand), an empty one as
// "Nav norādīts".
std::string app_build_label(std::string_view app_build);
std::string app_env_label(std::string_view app_env);
std::string app_mode_label(std::string_view app_mode);

}  // namespace tarvelo::core
