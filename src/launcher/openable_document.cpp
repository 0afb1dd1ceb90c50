// The rule of the files the bridge opens.
#include "launcher/openable_document.h"

#include <fnmatch.h>

#include <fstream>

#include "core/path_guards.h"
#include "launcher/desktop_update_api.h"
#include "services/backup/backup_service.h"
#include "support/text.h"

namespace tarvelo::launcher {
namespace fs = std::filesystem;
namespace {

// Kind::other always means the file is refused.
enum class Kind { pdf, xml, backup_zip, other };

// The file's first bytes.
std::string head_of(const fs::path& file, std::size_t size) {
  // A file that cannot be opened or is shorter than size yields a shorter string, down to an empty
  // one. The kind checks then fail, so the file becomes Kind::other.
  std::ifstream in(file, std::ios::binary);
  std::string head(size, '\0');
  in.read(head.data(), static_cast<std::streamsize>(size));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

bool is_backup_name(const std::string& name) {
  for (std::string_view pattern : services::ZIP_BACKUP_PATTERNS) {
    // The patterns are matched against the bare file name with no fnmatch flags.
    if (fnmatch(std::string(pattern).c_str(), name.c_str(), 0) == 0) return true;
  }
  return false;
}

// What the file is by its name and its first bytes, which must agree.
Kind kind_of(const fs::path& file) {
  // The extension is lowered, so ".PDF" counts as a PDF, but the content must agree. A PDF needs
  // "%PDF-" as its first five bytes. An XML file, after an optional UTF-8 byte order mark, needs
  // '<' as its first non-whitespace byte within the first 64, so 64 leading spaces make it other.
  // A ZIP must match a backup name pattern and start with the local-file-header bytes.
  const std::string extension = support::to_lower_ascii(file.extension().string());
  if (extension == ".pdf") return head_of(file, 5) == "%PDF-" ? Kind::pdf : Kind::other;
  if (extension == ".xml") {
    std::string head = head_of(file, 64);
    if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
    const auto first = head.find_first_not_of(" \t\r\n");
    return first != std::string::npos && head[first] == '<' ? Kind::xml : Kind::other;
  }
  if (extension == ".zip" && is_backup_name(file.filename().string())) {
    return head_of(file, 4) == std::string("PK\x03\x04", 4) ? Kind::backup_zip : Kind::other;
  }
  return Kind::other;
}

bool inside_any(const fs::path& file, const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    // Empty folder entries are skipped. Each folder is resolved because the file is resolved too,
    // so links on either side compare by their real locations.
    if (!folder.empty() && core::is_within(file, core::resolve_path(folder))) return true;
  }
  return false;
}

}  // namespace

DocumentPlaces document_places(const core::Environment* env) {
  const core::RuntimeDirectories dirs = core::get_runtime_directories({}, env);
  DocumentPlaces places;
  try {
    // A documents folder that cannot be read from the configuration is skipped. The three runtime
    // export and document folders are still added after it.
    if (auto folder = configured_documents_folder(env)) places.document_folders.push_back(*folder);
  } catch (const std::exception&) {
    // An unreadable choice: the data home's own folders still serve.
  }
  for (const char* key : {"exports", "profile_exports", "profile_documents"})
    places.document_folders.push_back(dirs.at(key));
  places.backup_folders.push_back(backups_folder(env));
  return places;
}

fs::path backups_folder(const core::Environment* env) {
  return core::get_runtime_directories({}, env).at("backups");
}

fs::path openable_document(const std::string& path, const DocumentPlaces& places) {
  std::error_code ec;
  // Relative paths are refused even when they exist. With the error_code overload, a failed status
  // check counts as "not a regular file" instead of throwing.
  if (path.empty() || !fs::path(path).is_absolute() || !fs::is_regular_file(path, ec)) {
    throw DocumentOpenRefused("Fails nav atrasts: " + path);
  }
  // Kind and containment are both judged on the resolved path. A link that sits inside an allowed
  // folder but points outside it is therefore refused.
  const fs::path file = core::resolve_path(path);
  const Kind kind = kind_of(file);
  if (kind == Kind::other) {
    throw DocumentOpenRefused(
        "Atvērt var tikai Tarvelo PDF un XML dokumentus un rezerves kopiju ZIP failus: " + path);
  }
  const std::vector<fs::path>& folders =
      kind == Kind::backup_zip ? places.backup_folders : places.document_folders;
  if (!inside_any(file, folders)) {
    throw DocumentOpenRefused(
        "Atvērt var tikai failus, kas ir Tarvelo dokumentu, eksporta vai rezerves kopiju mapē: " +
        path);
  }
  return file;
}

}  // namespace tarvelo::launcher
