// The settings record: the whole configuration of the server or of a management
// command, read once when the process starts and only read afterwards.
//
// load_settings() follows the start-up order: application and project folders,
// the optional `.env`, the run mode values and the build channel, the path
// settings with their folders and metadata files, logging, the database set-up,
// the derived flags, the signing secret, the allowed hosts, and the start-time
// refusals (ConfigurationError). install_settings() makes a record the process's
// own; settings() may then be read from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/data_home.h"

namespace tarvelo::core {

// The VIES VAT-number check's service description on the European Commission's host.
inline constexpr const char* DEFAULT_VIES_WSDL_URL =
    "https://ec.europa.eu/taxation_customs/vies/checkVatService.wsdl";

struct Settings {
  std::string app_name;
  std::string app_version;
  std::string app_env;
  std::string app_mode;
  std::string app_build;
  std::string app_build_channel;
  bool enable_debug_tools = false;
  bool desktop_runtime_mode = false;

  bool local_desktop_env = false;
  bool debug = false;
  bool commercial_localhost_only_runtime = false;
  bool commercial_secret_key_runtime = false;
  std::string secret_key;
  std::string admin_access_code;
  bool local_desktop_static_serve = false;
  std::vector<std::string> allowed_hosts;
  bool enable_external_xml_validation = false;
  bool e_invoice_include_endpoint_id = true;
  // VIES_WSDL_URL; its host is the only one the VAT-number check calls.
  std::string vies_wsdl_url = DEFAULT_VIES_WSDL_URL;
  long long log_max_bytes = 5242880;
  long long log_backup_count = 5;
  std::string log_level;
  std::string log_audit_level;
  std::string log_error_level;
  // The launcher's secret of this run: the server proves it knows it (never
  // sends it). TARVELO_SERVER_TOKEN, or with TARVELO_SERVER_TOKEN_STDIN set the
  // first line of standard input (the launcher's way).
  std::string server_token;
  // The e-invoice rule files: UBL_INVOICE_XSD_PATH, UBL_CREDIT_NOTE_XSD_PATH,
  // EN16931_SCHEMATRON_XSLT_PATH, PEPPOL_BIS_RULESET_PATH, each the
  // variable's value or, when that is unset or empty, its default place under
  // the application folder's `validation`. A missing file is no start error.
  std::filesystem::path ubl_invoice_xsd_path;
  std::filesystem::path ubl_credit_note_xsd_path;
  std::filesystem::path en16931_schematron_xslt_path;
  std::filesystem::path peppol_bis_ruleset_path;

  // Paths.
  std::filesystem::path base_dir;  // the application folder
  std::filesystem::path project_root;
  std::filesystem::path runtime_base_dir;
  std::filesystem::path data_dir;
  std::filesystem::path exports_dir;
  std::filesystem::path pdf_export_dir;
  std::filesystem::path xml_export_dir;
  std::filesystem::path media_dir;  // also the media root served under /media/
  std::filesystem::path company_logos_dir;
  std::filesystem::path backups_dir;
  std::filesystem::path logs_dir;
  std::filesystem::path config_dir;
  std::filesystem::path update_staging_dir;
  std::filesystem::path update_downloads_dir;
  std::filesystem::path profiles_root_dir;
  std::filesystem::path profile_root_dir;
  std::filesystem::path profile_data_dir;
  std::filesystem::path profile_documents_dir;
  std::filesystem::path profile_media_dir;
  std::filesystem::path profile_company_logos_dir;
  std::filesystem::path profile_config_dir;
  std::filesystem::path profile_backups_dir;
  std::filesystem::path app_config_dir;
  std::filesystem::path static_dir;  // the project folder's static files
  std::filesystem::path background_dir;
  std::filesystem::path fonts_dir;
  std::filesystem::path releases_dir;
  std::filesystem::path static_root;  // the static collection folder

  std::filesystem::path database_path() const { return data_dir / "db.sqlite3"; }
};

// Run mode values that make a local desktop environment.
bool is_local_desktop_env(const std::string& app_env, const std::string& app_mode,
                          const std::string& app_build, const std::string& app_version);

// Allowed hosts: exactly 127.0.0.1 and localhost when `commercial_localhost_only`.
std::vector<std::string> resolve_runtime_allowed_hosts(const std::vector<std::string>& configured,
                                                       bool commercial_localhost_only);

// Reads the whole configuration (loading `.env` into the process environment and
// creating folders on the way). Throws ConfigurationError for a setting that stops
// the start.
Settings load_settings();

// Makes `settings` the process's own.
void install_settings(Settings settings);

// The installed settings; throws std::logic_error when none are installed.
const Settings& settings();
bool has_settings();

// The application's identity, the base of the page context.
struct AppMeta {
  std::string app_name;
  std::string app_version;
  std::string app_mode;
  std::string app_build;
  std::string app_build_channel;
  std::string app_env;
  bool enable_debug_tools = false;
};
AppMeta app_meta();

}  // namespace tarvelo::core
