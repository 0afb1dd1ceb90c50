// Error kinds and log details of the updater.
#include "updater/update_error.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

namespace tarvelo::updater {

std::string error_kind(const std::exception& error) {
  // Checked before UpdateError because it derives from it; testing the base first would name it
  // "UpdateError".
  if (dynamic_cast<const UpdateOperationAlreadyActive*>(&error))
    return "UpdateOperationAlreadyActive";
  if (dynamic_cast<const UpdateError*>(&error)) return "UpdateError";
  if (dynamic_cast<const nlohmann::json::exception*>(&error)) return "JSONDecodeError";
  // ManifestFormError derives from std::invalid_argument, so it is named "ValueError".
  if (dynamic_cast<const std::invalid_argument*>(&error)) return "ValueError";
  // filesystem_error derives from system_error, so it must be tested before the general
  // system_error case below.
  if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    if (fs_error->code() == std::errc::no_such_file_or_directory) return "FileNotFoundError";
    if (fs_error->code() == std::errc::permission_denied) return "PermissionError";
    return "OSError";
  }
  if (dynamic_cast<const std::system_error*>(&error)) return "OSError";
  return "RuntimeError";
}

bool is_system_or_value_error(const std::exception& error) {
  // The system_error test also covers filesystem_error, and the invalid_argument test covers
  // ManifestFormError.
  return dynamic_cast<const UpdateError*>(&error) ||
         dynamic_cast<const nlohmann::json::exception*>(&error) ||
         dynamic_cast<const std::invalid_argument*>(&error) ||
         dynamic_cast<const std::system_error*>(&error);
}

std::string flatten_detail(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    if (space) {
      blank = true;
      continue;
    }
    // A blank is written only between two visible characters, so leading and trailing white space
    // disappear: "  a\n\tb  " becomes "a b".
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  // The limit counts bytes, not characters; out[800] exists here because size exceeds 800.
  if (out.size() > 800) {
    std::size_t cut = 800;
    // Never cut inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

}  // namespace tarvelo::updater
