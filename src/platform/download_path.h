// Places for files the user downloads: a free name next to existing files, taken
// exclusively so that two saves never overwrite each other, and the user's own
// downloads folder.
//
// Errors: std::system_error carrying the operating system's cause. Threads: no
// shared state; concurrent callers get different files.
#pragma once

#include <filesystem>

namespace tarvelo::platform {

// Creates an empty file at `wanted` when nothing exists there, else at
// "<stem>-<n><extension>" for the first n from 1 to 999 that is free (the stem is
// the name without its last extension), and returns its path. The file is
// created exclusively (O_EXCL), so the name is the caller's alone; the caller
// writes into it. The folder must exist. All names taken: std::system_error
// "Unable to allocate a unique download filename.".
std::filesystem::path unique_download_path(const std::filesystem::path& wanted);

// The user's downloads folder (the XDG download folder, else ~/Downloads).
// Not created here.
std::filesystem::path user_downloads_folder();

}  // namespace tarvelo::platform
