// `tarvelo --manage create_backup`.
#include "core/backup/backup_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "core/backup/backup_service.h"
#include "support/text.h"

namespace tarvelo::core {
namespace {

// The manifest values the command shows.
constexpr const char* kSummaryKeys[] = {"backup_type",    "app_version",    "db_size",
                                        "client_count",   "invoice_count",  "proforma_count",
                                        "pdf_file_count", "xml_file_count", "media_file_count",
                                        "checksum",       "schema_version"};

// Filled by CLI11 while the arguments are parsed and read by run afterwards. A shared_ptr holds
// it, so the runner returned from create_backup_command sees the parsed values. An empty
// output_dir is passed to create_manual_backup as it stands.
struct Options {
  std::string type = BACKUP_TYPE_MANUAL;
  std::string output_dir;
};

// A path on one line that reads back to its bytes: a backslash is doubled,
// line feeds, tabs and carriage returns are \n, \t and \r, and any other
// control character or byte that is not UTF-8 is \xNN.
std::string escaped_path(std::string_view raw) {
  // Hex digits for the \xNN form. For example, byte 0x07 gives digits[0] and digits[7], printed as
  // \x07.
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    std::size_t length = 1;
    // For a byte at 0x80 or above, this tries the longest slice first (4, then 3, then 2 bytes)
    // and keeps the first that is valid UTF-8. A valid slice is copied as it stands. length stays
    // 0 when no slice is valid, and the byte is then escaped on its own.
    if (byte >= 0x80) {
      length = 0;
      for (std::size_t n = 4; n >= 2; --n)
        if (i + n <= raw.size() && support::is_valid_utf8(raw.substr(i, n))) {
          length = n;
          break;
        }
    }
    if (length > 1) {
      out.append(raw.substr(i, length));
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte >= 0x7f) {
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += static_cast<char>(byte);
    }
    // A length of 0 marks a lone byte that began no valid slice. It still moves the loop on by one
    // byte, so the loop always ends.
    i += length == 0 ? 1 : length;
  }
  return out;
}

int run(const Options& options) {
  ManualBackupResult result;
  try {
    // create_manual_backup is given the output directory as typed, and an empty value is passed
    // through unchanged.
    result = create_manual_backup(options.output_dir);
  } catch (const ManualBackupError& e) {
    // Both error kinds become a CommandError that carries only the message. The command then ends
    // with that text rather than with an uncaught exception.
    throw framework::CommandError(e.what());
  } catch (const std::filesystem::filesystem_error& e) {
    // The operating system's own cause, without the library's type name.
    throw framework::CommandError(e.what());
  }
  nlohmann::json summary = nlohmann::json::object();
  // Each listed key is copied from the manifest, and a key the manifest lacks becomes JSON null.
  // The printed summary therefore holds all eleven keys every time.
  for (const char* key : kSummaryKeys) summary[key] = result.manifest.value(key, nlohmann::json());
  // Colour escape codes are written only when standard output is a terminal. Piped or redirected
  // output stays plain text.
  const bool styled = ::isatty(STDOUT_FILENO) == 1;
  // The replace error handler puts a replacement character in place of invalid UTF-8 in manifest
  // strings, so printing cannot throw on them.
  std::cout << (styled ? "\033[32;1mBackup created.\033[0m" : "Backup created.") << "\n"
            << "Path: " << result.path.string() << "\n"
            << "Size: " << result.size_bytes << " bytes\n"
            << "Manifest summary:\n"
            << summary.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  // What the archive does not hold, or may hold torn, is named, not only counted.
  if (!result.skipped.empty()) {
    std::cout << "Skipped files (not in the archive): " << result.skipped.size() << "\n";
    for (const SkippedBackupFile& file : result.skipped)
      std::cout << " - " << escaped_path(file.raw_path) << " (" << file.reason << ")\n";
  }
  // A manifest without this key reads as an empty array, and the section is then left out.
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
  // The setup lambda registers both options on the given app and returns the runner. The runner
  // captures the same shared Options, so it reads what parsing wrote.
  return {"create_backup", "Create a Tarvelo manual ZIP backup.", [](CLI::App& app) {
            auto options = std::make_shared<Options>();
            // IsMember allows only BACKUP_TYPE_MANUAL. CLI11 rejects any other value during
            // parsing, before run is reached.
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
