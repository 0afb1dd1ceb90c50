// Which files the window's bridge opens on the desktop: only the kinds of file
// the application makes, in the folders it writes them to. A page may name any
// path, and the desktop's opener runs whatever it is handed (a .desktop entry
// starts a program, a script may run), so everything else is refused.
//
// The kinds: PDF and XML documents (their extension and their first bytes) in
// the documents folder and the export folders, and the application's ZIP
// backups (their name, extension and first bytes) in the backups folder.
// Links are resolved first: the file itself must lie there.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/data_home.h"

namespace tarvelo::launcher {

// A path the bridge does not open; the message is Latvian, for the page.
class DocumentOpenRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DocumentPlaces {
  std::vector<std::filesystem::path> document_folders;  // PDF and XML documents
  std::vector<std::filesystem::path> backup_folders;    // ZIP backups
};

// The places of the data home that `env` names (the process environment when
// none): the documents folder when one is chosen, the data home's and the
// profile's export folders and the profile's documents; its backups folder.
DocumentPlaces document_places(const core::Environment* env = nullptr);

// The data home's backups folder, the one the backup page names.
std::filesystem::path backups_folder(const core::Environment* env = nullptr);

// The resolved file when `path` (absolute) may be opened; otherwise throws
// DocumentOpenRefused saying why.
std::filesystem::path openable_document(const std::string& path, const DocumentPlaces& places);

}  // namespace tarvelo::launcher
