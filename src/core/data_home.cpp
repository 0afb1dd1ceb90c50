// The data home and its folder map.
#include "core/data_home.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "support/json_file.h"
#include "support/private_folders.h"
#include "support/text.h"

extern char** environ;

namespace tarvelo::core {
namespace fs = std::filesystem;

// Each "NAME=value" is split at its first '=', so a value may itself contain '='. Entries without
// '=' are skipped. For a repeated name, emplace keeps the first.
Environment process_environment() {
  Environment env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

// When a map is given, only the map is consulted, never the process environment. A variable set to
// an empty value yields "" rather than nullopt.
std::optional<std::string> env_value(const Environment* env, const std::string& name) {
  if (env) {
    auto it = env->find(name);
    if (it == env->end()) return std::nullopt;
    return it->second;
  }
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// Uses HOME when it is set and non-empty, then the password entry of the current user, and finally
// "/".
static std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// Only "~" and "~/..." are expanded, so "~/docs" becomes "<home>/docs". A form such as "~other/x"
// is returned unchanged.
fs::path expand_user(const std::string& path) {
  if (path == "~") return home_folder();
  if (path.rfind("~/", 0) == 0) return fs::path(home_folder()) / path.substr(2);
  return path;
}

bool is_desktop_runtime_enabled(const Environment* env) {
  auto value = env_value(env, "TARVELO_DESKTOP_RUNTIME");
  if (!value) return false;
  // The value is trimmed and lower-cased, so " TRUE " enables the desktop runtime while "0", "" or
  // "no" do not.
  std::string v = support::to_lower_ascii(support::trim(*value));
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

// A non-empty appdata argument wins over LOCALAPPDATA. If LOCALAPPDATA is also unset or empty and
// HOME is /home/u, the result is /home/u/AppData/Local/Tarvelo.
fs::path get_appdata_base_path(const std::string& appdata, const Environment* env) {
  std::string folder = appdata;
  if (folder.empty()) folder = env_value(env, "LOCALAPPDATA").value_or("");
  fs::path base =
      folder.empty() ? fs::path(home_folder()) / "AppData" / "Local" : expand_user(folder);
  return base / std::string(APPDATA_DIR_NAME);
}

// An empty TARVELO_DATA_HOME counts as unset. Both branches make the path absolute and normalised,
// so a relative value resolves against the current working folder.
fs::path get_runtime_base_path(const Environment* env) {
  auto home = env_value(env, "TARVELO_DATA_HOME");
  if (home && !home->empty()) return fs::absolute(expand_user(*home)).lexically_normal();
  return fs::absolute(get_appdata_base_path({}, env)).lexically_normal();
}

fs::path get_window_state_dir(const Environment* env) {
  return get_runtime_base_path(env) / "window";
}

// Each key maps to base/relative, and "base" maps to base itself. profile_vat_evidence and
// profile_exports are the same folder, and profile_backups sits under backups/default, outside the
// profile folder.
RuntimeDirectories::RuntimeDirectories(const fs::path& base) {
  const fs::path profile = fs::path("profiles") / "default";
  const fs::path documents = profile / "documents";
  const std::pair<const char*, fs::path> map[] = {
      {"base", {}},
      {"data", "data"},
      {"exports", "exports"},
      {"pdf", fs::path("exports") / "pdf"},
      {"xml", fs::path("exports") / "xml"},
      {"logs", "logs"},
      {"media", "media"},
      {"company_logos", fs::path("media") / "company_logos"},
      {"config", "config"},
      {"backups", "backups"},
      {"profiles_root", "profiles"},
      {"profile_root", profile},
      {"profile_data", profile / "data"},
      {"profile_exports", profile / "exports"},
      {"profile_documents", documents},
      {"profile_invoice_pdf", documents / "invoices" / "pdf"},
      {"profile_invoice_xml", documents / "invoices" / "xml"},
      {"profile_proforma_pdf", documents / "proformas" / "pdf"},
      {"profile_credit_invoice_pdf", documents / "credit_invoices" / "pdf"},
      {"profile_delivery_note_pdf", documents / "delivery_notes" / "pdf"},
      {"profile_vat_evidence", profile / "exports"},
      {"profile_vat_evidence_clients", documents / "vat_evidence" / "clients"},
      {"profile_vat_evidence_invoices", documents / "vat_evidence" / "invoices"},
      {"profile_vat_evidence_proformas", documents / "vat_evidence" / "proformas"},
      {"profile_vat_evidence_delivery_notes", documents / "vat_evidence" / "delivery_notes"},
      {"profile_client_attachments", documents / "client_attachments"},
      {"profile_media", profile / "media"},
      {"profile_company_logos", profile / "media" / "company_logos"},
      {"profile_config", profile / "config"},
      {"profile_backups", fs::path("backups") / "default"},
      {"app_config", "app_config"},
  };
  for (const auto& [key, relative] : map) {
    // An empty relative path is not appended, because appending one would add a trailing separator
    // to base.
    entries_.emplace_back(key, relative.empty() ? base : base / relative);
  }
}

// A linear search over the fixed entries that returns the first key that matches.
const fs::path& RuntimeDirectories::at(std::string_view key) const {
  for (const auto& [name, path] : entries_) {
    if (name == key) return path;
  }
  throw std::out_of_range("Unknown runtime directory key: " + std::string(key));
}

const std::vector<std::string>& legacy_profile_document_directory_keys() {
  static const std::vector<std::string> keys = {
      "profile_documents",
      "profile_invoice_pdf",
      "profile_invoice_xml",
      "profile_proforma_pdf",
      "profile_credit_invoice_pdf",
      "profile_delivery_note_pdf",
      "profile_vat_evidence_clients",
      "profile_vat_evidence_invoices",
      "profile_vat_evidence_proformas",
      "profile_vat_evidence_delivery_notes",
      "profile_client_attachments",
  };
  return keys;
}

// An explicit base bypasses the environment entirely.
RuntimeDirectories get_runtime_directories(const std::optional<fs::path>& base,
                                           const Environment* env) {
  return RuntimeDirectories(base ? *base : get_runtime_base_path(env));
}

// symlink_status makes even a dangling link count as present, so such a link is never written
// through.
static void write_if_missing(const fs::path& file, const nlohmann::ordered_json& content) {
  if (fs::exists(fs::symlink_status(file))) return;
  support::write_json_file(file, content);
}

// Each of the five files is written independently; one that already exists does not stop the
// others from being written.
void ensure_runtime_metadata_files(const fs::path& base) {
  using nlohmann::ordered_json;
  ordered_json profile = ordered_json::object();
  profile["profile_id"] = "default";
  profile["schema_version"] = 1;
  profile["storage_mode"] = "single_profile";
  write_if_missing(base / "profiles" / "default" / "profile.json", profile);

  ordered_json entry = ordered_json::object();
  entry["profile_id"] = "default";
  entry["path"] = "profiles/default";
  ordered_json index = ordered_json::object();
  index["current_profile_id"] = "default";
  index["profiles"] = ordered_json::array({entry});
  write_if_missing(base / "app_config" / "profiles_index.json", index);

  write_if_missing(base / "app_config" / "global_settings.json", ordered_json::object());
  const fs::path profile_config = base / "profiles" / "default" / "config";
  write_if_missing(profile_config / "profile_settings.json", ordered_json::object());
  write_if_missing(profile_config / "export_settings.json", ordered_json::object());
}

RuntimeDirectories ensure_runtime_directories(const std::optional<fs::path>& base,
                                              const Environment* env) {
  RuntimeDirectories dirs = get_runtime_directories(base, env);
  const auto& legacy = legacy_profile_document_directory_keys();
  for (const auto& [key, path] : dirs.entries()) {
    // The legacy keys include profile_documents, so none of the documents subtree is created.
    // profile_exports is not legacy and is still created.
    if (std::find(legacy.begin(), legacy.end(), key) != legacy.end()) continue;
    support::create_private_directories(path);
  }
  // This runs after the loop because the metadata writes need profile_root, app_config and
  // profile_config to exist first.
  ensure_runtime_metadata_files(dirs.at("base"));
  return dirs;
}

// The data home is resolved from the given map, not from the process environment. The two keys are
// set only after creation succeeds, so a filesystem error leaves `env` unchanged. The stored value
// is absolute, so later reads resolve the same folder.
fs::path configure_desktop_runtime_environment(Environment& env) {
  fs::path home = get_runtime_base_path(&env);
  ensure_runtime_directories(home, &env);
  env["TARVELO_DESKTOP_RUNTIME"] = "1";
  env["TARVELO_DATA_HOME"] = home.string();
  return home;
}

}  // namespace tarvelo::core
