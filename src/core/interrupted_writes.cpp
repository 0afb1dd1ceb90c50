// Removing the temporary files of document writes that were killed.
#include "core/interrupted_writes.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/document_storage.h"
#include "core/logger.h"
#include "core/profile_storage.h"
#include "core/settings.h"
#include "core/temporary_files.h"
#include "support/clock.h"
#include "support/crypto.h"
#include "support/json_file.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

// A process of that id exists (another user's counts too): its file may be
// in the middle of being written.
bool is_running(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Whether the file's last change (of its content or its entry, which a
// writer cannot set back) lies more than `age` in the past.
bool unchanged_for(const fs::path& path, std::chrono::seconds age) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  const auto changed = std::chrono::system_clock::from_time_t(info.st_ctime);
  return support::now_utc() - changed > age;
}

// Whether `path` is a leftover of a writer that no longer writes it.
bool is_leftover(const fs::path& path, TemporaryFolder folder) {
  const std::optional<TemporaryFileName> name =
      match_temporary_file(path.filename().string(), folder);
  if (!name) return false;
  if (name->writer_pid) return !is_running(*name->writer_pid);
  return unchanged_for(path, kUnnamedWriterAge);
}

bool remove_leftover(const fs::path& path) {
  std::error_code ec;
  if (fs::remove(path, ec)) {
    application_logger().log(
        support::LogLevel::Warning,
        "Removed temporary file of an interrupted document write: " + path.string());
    return true;
  }
  if (ec)
    application_logger().log(support::LogLevel::Warning,
                             "Could not remove temporary file of an interrupted document write " +
                                 path.string() + ": " + ec.message());
  return false;
}

// Regular files only (a link is neither followed nor removed).
bool is_plain_file(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec) && !entry.is_symlink(ec);
}

// The marker of a placed file whose writer died: the file beside it is
// removed when it holds the bytes the marker names and no row names it,
// then the marker. A file of that name with other bytes is not the one that
// was being placed (its write never landed, or it is the user's) and stays.
// A file named like a marker that does not say it is one is no marker.
// Without `is_recorded` nothing can be told, and both stay for a start that
// can.
bool settle_placed_file(const fs::path& marker, const std::string& placed_name,
                        const RecordedFileTest& is_recorded) {
  if (!is_recorded) return false;
  const std::optional<std::string> content = support::read_file_bytes(marker);
  const std::optional<std::string> digest =
      content ? placed_file_digest(*content) : std::optional<std::string>();
  if (!digest) return false;
  const fs::path file = marker.parent_path() / placed_name;
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(file, ec)) && !is_recorded(file)) {
    const std::optional<std::string> bytes = support::read_file_bytes(file);
    if (bytes && support::sha256_hex(*bytes) == *digest && fs::remove(file, ec))
      application_logger().log(support::LogLevel::Warning,
                               "Removed a document file whose write was interrupted before its "
                               "record: " +
                                   file.string());
  }
  return remove_leftover(marker);
}

int clean_exports(const fs::path& root, const RecordedFileTest& is_recorded) {
  int removed = 0;
  std::error_code ec;
  std::vector<std::pair<fs::path, std::string>> markers;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (!is_plain_file(*it) || !is_leftover(it->path(), TemporaryFolder::exports)) continue;
    const std::string placed =
        match_temporary_file(it->path().filename().string(), TemporaryFolder::exports)->placed_name;
    if (!placed.empty())
      markers.emplace_back(it->path(), placed);  // after the walk, which removing would upset
    else if (remove_leftover(it->path()))
      ++removed;
  }
  for (const auto& [marker, placed] : markers)
    if (settle_placed_file(marker, placed, is_recorded)) ++removed;
  return removed;
}

int clean_documents_folder(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (is_plain_file(*it) && is_leftover(it->path(), TemporaryFolder::documents) &&
        remove_leftover(it->path()))
      ++removed;
  return removed;
}

// The stored documents folder as it is, without the validation's write test.
fs::path stored_documents_folder() {
  const nlohmann::ordered_json config = read_document_storage_config();
  auto it = config.find(DOCUMENTS_FOLDER_KEY);
  if (it == config.end() || !it->is_string() || it->get<std::string>().empty()) return {};
  std::error_code ec;
  fs::path folder = fs::path(it->get<std::string>());
  if (!folder.is_absolute() || !fs::is_directory(folder, ec)) return {};
  return folder;
}

}  // namespace

int remove_interrupted_document_writes(const RecordedFileTest& is_recorded) {
  // Each folder once, also when one lies inside another.
  std::set<fs::path> roots;
  for (const fs::path& folder : {settings().exports_dir, get_profile_exports_dir()}) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) continue;
    roots.insert(fs::weakly_canonical(folder, ec));
  }
  int removed = 0;
  for (auto it = roots.begin(); it != roots.end(); ++it) {
    bool nested = false;
    for (auto other = roots.begin(); other != it; ++other) {
      const std::string outer = other->string() + "/";
      nested = nested || it->string().rfind(outer, 0) == 0;
    }
    if (!nested) removed += clean_exports(*it, is_recorded);
  }
  if (const fs::path documents = stored_documents_folder(); !documents.empty())
    removed += clean_documents_folder(documents);
  return removed;
}

}  // namespace tarvelo::core
