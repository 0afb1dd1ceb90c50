/*
 * Checks how load_settings builds Settings from environment variables under a fresh data home with
 * the desktop runtime flag on: its defaults, the trimming of overrides, the build channel's effect
 * on hosts and secrets, and the start-time refusals. The fixture clears every variable the checks
 * depend on before each test and restores the earlier environment after it. refusal() turns a
 * ConfigurationError into its message and a successful load into an empty string, so a test can
 * step through the refusals one by one.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "core/env.h"
#include "core/secret_key.h"
#include "scoped_env.h"
#include "support/logging.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;

// Sets variables for one test and restores the previous values afterwards.
class SettingsTest : public ::testing::Test {
 protected:
  // Each test gets its own data home, and each listed variable is cleared, so a value in the shell
  // that runs the tests cannot change the defaults checked below.
  void SetUp() override {
    home_ = testing::fresh_test_dir("settings");
    set("TARVELO_DATA_HOME", home_.string());
    set("TARVELO_DESKTOP_RUNTIME", "1");
    for (const char* name :
         {"APP_ENV", "APP_MODE", "APP_BUILD", "APP_BUILD_CHANNEL", "WEB_DEBUG", "WEB_SECRET_KEY",
          "ADMIN_ACCESS_CODE", "WEB_ALLOWED_HOSTS", "LOG_LEVEL", "LOCAL_DESKTOP_STATIC_SERVE",
          "VIES_WSDL_URL", "UBL_INVOICE_XSD_PATH", "UBL_CREDIT_NOTE_XSD_PATH",
          "EN16931_SCHEMATRON_XSLT_PATH", "PEPPOL_BIS_RULESET_PATH"}) {
      set(name, std::nullopt);
    }
  }
  // Restores every variable changed through set() and resets logging, so one test's LOG_LEVEL does
  // not carry into the next.
  void TearDown() override {
    environment_.restore();
    support::reset_logging();
  }
  void set(const std::string& name, std::optional<std::string> value) {
    environment_.set(name, value);
  }
  // Only ConfigurationError is caught; any other exception escapes and fails the test.
  std::string refusal() {
    try {
      load_settings();
      return "";
    } catch (const ConfigurationError& e) {
      return e.what();
    }
  }
  fs::path home_;
  testing::ScopedEnvironment environment_;
};

// With nothing but the desktop flag set, debugging is on and the hosts are the two local names.
TEST_F(SettingsTest, DesktopDefaults) {
  Settings s = load_settings();
  EXPECT_TRUE(s.local_desktop_env);
  EXPECT_TRUE(s.debug);
  EXPECT_EQ(s.log_level, "DEBUG");
  EXPECT_EQ(s.app_build_channel, "commercial");
  EXPECT_FALSE(s.commercial_localhost_only_runtime);  // no explicit channel
  EXPECT_EQ(s.data_dir, home_ / "data");
  EXPECT_EQ(s.update_staging_dir, home_ / "updates");
  EXPECT_EQ(s.allowed_hosts, (std::vector<std::string>{"127.0.0.1", "localhost"}));
  // A secret is produced even though WEB_SECRET_KEY is cleared, and its length is always 67
  // characters.
  EXPECT_EQ(s.secret_key.size(), 67u);
  EXPECT_TRUE(fs::is_directory(home_ / "profiles/default/media/company_logos"));
  // Loading creates the logo folder of the default profile but not its documents folder.
  EXPECT_FALSE(fs::exists(home_ / "profiles/default/documents"));
}

// The value is trimmed of surrounding spaces, and an empty value falls back to
// DEFAULT_VIES_WSDL_URL.
TEST_F(SettingsTest, ViesDescriptionAddressComesFromTheEnvironment) {
  EXPECT_EQ(load_settings().vies_wsdl_url,
            "https://ec.europa.eu/taxation_customs/vies/checkVatService.wsdl");
  set("VIES_WSDL_URL", " http://127.0.0.1:8799/taxation_customs/vies/checkVatService.wsdl ");
  EXPECT_EQ(load_settings().vies_wsdl_url,
            "http://127.0.0.1:8799/taxation_customs/vies/checkVatService.wsdl");
  set("VIES_WSDL_URL", "");
  EXPECT_EQ(load_settings().vies_wsdl_url, DEFAULT_VIES_WSDL_URL);
}

// By default each rule file path lies under base_dir/validation.
TEST_F(SettingsTest, RuleFilesDefaultUnderTheApplicationFolderAndComeFromTheEnvironment) {
  Settings s = load_settings();
  const fs::path rules = s.base_dir / "validation";
  EXPECT_EQ(s.ubl_invoice_xsd_path, rules / "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd");
  EXPECT_EQ(s.ubl_credit_note_xsd_path, rules / "xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd");
  EXPECT_EQ(s.en16931_schematron_xslt_path,
            rules / "schematron/en16931/xslt/EN16931-UBL-validation.xslt");
  EXPECT_EQ(s.peppol_bis_ruleset_path,
            rules / "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch");

  set("UBL_INVOICE_XSD_PATH", " /rules/invoice.xsd ");
  set("UBL_CREDIT_NOTE_XSD_PATH", "/rules/credit.xsd");
  set("EN16931_SCHEMATRON_XSLT_PATH", "/rules/en.xslt");
  set("PEPPOL_BIS_RULESET_PATH", "");  // empty keeps the default
  // Overrides lose their surrounding spaces, as " /rules/invoice.xsd " shows.
  s = load_settings();
  EXPECT_EQ(s.ubl_invoice_xsd_path, "/rules/invoice.xsd");
  EXPECT_EQ(s.ubl_credit_note_xsd_path, "/rules/credit.xsd");
  EXPECT_EQ(s.en16931_schematron_xslt_path, "/rules/en.xslt");
  EXPECT_EQ(s.peppol_bis_ruleset_path,
            rules / "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch");
}

// An explicit "commercial" channel ignores WEB_ALLOWED_HOSTS; an unknown channel such as "testers"
// is reported as "dev", and the hosts then come from the variable.
TEST_F(SettingsTest, ExplicitCommercialChannelKeepsHostsLocal) {
  set("WEB_ALLOWED_HOSTS", "example.com");
  set("APP_BUILD_CHANNEL", "commercial");
  Settings s = load_settings();
  EXPECT_TRUE(s.commercial_localhost_only_runtime);
  EXPECT_EQ(s.allowed_hosts, (std::vector<std::string>{"127.0.0.1", "localhost"}));
  set("APP_BUILD_CHANNEL", "testers");
  s = load_settings();
  EXPECT_EQ(s.app_build_channel, "dev");
  EXPECT_EQ(s.allowed_hosts, std::vector<std::string>{"example.com"});
}

// A 49-character secret under an explicit commercial channel is swapped for the key stored in
// config/secret.key.
TEST_F(SettingsTest, CommercialRunReplacesAShortSecret) {
  set("APP_BUILD_CHANNEL", "commercial");
  set("WEB_SECRET_KEY", std::string(49, 'x'));
  Settings s = load_settings();
  EXPECT_TRUE(s.commercial_secret_key_runtime);
  EXPECT_EQ(s.secret_key, read_stored_secret_key(home_ / "config/secret.key"));
  set("APP_BUILD_CHANNEL", "beta");  // the server's channel is commercial, the secret's is not
  s = load_settings();
  EXPECT_EQ(s.app_build_channel, "commercial");
  EXPECT_FALSE(s.commercial_secret_key_runtime);
  EXPECT_EQ(s.secret_key, std::string(49, 'x'));
}

// Outside the desktop runtime and without debugging, the checks run in a fixed order, so each
// value that is fixed exposes the next refusal: placeholder secret, unset or placeholder admin
// code, empty host list.
TEST_F(SettingsTest, StartTimeRefusalsOutsideDesktopAndDebug) {
  set("APP_ENV", "production");
  set("APP_MODE", "server");
  set("APP_BUILD", "release");
  set("WEB_SECRET_KEY", "change-me");
  EXPECT_EQ(refusal(), "WEB_SECRET_KEY must be set to a generated secret when WEB_DEBUG=False.");
  set("WEB_SECRET_KEY", std::string(60, 's'));
  EXPECT_EQ(refusal(), "ADMIN_ACCESS_CODE must be changed when WEB_DEBUG=False.");
  set("ADMIN_ACCESS_CODE", "replace-me");
  EXPECT_EQ(refusal(), "ADMIN_ACCESS_CODE must be changed when WEB_DEBUG=False.");
  set("ADMIN_ACCESS_CODE", "a-real-code");
  set("WEB_ALLOWED_HOSTS", " , ");
  // A list of only blanks and commas counts as empty.
  EXPECT_EQ(refusal(), "WEB_ALLOWED_HOSTS must be set when WEB_DEBUG=False.");
  set("WEB_ALLOWED_HOSTS", "invoices.example");
  EXPECT_EQ(refusal(), "");
  set("WEB_SECRET_KEY", "change-me");
  set("WEB_DEBUG", "true");  // debugging lifts the refusals
  EXPECT_EQ(refusal(), "");
}

// An unknown level is refused even on the desktop runtime.
TEST_F(SettingsTest, UnknownLogLevelStopsTheStart) {
  set("LOG_LEVEL", "verbose");
  EXPECT_EQ(refusal(), "LOG_LEVEL must be one of DEBUG, INFO, WARNING, ERROR, CRITICAL.");
}

}  // namespace
}  // namespace tarvelo::core
