// The installation folder: matching uninstall entries, the default folder,
// the folder safety check, the executable check and the process ids the
// helper waits for.
#include "updater/install_location.h"

#include <unistd.h>

#include "core/settings.h"
#include "updater/installation.h"
#include "updater/update_error.h"
#include "updater_fixture.h"

namespace tarvelo::updater {
namespace {
using namespace tarvelo::testing;

// The helpers build the two inputs that resolve_installation_info takes: candidate folders under
// appdata_ and uninstall entries that point at them.
class InstallLocationTest : public UpdaterTest {
 protected:
  // A folder that looks like an installation of the application.
  std::filesystem::path installation(const std::string& name) {
    // Writing the executable into the folder is what makes it count as an installation. A folder
    // without it is skipped with reason=application-executable-missing.
    std::filesystem::path dir = appdata_ / name;
    write_text(dir / "Tarvelo.exe", "app");
    return dir;
  }
  // Every entry sits under the per-user uninstall key. Only the key name and the value map differ
  // from entry to entry.
  UninstallEntry entry(const std::string& key, std::map<std::string, std::string> values) {
    return {"HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", key,
            std::move(values)};
  }
};

// Two entries name valid folders. The test expects the one keyed by the configured installer app
// id plus "_is1" to win even though it comes last. Its value names are matched in any letter case
// ("displayname", "INSTALLLOCATION"). The entry named "Other" has a foreign DisplayName, so its
// folder is not taken.
TEST_F(InstallLocationTest, EntriesOfTheApplicationInOrder) {
  const auto first = installation("first");
  const auto by_id = installation("by-id");
  const std::string app_id = updater_config().installer_app_id;
  std::vector<UninstallEntry> entries = {
      entry("Other", {{"DisplayName", "Something else"}, {"InstallLocation", first.string()}}),
      entry("Tarvelo_is1", {{"DisplayName", "Tarvelo"}, {"InstallLocation", first.string()}}),
      entry(app_id + "_is1", {{"displayname", "Tarvelō"}, {"INSTALLLOCATION", by_id.string()}}),
  };
  // Besides the folder, the result records where it came from (source) and which key and display
  // name supplied it.
  Json info = resolve_installation_info(entries);
  EXPECT_EQ(info["install_dir"], by_id.string());
  EXPECT_EQ(info["source"], "registry");
  EXPECT_EQ(info["registry_key_name"], app_id + "_is1");
  EXPECT_EQ(info["display_name"], "Tarvelō");
  EXPECT_THAT(update_log(), HasSubstr("Install location resolved from registry: app_id=" + app_id));
}

// The smoke folder in InstallLocation is never created, so the folder comes from the DisplayIcon
// path instead. That path loses its quotes and the ",0" icon index, and its parent folder is used.
TEST_F(InstallLocationTest, CandidateFoldersFromIconAndUninstaller) {
  const auto icon = installation("icon");
  const auto uninstaller = installation("uninstaller");
  const std::string smoke = (appdata_ / "tarvelo-smoke-install").string();
  Json from_icon = resolve_installation_info(
      {entry("Tarvelo", {{"InstallLocation", smoke},
                         {"DisplayIcon", "\"" + icon.string() + "/Tarvelo.exe\",0"}})});
  EXPECT_EQ(from_icon["install_dir"], icon.string());
  // This entry has only an UninstallString, so the folder is the parent of the quoted uninstaller
  // path, and the /SILENT argument is ignored.
  Json from_uninstaller = resolve_installation_info({entry(
      "Tarvelo", {{"UninstallString", "\"" + uninstaller.string() + "/unins000.exe\" /SILENT"}})});
  EXPECT_EQ(from_uninstaller["install_dir"], uninstaller.string());
  // %NAME% references are expanded.
  core::Environment env = {{"INSTALL_ROOT", appdata_.string()}};
  // The names are looked up in the map passed as the second argument. %INSTALL_ROOT%/icon
  // therefore becomes the "icon" folder made at the top of this test.
  Json expanded = resolve_installation_info(
      {entry("Tarvelo", {{"InstallLocation", "%INSTALL_ROOT%/icon"}})}, &env);
  EXPECT_EQ(expanded["install_dir"], icon.string());
}

// The "empty" folder exists but lacks the executable, and "gone" never exists. Each skipped entry
// is logged with its own reason before the default folder is tried.
TEST_F(InstallLocationTest, EntriesWithoutTheApplicationAreSkipped) {
  std::filesystem::create_directories(appdata_ / "empty");
  Json info = resolve_installation_info(
      {entry("Tarvelo", {{"InstallLocation", (appdata_ / "empty").string()}}),
       entry("Tarvelo2", {{"InstallLocation", (appdata_ / "gone").string()}})});
  // The default folder under LOCALAPPDATA follows.
  EXPECT_EQ(info["install_dir"], install_dir_.string());
  // "default_existing_path" depends on install_dir_ existing. The folder is deleted further down
  // to show the opposite case.
  EXPECT_EQ(info["source"], "default_existing_path");
  EXPECT_EQ(info["display_name"], "Tarvelo");
  const std::string log = update_log();
  EXPECT_THAT(log, HasSubstr("reason=application-executable-missing"));
  EXPECT_THAT(log, HasSubstr("reason=path-does-not-exist"));
  EXPECT_THAT(log, HasSubstr("Install location resolved from existing default path: path=" +
                             install_dir_.string()));

  // With the default folder gone as well, no candidate is left. A call with no arguments is then
  // expected to throw the user-facing refusal text.
  std::filesystem::remove_all(install_dir_);
  EXPECT_EQ(refusal([] { resolve_installation_info(); }),
            "Neizdevās noteikt Tarvelo instalācijas mapi. Atjauninājums netika palaists.");
}

// Each case is refused with a message naming the rule it broke. A folder below home_ (updates/x)
// gets the same runtime-data-root message as home_ itself.
TEST_F(InstallLocationTest, FolderSafety) {
  const core::Settings& s = core::settings();
  struct Case {
    std::filesystem::path folder;
    const char* message;
  } cases[] = {
      {home_, "Unsafe install dir: runtime data root."},
      {home_ / "updates" / "x", "Unsafe install dir: runtime data root."},
      {s.project_root / "build", "Unsafe install dir: source project directory."},
      {std::filesystem::temp_directory_path(), "Unsafe install dir: temp directory."},
      {appdata_ / "Tarvelo_Installer_Smoke" / "app", "Unsafe install dir: smoke test directory."},
  };
  // refusal() yields the thrown message, or "passed" when nothing throws. The streamed folder
  // names the failing case.
  for (const Case& c : cases)
    EXPECT_EQ(refusal([&] { validate_install_dir_safety(c.folder); }), c.message) << c.folder;
  // A folder that merely holds the data home is allowed.
  EXPECT_EQ(refusal([&] { validate_install_dir_safety(install_dir_); }), "passed");
  // On success the executable check returns the executable's full path inside the folder. A double
  // quote in the folder name is refused.
  EXPECT_EQ(validate_application_executable(install_dir_), install_dir_ / "Tarvelo.exe");
  EXPECT_EQ(refusal([&] { validate_application_executable(appdata_ / "a\"b"); }),
            "Atjauninātās aplikācijas izpildfaila ceļš nav drošs.");
}

// The expected list always starts with this process's id. TARVELO_LAUNCHER_PID adds a second id
// only when it is a number other than our own. Unset, "12x" and our own id all give {self}, while
// "4242" gives {self, 4242}.
TEST_F(InstallLocationTest, WaitPids) {
  const long self = ::getpid();
  struct Case {
    std::optional<std::string> launcher;
    std::vector<long> pids;
  } cases[] = {{std::nullopt, {self}},
               {"12x", {self}},
               {std::to_string(self), {self}},
               {"4242", {self, 4242}}};
  for (const Case& c : cases) {
    set("TARVELO_LAUNCHER_PID", c.launcher);
    // value_or labels the unset case in the failure output.
    EXPECT_EQ(collect_update_wait_pids(), c.pids) << c.launcher.value_or("(none)");
  }
}

}  // namespace
}  // namespace tarvelo::updater
