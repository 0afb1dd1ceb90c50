// `tarvelo --manage create_backup`.
#include "core/backup/backup_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "core/backup/backup_service.h"

namespace tarvelo::core {
namespace {

// The manifest values the command shows.
constexpr const char* kSummaryKeys[] = {"backup_type",    "app_version",    "db_size",
                                        "client_count",   "invoice_count",  "proforma_count",
                                        "pdf_file_count", "xml_file_count", "media_file_count",
                                        "checksum",       "schema_version"};

struct Options {
  std::string type = BACKUP_TYPE_MANUAL;
  std::string output_dir;
};

int run(const Options& options) {
  ManualBackupResult result;
  try {
    result = create_manual_backup(options.output_dir);
  } catch (const ManualBackupError& e) {
    throw framework::CommandError(e.what());
  }
  nlohmann::json summary = nlohmann::json::object();
  for (const char* key : kSummaryKeys) summary[key] = result.manifest.value(key, nlohmann::json());
  const bool styled = ::isatty(STDOUT_FILENO) == 1;
  std::cout << (styled ? "\033[32;1mBackup created.\033[0m" : "Backup created.") << "\n"
            << "Path: " << result.path.string() << "\n"
            << "Size: " << result.size_bytes << " bytes\n"
            << "Manifest summary:\n"
            << summary.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  // What the archive does not hold, or may hold torn, is named, not only counted.
  const nlohmann::json skipped = result.manifest.value("skipped_files", nlohmann::json::array());
  if (!skipped.empty()) {
    std::cout << "Skipped files (not in the archive): " << skipped.size() << "\n";
    for (const nlohmann::json& file : skipped)
      std::cout << " - " << file.value("path", "") << " (" << file.value("reason", "") << ")\n";
  }
  const nlohmann::json changed =
      result.manifest.value("changed_while_reading", nlohmann::json::array());
  if (!changed.empty()) {
    std::cout << "Files that kept changing while they were read (copies may be incomplete): "
              << changed.size() << "\n";
    for (const nlohmann::json& name : changed)
      std::cout << " - " << name.get<std::string>() << "\n";
  }
  std::cout << std::flush;
  return 0;
}

}  // namespace

framework::Command create_backup_command() {
  return {"create_backup", "Create a Tarvelo manual ZIP backup.", [](CLI::App& app) {
            auto options = std::make_shared<Options>();
            app.add_option("--type", options->type,
                           "Backup type. Only manual backups are supported in this MVP.")
                ->check(CLI::IsMember({std::string(BACKUP_TYPE_MANUAL)}));
            app.add_option("--output-dir", options->output_dir,
                           "Optional output directory. Defaults to the configured backups "
                           "directory.");
            return [options] { return run(*options); };
          }};
}

}  // namespace tarvelo::core
