// The installation folder search and the folder and executable checks.
#include "updater/install_location.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/app_paths.h"
#include "core/settings.h"
#include "support/text.h"
#include "updater/config.h"
#include "updater/update_error.h"
#include "updater/updates_folder.h"

namespace tarvelo::updater {
namespace fs = std::filesystem;
namespace {

// Only the combining diacritical blocks listed here count as marks.
bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

// Drops the combining marks of a decomposed UTF-8 text.
std::string without_marks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone: below 0x80 it is one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four. It is clamped at the end of the text.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, text.size() - i);
    char32_t code = lead;
    // Example: U+0304 arrives as CC 84. The lead byte 0xCC is below 0xE0, so the length is 2, and
    // code = (0x0C << 6) | 0x04 = 0x304, which lies in 0x0300-0x036F and is dropped.
    if (length == 2) code = ((lead & 0x1F) << 6) | (text[i + 1] & 0x3F);
    if (length == 3)
      code = ((lead & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
    if (length == 4)
      code = ((lead & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) |
             (text[i + 3] & 0x3F);
    // Characters that are kept are copied as their original bytes.
    if (!is_combining_mark(code)) out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string lower(std::string_view text) { return support::to_lower_ascii(text); }

// The path and each marker are compared in ASCII lower case, as a substring anywhere in the path.
// Empty markers are skipped because they would match every path.
bool is_smoke_path(std::string_view path) {
  std::string lowered = lower(path);
  for (const std::string& marker : updater_config().smoke_test_markers)
    if (!marker.empty() && lowered.find(lower(marker)) != std::string::npos) return true;
  return false;
}

// The value named `name`, names compared without regard to letter case.
std::string value_of(const UninstallEntry& entry, std::string_view name) {
  // The first matching name wins. A missing name gives an empty string, the same as an empty
  // value.
  for (const auto& [key, value] : entry.values)
    if (lower(key) == lower(name)) return value;
  return {};
}

// Trims, removes every leading and trailing quote, and trims again: ` " C:\App " ` becomes
// `C:\App`.
std::string strip_quotes(std::string_view text) {
  std::string out = support::trim(text);
  while (out.size() >= 1 && out.front() == '"') out.erase(0, 1);
  while (!out.empty() && out.back() == '"') out.pop_back();
  return support::trim(out);
}

// %NAME% references expanded from `env` (unknown names stay as written).
std::string expand_references(const std::string& text, const core::Environment* env) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Pairs the next two '%' signs. Everything after a '%' that has no closing partner is copied
    // as it is.
    std::size_t start = text.find('%', i);
    std::size_t end = start == std::string::npos ? start : text.find('%', start + 1);
    if (end == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, start - i);
    std::string name = text.substr(start + 1, end - start - 1);
    // An empty name (%%) or an unknown one keeps the whole %...% as written, and the scan
    // continues after the closing '%'.
    std::optional<std::string> value = name.empty() ? std::nullopt : core::env_value(env, name);
    out += value ? *value : text.substr(start, end - start + 1);
    i = end + 1;
  }
  return out;
}

// The folder a registry value points at, or "".
std::string path_from_value(std::string_view raw, const core::Environment* env) {
  std::string value = strip_quotes(raw);
  std::size_t exe = lower(value).find(".exe");
  // Cuts after the first ".exe" (found case-insensitively), which drops arguments or an icon
  // suffix such as ",0".
  if (exe != std::string::npos) value = strip_quotes(value.substr(0, exe + 4));
  value = expand_references(value, env);
  // An executable path is reduced to its folder; a value with no slash or backslash gives "".
  if (support::ends_with(lower(value), ".exe")) {
    std::size_t slash = value.find_last_of("/\\");
    value = slash == std::string::npos ? std::string() : value.substr(0, slash);
  }
  return value;
}

std::string direct_path(const UninstallEntry& entry) {
  std::string location = value_of(entry, "InstallLocation");
  // InstallLocation comes first, and Inno's App Path is used when InstallLocation is empty.
  return !location.empty() ? location : value_of(entry, "Inno Setup: App Path");
}

std::string entry_label(const UninstallEntry& entry) {
  return entry.subkey + "\\" + entry.key_name;
}

// The JSON describing the resolved installation. Without an entry, all registry fields are null
// and display_name is "Tarvelo".
Json info(const fs::path& folder, const char* source, const std::string& app_id,
          const UninstallEntry* entry) {
  // Empty values become JSON null instead of "".
  auto or_null = [](const std::string& text) { return text.empty() ? Json() : Json(text); };
  return Json{{"install_dir", folder.string()},
              {"source", source},
              {"app_id", app_id},
              {"registry_root", entry ? or_null(entry->root) : Json()},
              {"registry_subkey", entry ? or_null(entry->subkey) : Json()},
              {"registry_key_name", entry ? or_null(entry->key_name) : Json()},
              {"display_name", entry ? or_null(value_of(*entry, "DisplayName")) : Json("Tarvelo")},
              {"uninstall_string", entry ? or_null(value_of(*entry, "UninstallString")) : Json()}};
}

}  // namespace

std::string normalize_product_text(std::string_view text) {
  // Decomposes, drops the marks, then folds case. Example: "Tārvelo" becomes "Ta", U+0304,
  // "rvelo", then "Tarvelo", then "tarvelo".
  return support::casefold(without_marks(support::nfkd(text)));
}

// Yields no entries, so resolve_installation_info() goes straight to the default-folder fallback.
std::vector<UninstallEntry> iter_uninstall_registry_entries() { return {}; }

Json resolve_installation_info(const std::vector<UninstallEntry>& entries,
                               const core::Environment* env) {
  const std::string app_id = updater_config().installer_app_id;
  // The id is lower-cased by ASCII only and searched for in the folded text.
  const std::string app_id_text = lower(app_id);
  std::vector<const UninstallEntry*> matching;
  for (const UninstallEntry& entry : entries) {
    // The key name and four values are joined and normalised, so the product name can match in any
    // of them regardless of accents or case.
    std::string text = normalize_product_text(
        entry.key_name + " " + value_of(entry, "DisplayName") + " " + value_of(entry, "Publisher") +
        " " + value_of(entry, "InstallLocation") + " " + value_of(entry, "Inno Setup: App Path"));
    bool by_id = !app_id_text.empty() && text.find(app_id_text) != std::string::npos;
    // An entry matches when the joined text contains the app id or "tarvelo".
    if (by_id || text.find("tarvelo") != std::string::npos) matching.push_back(&entry);
  }
  auto by_id = [&](const UninstallEntry* e) {
    return !app_id_text.empty() && lower(e->key_name).find(app_id_text) != std::string::npos;
  };
  // Stable sort: entries whose key name contains the app id come first, then entries whose direct
  // path is not a smoke path. Otherwise the given order is kept.
  std::stable_sort(matching.begin(), matching.end(), [&](const auto* a, const auto* b) {
    bool a_id = by_id(a), b_id = by_id(b);
    if (a_id != b_id) return a_id;
    return !is_smoke_path(direct_path(*a)) && is_smoke_path(direct_path(*b));
  });

  for (const UninstallEntry* entry : matching) {
    std::string candidate;
    // Tried in this order: the direct path, DisplayIcon, UninstallString. The first non-empty
    // folder that is not a smoke path becomes the candidate, and if that folder later fails a
    // check the whole entry is skipped.
    for (const std::string& raw : {direct_path(*entry), value_of(*entry, "DisplayIcon"),
                                   value_of(*entry, "UninstallString")}) {
      std::string path = path_from_value(raw, env);
      if (!path.empty() && !is_smoke_path(path)) {
        candidate = path;
        break;
      }
    }
    const std::string label = entry_label(*entry);
    if (candidate.empty()) {
      append_update_log("Install registry entry skipped: root=" + entry->root + " key=" + label +
                        " reason=missing-or-smoke-install-path");
      continue;
    }
    std::error_code ec;
    // The error_code form makes an unreadable path count as missing instead of throwing.
    if (!fs::is_directory(candidate, ec)) {
      append_update_log("Install registry entry skipped: root=" + entry->root + " key=" + label +
                        " path=" + candidate + " reason=path-does-not-exist");
      continue;
    }
    // A program that merely carries the name must not be overwritten.
    if (!fs::is_regular_file(fs::path(candidate) / APPLICATION_EXECUTABLE_NAME, ec)) {
      append_update_log("Install registry entry skipped: root=" + entry->root + " key=" + label +
                        " path=" + candidate + " reason=application-executable-missing");
      continue;
    }
    // A refusal here throws UpdateError and ends the search; the remaining entries are not tried.
    fs::path folder = validate_install_dir_safety(candidate);
    append_update_log("Install location resolved from registry: app_id=" + app_id +
                      " root=" + entry->root + " key=" + label + " path=" + folder.string());
    // The first entry that passes every check decides the result.
    return info(folder, "registry", app_id, entry);
  }

  // Fallback: LOCALAPPDATA/Programs/Tarvelo, used only when the folder exists and is not a smoke
  // path; the executable is not checked on this path.
  if (std::optional<std::string> appdata = core::env_value(env, "LOCALAPPDATA");
      appdata && !appdata->empty()) {
    fs::path folder = fs::path(*appdata) / "Programs" / "Tarvelo";
    std::error_code ec;
    if (fs::is_directory(folder, ec) && !is_smoke_path(folder.string())) {
      folder = validate_install_dir_safety(folder);
      append_update_log("Install location resolved from existing default path: path=" +
                        folder.string());
      return info(folder, "default_existing_path", app_id, nullptr);
    }
  }
  append_update_log(
      "Install location resolution failed: no trusted registry entry or existing default install "
      "directory found.");
  // Reached when neither a registry entry nor the default folder qualifies; the message is text
  // shown to the user.
  throw UpdateError("Neizdevās noteikt Tarvelo instalācijas mapi. Atjauninājums netika palaists.");
}

Json resolve_installation_info() {
  return resolve_installation_info(iter_uninstall_registry_entries());
}

// The six settings folders that hold data; an install folder inside any of them is refused.
std::vector<fs::path> protected_runtime_dirs() {
  const core::Settings& s = core::settings();
  return {s.data_dir, s.config_dir, s.exports_dir, s.media_dir, s.backups_dir, s.logs_dir};
}

fs::path validate_install_dir_safety(const fs::path& folder) {
  // Every check runs on resolve_path's result, and that resolved path is what the function
  // returns.
  const fs::path dir = resolve_path(folder);
  const core::Settings& s = core::settings();
  auto refuse = [&](const std::string& label) {
    throw UpdateError("Unsafe install dir: " + label + ".");
  };
  if (is_inside(dir, s.runtime_base_dir)) refuse("runtime data root");
  if (is_inside(dir, get_updates_dir())) refuse("update staging directory");
  // When no downloads folder is set, the updates folder stands in for it.
  const fs::path downloads =
      s.update_downloads_dir.empty() ? get_updates_dir() : s.update_downloads_dir;
  if (is_inside(dir, downloads)) refuse("update downloads directory");
  // Installed, the project folder is the installation itself; only a run
  // from the source tree has a project folder to protect.
  if (!core::is_packaged_build() && is_inside(dir, s.project_root))
    refuse("source project directory");
  for (const fs::path& data : protected_runtime_dirs())
    if (is_inside(dir, data)) refuse("runtime data directory " + data.filename().string());
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  // The temp directory itself is refused whenever it can be determined; if looking it up fails,
  // this check is skipped.
  if (!ec && dir == resolve_path(temp)) refuse("temp directory");
  if (is_smoke_path(dir.string())) refuse("smoke test directory");
  // Logged only once every check has passed; any refusal throws before this line.
  append_update_log("Install directory safety check passed: install_dir=" + dir.string());
  return dir;
}

fs::path validate_application_executable(const fs::path& install_dir) {
  const fs::path dir = validate_install_dir_safety(install_dir);
  const fs::path exe = dir / APPLICATION_EXECUTABLE_NAME;
  const std::string text = exe.string();
  // The four-character length keeps the NUL, which would otherwise end the literal. Any of NUL,
  // CR, LF or a quote, or a "://", refuses the path.
  if (text.find_first_of(std::string("\0\r\n\"", 4)) != std::string::npos ||
      text.find("://") != std::string::npos)
    throw UpdateError("Atjauninātās aplikācijas izpildfaila ceļš nav drošs.");
  // The file name is compared in ASCII lower case.
  if (lower(exe.filename().string()) != lower(APPLICATION_EXECUTABLE_NAME))
    throw UpdateError("Atjauninātās aplikācijas izpildfaila nosaukums nav drošs.");
  // The executable's resolved parent folder must be the checked folder itself.
  if (resolve_path(exe.parent_path()) != dir)
    throw UpdateError("Atjauninātās aplikācijas izpildfailam jāatrodas instalācijas mapē.");
  // The runtime data root is checked again, this time for the executable path.
  if (is_inside(exe, core::settings().runtime_base_dir))
    throw UpdateError("Atjauninātās aplikācijas izpildfails nedrīkst atrasties runtime datu mapē.");
  return exe;
}

}  // namespace tarvelo::updater
