// The update helper's texts, fixed in the program: the POSIX sh form that
// runs here, and the Windows PowerShell form kept as data for the Windows
// build. Both keep the same steps, messages, files, keys, time limits and
// exit codes. Generated from src/updater/helper/ at build time.
#pragma once

#include <string_view>

namespace tarvelo::updater {

std::string_view posix_helper_script_text();
std::string_view windows_helper_script_text();

}  // namespace tarvelo::updater
