// Reading the settings record once at start.
#include "core/settings.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/app_paths.h"
#include "core/build_channel.h"
#include "core/database_setup.h"
#include "core/env.h"
#include "core/logger.h"
#include "core/secret_key.h"
#include "core/version.h"
#include "support/private_folders.h"
#include "support/text.h"

namespace tarvelo::core {
namespace fs = std::filesystem;

namespace {

// Exact match after trimming and lower-casing, so " Demo " matches "demo" but "demo2" matches
// nothing.
bool one_of(const std::string& value, std::initializer_list<const char*> names) {
  std::string v = support::to_lower_ascii(support::trim(value));
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return v == n; });
}

// The launcher hands its server child this run's secret on standard input,
// out of the environment that the user's other processes can read. Read once
// per process: the first line.
std::string launcher_secret_from_standard_input() {
  // The function-local static is initialised once, in a thread-safe way. Later calls return the
  // same line without reading standard input again. An input already at end of file gives an empty
  // secret.
  static const std::string secret = [] {
    std::string line;
    std::getline(std::cin, line);
    return support::trim(line);
  }();
  return secret;
}

// Needs desktop_runtime_mode set first, because it picks the base. For example, with desktop mode
// off and project folder /p, data_dir becomes /p/data and the update folders go under /p/releases.
// With desktop mode on, everything goes under the runtime home.
void fill_paths(Settings& s) {
  s.base_dir = application_dir();
  s.project_root = project_dir();
  const fs::path home = get_runtime_base_path();
  const fs::path& project = s.project_root;
  const fs::path base = s.desktop_runtime_mode ? home : project;
  s.runtime_base_dir = base;
  s.data_dir = base / "data";
  s.exports_dir = base / "exports";
  s.pdf_export_dir = s.exports_dir / "pdf";
  s.xml_export_dir = s.exports_dir / "xml";
  s.media_dir = base / "media";
  s.company_logos_dir = s.media_dir / "company_logos";
  s.backups_dir = base / "backups";
  s.logs_dir = base / "logs";
  s.config_dir = base / "config";
  if (s.desktop_runtime_mode) {
    s.update_staging_dir = home / "updates";
    // In desktop mode staging and downloads share one folder.
    s.update_downloads_dir = home / "updates";
  } else {
    s.update_staging_dir = project / "releases" / "staged";
    s.update_downloads_dir = project / "releases" / "downloads";
  }
  // The profile folders come from RuntimeDirectories over the same base, so they follow the
  // desktop/project choice made above.
  RuntimeDirectories dirs(base);
  s.profiles_root_dir = dirs.at("profiles_root");
  s.profile_root_dir = dirs.at("profile_root");
  s.profile_data_dir = dirs.at("profile_data");
  s.profile_documents_dir = dirs.at("profile_documents");
  s.profile_media_dir = dirs.at("profile_media");
  s.profile_company_logos_dir = dirs.at("profile_company_logos");
  s.profile_config_dir = dirs.at("profile_config");
  s.profile_backups_dir = dirs.at("profile_backups");
  s.app_config_dir = dirs.at("app_config");
  s.static_dir = project / "static";
  s.background_dir = s.static_dir / "img" / "backgrounds";
  // fonts_dir and static_root hang off the application folder (base_dir), while static_dir and
  // releases_dir hang off the project folder.
  s.fonts_dir = s.base_dir / "static" / "fonts";
  s.releases_dir = project / "releases";
  s.static_root = s.base_dir / "staticfiles";
}

// Runs after fill_paths, because every path it creates comes from there.
void create_start_folders(const Settings& s) {
  for (const fs::path* dir : {&s.data_dir, &s.exports_dir, &s.pdf_export_dir, &s.xml_export_dir,
                              &s.media_dir, &s.company_logos_dir, &s.backups_dir, &s.logs_dir,
                              &s.update_downloads_dir, &s.update_staging_dir}) {
    support::create_private_directories(*dir);
  }
  // These two belong to the application folder, not the data home.
  fs::create_directories(s.background_dir);
  fs::create_directories(s.fonts_dir);
  // Keys in this list are skipped in the loop below: "base" is the base itself, "config" is
  // handled separately, and the others are created just above. Legacy document keys are skipped
  // too, so they are not created here.
  static const char* base_level[] = {"base", "data",  "exports",       "pdf",    "xml",
                                     "logs", "media", "company_logos", "config", "backups"};
  const auto& legacy = legacy_profile_document_directory_keys();
  RuntimeDirectories dirs(s.runtime_base_dir);
  for (const auto& [key, path] : dirs.entries()) {
    bool skip =
        std::find(std::begin(base_level), std::end(base_level), key) != std::end(base_level) ||
        std::find(legacy.begin(), legacy.end(), key) != legacy.end();
    if (!skip) support::create_private_directories(path);
  }
  // Outside desktop mode the config folder is not made here. write_stored_secret_key creates it
  // when a secret file is first written.
  if (s.desktop_runtime_mode) support::create_private_directories(s.config_dir);
  // Comes last, once the folders under the runtime base exist.
  ensure_runtime_metadata_files(s.runtime_base_dir);
}

// Skipped entirely in debug or a local desktop environment. Otherwise the checks run in order
// (secret, access code, allowed hosts) and the first failure throws. The placeholder tests are
// exact, case-sensitive matches plus the "replace-" prefix.
void refuse_unsafe_start(const Settings& s) {
  if (s.debug || s.local_desktop_env) return;
  const std::string& key = s.secret_key;
  if (key.empty() || key == "change-me" || key == "change-me-before-distribution" ||
      key == "replace-with-generated-secret" || key.rfind("replace-", 0) == 0) {
    throw ConfigurationError(
        "WEB_SECRET_KEY must be set to a generated secret when WEB_DEBUG=False.");
  }
  const std::string& code = s.admin_access_code;
  if (code.empty() || code == "change-me" || code == "replace-with-strong-random-code" ||
      code.rfind("replace-", 0) == 0) {
    throw ConfigurationError("ADMIN_ACCESS_CODE must be changed when WEB_DEBUG=False.");
  }
  if (s.allowed_hosts.empty()) {
    throw ConfigurationError("WEB_ALLOWED_HOSTS must be set when WEB_DEBUG=False.");
  }
}

// Guards both installed and retired.
std::mutex settings_mutex;
std::shared_ptr<const Settings> installed;
// Records replaced by a later install stay alive: readers may still hold references.
std::vector<std::shared_ptr<const Settings>> retired;

}  // namespace

// Any one of the four values is enough. The version is tested by suffix: "1.2-Desktop-Preview" is
// lower-cased and matches.
bool is_local_desktop_env(const std::string& app_env, const std::string& app_mode,
                          const std::string& app_build, const std::string& app_version) {
  return one_of(app_env, {"dev", "demo", "desktop", "local_mvp", "development", "local_desktop",
                          "desktop_preview", "local-mvp", "desktop-preview"}) ||
         one_of(app_mode, {"demo", "local", "local_mvp", "desktop_preview", "local-mvp",
                           "desktop-preview"}) ||
         one_of(app_build, {"desktop-mvp", "desktop-preview"}) ||
         support::ends_with(support::to_lower_ascii(support::trim(app_version)), "desktop-preview");
}

std::vector<std::string> resolve_runtime_allowed_hosts(const std::vector<std::string>& configured,
                                                       bool commercial_localhost_only) {
  // The configured list is ignored completely in this mode, even when it is empty.
  if (commercial_localhost_only) return {"127.0.0.1", "localhost"};
  return configured;
}

Settings load_settings() {
  Settings s;
  // Folders first: `.env` lives in the project folder.
  load_dotenv(project_dir() / ".env");

  s.app_name = APP_NAME;
  s.app_version = APP_VERSION;
  s.app_mode = env("APP_MODE", "LOCAL");
  s.app_build = env("APP_BUILD", "desktop-mvp");
  s.app_build_channel = get_build_channel();
  s.app_env = env("APP_ENV", "local_desktop");
  s.enable_debug_tools = env_bool("ENABLE_DEBUG_TOOLS", false);
  // Must be set before fill_paths, which chooses the base folder from it.
  s.desktop_runtime_mode = is_desktop_runtime_enabled();

  fill_paths(s);
  create_start_folders(s);

  // Computed before WEB_DEBUG is read, because it is the default for WEB_DEBUG.
  s.local_desktop_env = is_local_desktop_env(s.app_env, s.app_mode, s.app_build, s.app_version);
  s.debug = env_bool("WEB_DEBUG", s.local_desktop_env);

  // Logging comes before the database set-up so that its warning is not lost.
  s.log_max_bytes = env_int("LOG_MAX_BYTES", 5242880);
  s.log_backup_count = env_int("LOG_BACKUP_COUNT", 5);
  // The LOG_LEVEL default depends on debug, so this has to follow the WEB_DEBUG read.
  s.log_level = support::to_upper_ascii(env("LOG_LEVEL", s.debug ? "DEBUG" : "WARNING"));
  s.log_audit_level = support::to_upper_ascii(env("LOG_AUDIT_LEVEL", "INFO"));
  s.log_error_level = support::to_upper_ascii(env("LOG_ERROR_LEVEL", "WARNING"));
  configure_logging({s.logs_dir, s.log_max_bytes, s.log_backup_count, s.log_level,
                     s.log_audit_level, s.log_error_level});

  // Uses data_dir, so it needs fill_paths and the folders created above.
  configure_sqlite_database(s.database_path());

  // All three conditions must hold. A commercial channel that was not set explicitly does not
  // restrict the hosts.
  s.commercial_localhost_only_runtime = s.local_desktop_env &&
                                        s.app_build_channel == COMMERCIAL_CHANNEL &&
                                        has_explicit_build_channel();
  s.commercial_secret_key_runtime =
      is_commercial_secret_key_runtime(nullptr, read_packaged_build_channel());
  // The secret file lives in config_dir, which fill_paths has already set.
  s.secret_key = resolve_secret_key(env_value(nullptr, "WEB_SECRET_KEY"),
                                    s.commercial_secret_key_runtime, s.config_dir);
  // In commercial mode resolve_secret_key returns only safe values, so the warning would never
  // fire there.
  if (!s.commercial_secret_key_runtime && !is_safe_secret_key(s.secret_key)) {
    log_warning(
        "WEB_SECRET_KEY is short or a placeholder; use a generated secret of at least 50 "
        "characters.");
  }
  s.admin_access_code = env("ADMIN_ACCESS_CODE", "");
  s.local_desktop_static_serve =
      env_bool("LOCAL_DESKTOP_STATIC_SERVE", s.local_desktop_env || s.debug);
  // WEB_ALLOWED_HOSTS defaults to the two loopback names. In commercial localhost-only mode they
  // are forced regardless of the variable.
  s.allowed_hosts =
      resolve_runtime_allowed_hosts(env_list("WEB_ALLOWED_HOSTS", {"127.0.0.1", "localhost"}),
                                    s.commercial_localhost_only_runtime);

  // Must follow the secret, access code and allowed hosts, which are the only fields it checks.
  // Nothing below affects whether the start is refused.
  refuse_unsafe_start(s);

  s.enable_external_xml_validation = env_bool("ENABLE_EXTERNAL_XML_VALIDATION", false);
  s.e_invoice_include_endpoint_id = env_bool("E_INVOICE_INCLUDE_ENDPOINT_ID", true);
  s.vies_wsdl_url = support::trim(env("VIES_WSDL_URL", DEFAULT_VIES_WSDL_URL));
  // A value of only spaces trims to empty and falls back to the default, so the field is never
  // empty.
  if (s.vies_wsdl_url.empty()) s.vies_wsdl_url = DEFAULT_VIES_WSDL_URL;
  // Standard input is read only when the flag is set, so a server started without it never blocks
  // on input.
  s.server_token = env_bool("TARVELO_SERVER_TOKEN_STDIN", false)
                       ? launcher_secret_from_standard_input()
                       : env("TARVELO_SERVER_TOKEN", "");
  // An unset or blank variable gives base_dir/validation/<relative>. For example, with
  // UBL_INVOICE_XSD_PATH unset the invoice schema is expected at
  // base_dir/validation/xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd. Any other value is taken as given.
  const auto rule_file = [&](const char* name, const char* relative) {
    std::string value = support::trim(env(name, ""));
    return value.empty() ? s.base_dir / "validation" / relative : fs::path(value);
  };
  s.ubl_invoice_xsd_path =
      rule_file("UBL_INVOICE_XSD_PATH", "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd");
  s.ubl_credit_note_xsd_path =
      rule_file("UBL_CREDIT_NOTE_XSD_PATH", "xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd");
  s.en16931_schematron_xslt_path = rule_file("EN16931_SCHEMATRON_XSLT_PATH",
                                             "schematron/en16931/xslt/EN16931-UBL-validation.xslt");
  s.peppol_bis_ruleset_path =
      rule_file("PEPPOL_BIS_RULESET_PATH",
                "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch");
  // Created with default permissions, not through create_private_directories.
  fs::create_directories(s.static_root);
  return s;
}

void install_settings(Settings settings) {
  std::lock_guard lock(settings_mutex);
  // The replaced record moves to retired and is never freed, so references returned earlier by
  // settings() stay valid. Each install adds one record.
  if (installed) retired.push_back(installed);
  installed = std::make_shared<const Settings>(std::move(settings));
}

bool has_settings() {
  std::lock_guard lock(settings_mutex);
  return installed != nullptr;
}

// The lock covers only the pointer read. The returned reference stays usable after the lock is
// released, because install_settings keeps every replaced record alive in retired.
const Settings& settings() {
  std::lock_guard lock(settings_mutex);
  if (!installed) throw std::logic_error("Settings are not loaded.");
  return *installed;
}

// Copies the fields, so the result does not depend on the record staying installed.
AppMeta app_meta() {
  const Settings& s = settings();
  return {s.app_name,          s.app_version, s.app_mode,          s.app_build,
          s.app_build_channel, s.app_env,     s.enable_debug_tools};
}

}  // namespace tarvelo::core
