// Which folders of the data home the program fills and clears itself.
#include "core/program_folders.h"

#include <utility>
#include <vector>

#include "core/data_home.h"
#include "core/path_guards.h"
#include "core/profile_storage.h"
#include "core/settings.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

struct ProgramFolder {
  fs::path folder;
  const char* kind;
};

std::vector<ProgramFolder> program_folders() {
  // Without settings this uses the runtime base path directly, with no fallback to the project
  // folder.
  const fs::path base = has_settings() ? settings().runtime_base_dir : get_runtime_base_path();
  const RuntimeDirectories map(base);
  // Every map folder is listed and settings folders are appended after them, so a folder counts
  // whichever of the two names it; a folder named by both is harmless because the first match
  // returns.
  std::vector<ProgramFolder> folders = {
      {map.at("exports"), "eksporta mape"},
      {map.at("profile_exports"), "eksporta mape"},
      {get_profile_exports_dir(), "eksporta mape"},
      {map.at("backups"), "rezerves kopiju mape"},
      {map.at("profile_backups"), "rezerves kopiju mape"},
      {base / "updates", "atjauninājumu mape"},
      {map.at("logs"), "žurnālu mape"},
      {map.at("media"), "attēlu mape"},
      {map.at("profile_media"), "attēlu mape"},
  };
  if (has_settings()) {
    const Settings& s = settings();
    for (auto [folder, kind] : {std::pair{s.exports_dir, "eksporta mape"},
                                {s.pdf_export_dir, "eksporta mape"},
                                {s.xml_export_dir, "eksporta mape"},
                                {s.backups_dir, "rezerves kopiju mape"},
                                {s.profile_backups_dir, "rezerves kopiju mape"},
                                {s.update_staging_dir, "atjauninājumu mape"},
                                {s.update_downloads_dir, "atjauninājumu mape"},
                                {s.logs_dir, "žurnālu mape"},
                                {s.media_dir, "attēlu mape"},
                                {s.profile_media_dir, "attēlu mape"}})
      if (!folder.empty()) folders.push_back({folder, kind});
  }
  return folders;
}

}  // namespace

std::optional<std::string> program_folder_kind(const fs::path& resolved) {
  // Entries are tried in list order and the first folder that contains `resolved` decides the
  // label.
  for (const ProgramFolder& entry : program_folders()) {
    fs::path folder;
    try {
      // Each candidate folder is resolved here so that is_within compares resolved paths on both
      // sides; this is why `resolved` must already be resolved.
      folder = resolve_path(entry.folder);
    } catch (const fs::filesystem_error&) {
      continue;  // a folder that cannot be examined holds nothing of ours
    }
    if (is_within(resolved, folder)) return std::string(entry.kind);
  }
  return std::nullopt;
}

}  // namespace tarvelo::core
