// Opening a file or a folder the way the desktop does on a double click: the
// Linux form of the shell's default action. The system's opener (xdg-open,
// found on the search path) is started detached with the path as its one
// argument; no shell reads the path.
//
// The caller decides what may be opened (path guards): this layer opens what it
// is given. Errors: ProcessError when no opener is installed or it cannot
// start. Whether the opener then finds an application for the file is its own
// affair. Threads: safe from any thread.
#pragma once

#include <filesystem>

namespace tarvelo::platform {

// Starts the desktop's opener on `path` (absolute) and returns once it runs.
void open_with_desktop(const std::filesystem::path& path);

}  // namespace tarvelo::platform
