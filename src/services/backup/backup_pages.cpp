// The data-security page and its actions.
#include "services/backup/backup_pages.h"

#include <nlohmann/json.hpp>

#include "core/backup/backup_service.h"
#include "core/logger.h"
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
