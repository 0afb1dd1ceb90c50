// The data-security page and its actions.
#include "services/backup/backup_pages.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/backup/backup_service.h"
#include "core/logger.h"
#include "core/settings.h"
#include "framework/dispatcher.h"
#include "framework/messages.h"
#include "framework/templates.h"
#include "services/backup/backup_service.h"

namespace tarvelo::services {
namespace {

using framework::TemplateData;

// What the page calls a backup's type; a type this version does not know
// shows as written in the manifest.
std::string backup_type_label(const std::string& type) {
  if (type == "manual") return "Manuāla";
  if (type == "legacy-db") return "Datubāzes kopija";
  if (type == "unknown") return "Nezināms";
  return type;
}

TemplateData stats_data(const BackupStats& stats) {
  TemplateData items = TemplateData::list();
  for (const BackupInfo& item : stats.items)
    items.push_back(TemplateData{{"name", item.name},
                                 {"created_display", item.created_display},
                                 {"size_display", item.size_display},
                                 {"path", item.path.string()},
                                 {"backup_type", backup_type_label(item.backup_type)}});
  return TemplateData{
      {"latest_display", stats.latest_display},
      {"latest_name", stats.latest_name},
      {"latest_size", stats.latest_size},
      {"latest_type",
       stats.latest_type.empty() ? std::string() : backup_type_label(stats.latest_type)},
      {"latest_path", stats.items.empty() ? std::string() : stats.items.front().path.string()},
      {"folder", core::settings().backups_dir.string()},
      {"count", static_cast<std::int64_t>(stats.count)},
      {"has_items", !stats.items.empty()},
      {"items", std::move(items)}};
}

// "a, b, c un vēl 2": the first few paths of a manifest list.
std::string first_paths(const nlohmann::json& list, const char* key) {
  constexpr std::size_t kShown = 5;
  std::string text;
  for (std::size_t i = 0; i < list.size() && i < kShown; ++i) {
    if (i) text += ", ";
    text += key ? list[i].value(key, "") : list[i].get<std::string>();
  }
  if (list.size() > kShown) text += " un vēl " + std::to_string(list.size() - kShown);
  return text;
}

// Files the new backup does not hold, or may hold torn, are named on the page.
void flash_backup_gaps(framework::Request& request, const nlohmann::json& manifest) {
  const nlohmann::json skipped = manifest.value("skipped_files", nlohmann::json::array());
  if (!skipped.empty())
    framework::flash_warning(
        request,
        "Rezerves kopijā nav iekļauti faili (" + std::to_string(skipped.size()) +
            "): " + first_paths(skipped, "path") +
            ". Pilns saraksts ar iemesliem ir rezerves kopijas manifestā (skipped_files).");
  const nlohmann::json changed = manifest.value("changed_while_reading", nlohmann::json::array());
  if (!changed.empty())
    framework::flash_warning(request,
                             "Šie faili mainījās rezerves kopijas laikā, un to kopijas "
                             "var būt nepilnīgas: " +
                                 first_paths(changed, nullptr) + ".");
}

// A size as the page writes it: KB, MB or GB with one decimal and a comma.
std::string size_lv(std::uintmax_t bytes) {
  const int step = bytes >= (1u << 30) ? 30 : bytes >= (1u << 20) ? 20 : 10;
  std::string text =
      fmt::format("{:.1f} {}", static_cast<double>(bytes) / static_cast<double>(1u << step),
                  step == 30   ? "GB"
                  : step == 20 ? "MB"
                               : "KB");
  text[text.find('.')] = ',';
  return text;
}

// Why the disk cannot take the backup, with the sizes when they were known
// before writing.
std::string disk_space_text(const core::BackupDiskSpaceError& e) {
  if (e.needed_bytes() == 0)
    return "Rezerves kopiju neizdevās izveidot: diskā nepietiek vietas. Atbrīvo vietu un mēģini "
           "vēlreiz.";
  return "Rezerves kopiju nevar izveidot: diskā nepietiek vietas. Vajag līdz " +
         size_lv(e.needed_bytes()) + ", brīvi " + size_lv(e.free_bytes()) +
         ". Atbrīvo vietu un mēģini vēlreiz.";
}

void log_failure(const char* what, const std::exception& e) {
  core::backup_logger().log(support::LogLevel::Error, std::string(what) + ": " + e.what());
}

}  // namespace

framework::Response backups_page(framework::Request& request) {
  return framework::render(request, "backups.html",
                           TemplateData{{"page_title", "Datu drošība"},
                                        {"active_page", "backups"},
                                        {"backup", stats_data(backup_stats())}});
}

framework::Response create_backup_view(framework::Request& request) {
  try {
    core::ManualBackupResult result = create_manual_backup_zip();
    framework::flash_success(request, "Rezerves kopija veiksmīgi izveidota.");
    flash_backup_gaps(request, result.manifest);
  } catch (const core::BackupDiskSpaceError& e) {
    log_failure("Manual ZIP backup failed", e);
    framework::flash_error(request, disk_space_text(e));
  } catch (const std::exception& e) {
    // Whatever stopped the backup, the user gets the page back, not an error page.
    log_failure("Manual ZIP backup failed", e);
    framework::flash_error(request,
                           "Rezerves kopiju neizdevās izveidot. Lūdzu, pārbaudiet log failus.");
  }
  return framework::redirect_to(request, "backups");
}

framework::Response open_backup_folder_view(framework::Request& request) {
  try {
    open_backup_folder();
    framework::flash_success(request, "Rezerves kopiju mape atvērta.");
  } catch (const BackupFolderOpenError&) {
    // The folder is ready but this system does not show it: the page names
    // it instead, as the settings page names the documents folder.
    framework::flash_info(request, "Rezerves kopiju mape: " + latest_backup_folder().string());
  } catch (const std::exception& e) {
    log_failure("Opening the backup folder failed", e);
    framework::flash_error(
        request,
        "Rezerves kopiju mapi neizdevās atvērt. Mape ir sagatavota, bet atvēršana šajā vidē nav "
        "pieejama.");
  }
  return framework::redirect_to(request, "backups");
}

framework::Response delete_old_backups_view(framework::Request& request) {
  try {
    std::vector<std::string> deleted = prune_old_backups();
    if (deleted.empty())
      framework::flash_info(request, "Nav vecu rezerves kopiju, ko dzēst.");
    else
      framework::flash_success(request,
                               "Dzēstas vecās rezerves kopijas: " + std::to_string(deleted.size()));
  } catch (const std::exception& e) {
    log_failure("Deleting old backups failed", e);
    framework::flash_error(request,
                           "Vecās rezerves kopijas neizdevās dzēst. Lūdzu, pārbaudiet log failus.");
  }
  return framework::redirect_to(request, "backups");
}

}  // namespace tarvelo::services
