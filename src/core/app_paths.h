// Where the application folder (templates, static files, rule files) and the
// project folder (the folder that holds it) are.
//
// The application folder is TARVELO_APP_DIR when set; else `app` beside the
// executable (an installed or packaged build); else the source tree's `app`
// (a run from the build folder).
#pragma once

#include <filesystem>

namespace tarvelo::core {

std::filesystem::path executable_path();
std::filesystem::path application_dir();
std::filesystem::path project_dir();

// True when the application folder is `app` beside the executable.
bool is_packaged_build();

}  // namespace tarvelo::core
