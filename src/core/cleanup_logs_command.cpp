// `tarvelo --manage cleanup_logs`.
#include "core/cleanup_logs_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

#include "core/logger.h"
#include "core/settings.h"
#include "framework/command_style.h"
#include "support/text.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

constexpr const char* kReviewExtensions[] = {".dmp", ".err", ".out", ".pid", ".dump", ".trace"};

struct Options {
  bool confirm = false;
  int days = 14;
};

bool is_active(const fs::path& file, const std::vector<fs::path>& active) {
  return std::find(active.begin(), active.end(), file) != active.end();
}

// Runs the command once with the parsed flags. It prints the mode, the logs folder, the retention
// and the active logs. It then lists old rotated logs and any files kept for review, and deletes
// the old rotated logs only with --confirm. It returns 0 in every case, including when some
// deletions were skipped.
int run(const Options& options) {
  framework::use_utf8_output();
  // A negative --days is clamped to 0. With 0 the cutoff is now, so every rotated log with a
  // readable time becomes a candidate.
  const int days = std::max(options.days, 0);
  std::error_code ec;
  // If the folder cannot be resolved, the configured path is used as given so the listing still
  // works.
  fs::path logs = fs::weakly_canonical(settings().logs_dir, ec);
  if (ec) logs = settings().logs_dir;
  std::vector<fs::path> active;
  for (const char* name : LOG_FILE_NAMES) active.push_back(logs / name);
  // Sorted only so the list of kept active logs prints in path order.
  std::sort(active.begin(), active.end());

  // The multiplication is done in long long so that a large --days cannot overflow int. For
  // example, 14 days is 1,209,600 seconds before now.
  const auto cutoff = fs::file_time_type::clock::now() - std::chrono::seconds(days * 86400LL);
  std::vector<fs::path> candidates;
  std::vector<std::string> notes;
  // If the folder is missing or cannot be read, there are no candidates and no notes, and the run
  // ends with "No old rotated log files found."
  if (fs::is_directory(logs, ec)) {
    for (const auto& entry : fs::directory_iterator(logs, ec)) {
      std::error_code entry_ec;
      // A file whose type cannot be read is skipped. Active logs are never candidates or notes.
      if (!entry.is_regular_file(entry_ec) || is_active(entry.path(), active)) continue;
      const std::string name = entry.path().filename().string();
      const bool rotated = std::any_of(active.begin(), active.end(), [&](const fs::path& a) {
        return is_rotated_log_name(name, a.filename().string());
      });
      if (rotated) {
        auto modified = fs::last_write_time(entry.path(), entry_ec);
        // A rotated file whose modification time cannot be read is kept. A file exactly at the
        // cutoff counts as old.
        if (!entry_ec && modified <= cutoff) candidates.push_back(entry.path());
        // Rotated logs never fall through to the review notes, whatever their age.
        continue;
      }
      // The extension is lower-cased first, so "core.DMP" is noted like "core.dmp". Noted files
      // are never deleted.
      const std::string extension = support::to_lower_ascii(entry.path().extension().string());
      if (name != ".gitkeep" &&
          std::find(std::begin(kReviewExtensions), std::end(kReviewExtensions), extension) !=
              std::end(kReviewExtensions))
        notes.push_back(entry.path().string() +
                        " (development/runtime artifact; not deleted automatically)");
    }
  }
  // Sorting fixes both the printed order and the order of deletion.
  std::sort(candidates.begin(), candidates.end());
  std::sort(notes.begin(), notes.end());

  std::cout << "cleanup_logs mode: " << (options.confirm ? "CONFIRMED DELETE" : "DRY RUN") << "\n"
            << "Logs directory: " << logs.string() << "\n"
            << "Retention: rotated logs older than " << days << " days\n"
            << "Active log files kept:\n";
  for (const fs::path& file : active) std::cout << " - " << file.string() << "\n";
  if (!notes.empty()) {
    std::cout << "Non-rotated runtime files kept for manual review:\n";
    for (const std::string& note : notes) std::cout << " - " << note << "\n";
  }
  // This returns before the dry-run message, so --confirm with nothing old prints no deletion
  // summary.
  if (candidates.empty()) {
    std::cout << "No old rotated log files found." << std::endl;
    return 0;
  }
  std::cout << "Old rotated log files:\n";
  for (const fs::path& file : candidates) std::cout << " - " << file.string() << "\n";
  if (!options.confirm) {
    std::cout << "\n"
              << framework::style_warning(
                     "Dry-run only. Re-run with --confirm to delete these rotated logs.")
              << std::endl;
    return 0;
  }
  int deleted = 0;
  std::vector<std::string> skipped;
  for (const fs::path& file : candidates) {
    std::error_code remove_ec;
    // remove returns false without an error when the file vanished in the meantime; that case is
    // reported as "file not found". Other failures, such as a locked file, keep the system
    // message, and the loop goes on.
    if (fs::remove(file, remove_ec)) {
      ++deleted;
    } else {
      skipped.push_back(file.string() + " (" +
                        (remove_ec ? remove_ec.message() : std::string("file not found")) + ")");
    }
  }
  std::cout << "\n"
            << framework::style_success("Deleted rotated log files: " + std::to_string(deleted))
            << "\n";
  if (!skipped.empty()) {
    std::cout << framework::style_warning("Skipped locked/unavailable files:") << "\n";
    for (const std::string& item : skipped) std::cout << " - " << item << "\n";
  }
  std::cout.flush();
  return 0;
}

}  // namespace

// Example with active "errors.log": "errors.log.1" and "errors.log.3.2" match. "errors.log.",
// "errors.log..1", "errors.log.1." and "errors.log.1a" do not match, because every point-separated
// group must be non-empty digits.
bool is_rotated_log_name(const std::string& name, const std::string& active) {
  // The size check requires at least one character after the point that follows the active name.
  if (name.size() <= active.size() + 1 || name.compare(0, active.size(), active) != 0 ||
      name[active.size()] != '.')
    return false;
  bool group_has_digit = false;
  for (std::size_t i = active.size() + 1; i < name.size(); ++i) {
    if (name[i] == '.') {
      if (!group_has_digit) return false;
      group_has_digit = false;
    } else if (name[i] >= '0' && name[i] <= '9') {
      group_has_digit = true;
    } else {
      return false;
    }
  }
  return group_has_digit;
}

// The setup lambda binds both flags to a shared Options. The returned closure reads those options
// after CLI parsing, so the options must outlive setup.
framework::Command cleanup_logs_command() {
  return {"cleanup_logs", "Safely remove old rotated log files without touching active log files.",
          [](CLI::App& app) {
            auto options = std::make_shared<Options>();
            app.add_flag("--confirm", options->confirm,
                         "Actually delete old rotated logs. Without this flag only a dry-run "
                         "summary is shown.");
            app.add_option("--days", options->days,
                           "Delete rotated log files older than this many days. Default: 14.");
            return [options] { return run(*options); };
          }};
}

}  // namespace tarvelo::core
