// The whole road of an update from a `file:` manifest: prepare, the
// installation start in a process that then ends (as the server does when
// the window closes), the detached helper waiting for the given processes,
// the fake installer, the relaunch, and the verdict of the next status read.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/child_process.h"
#include "updater/installation.h"
#include "updater/prepare.h"
#include "updater/update_status.h"
#include "updater_fixture.h"

namespace tarvelo::updater {
namespace {
using namespace tarvelo::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class UpdaterEndToEnd : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    const std::string installer = fake_installer_text();
    Json manifest = manifest_for("1.1.0", "", installer);
    manifest_ = publish(manifest, installer);
    manifest["package_url"] =
        "file://" + (manifest_.parent_path() / "Tarvelo-Setup-1.1.0.exe").string();
    write_text(manifest_, support::dump_json(manifest));
    set("FAKE_INSTALLER_RECORD", (root_ / "installer-args.txt").string());
    set("FAKE_APP_PID_FILE", (root_ / "app.pid").string());
    set("FAKE_APP_SECONDS", "5");
  }
  void TearDown() override {
    stop_application();
    UpdaterTest::TearDown();
  }
  void stop_application() {
    std::string pid = support::trim(read_file(root_ / "app.pid"));
    if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
    fs::remove(root_ / "app.pid");
  }

  // Starts the installation in a child process that ends right after the
  // hand-over; the launcher stand-in stops once the helper waits for it.
  // Returns the helper's result.
  Json hand_over() {
    platform::ProcessSpec spec;
    spec.argv = {"/bin/sleep", "30"};
    platform::ChildProcess launcher = platform::ChildProcess::start(spec);
    set("TARVELO_LAUNCHER_PID", std::to_string(launcher.pid()));
    pid_t server = fork();
    if (server == 0) {
      int code = 2;
      try {
        code = start_update_installation()["status"] == "pending_post_check" ? 0 : 1;
      } catch (...) {
      }
      _exit(code);
    }
    int raw = 0;
    waitpid(server, &raw, 0);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << update_log();
    const Json pending = read("pending_update.json");
    EXPECT_EQ(pending["wait_pids"], Json::array({server, launcher.pid()}));
    EXPECT_EQ(pending["process_note"], PROCESS_NOTE);

    const std::string waiting =
        "Waiting for application process to stop: pid=" + std::to_string(launcher.pid());
    const fs::path result = pending.value("helper_result_path", "");
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool stopped = false;
    while (Clock::now() < deadline && !fs::exists(result)) {
      if (!stopped && update_log().find(waiting) != std::string::npos) {
        launcher.stop(std::chrono::milliseconds(500));
        stopped = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(stopped);
    return read_json_if_exists(result).value_or(Json());
  }

  fs::path manifest_;
};

TEST_F(UpdaterEndToEnd, InstallRelaunchAndTheVerdictOfTheNextRun) {
  ASSERT_EQ(prepare_update("file://" + manifest_.string())["status"], "prepared");
  Json result = hand_over();
  EXPECT_EQ(result["relaunch_status"], "relaunch_started") << update_log();
  EXPECT_THAT(read_file(root_ / "installer-args.txt"),
              ::testing::StartsWith("/SILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/CLOSEAPPLICATIONS\n"
                                    "/FORCECLOSEAPPLICATIONS\n/DIR=" +
                                    install_dir_.string() + "\n/LOG=" + updates_dir().string() +
                                    "/inno_setup_"));
  EXPECT_TRUE(fs::exists(install_dir_ / "Tarvelo.exe"));
  EXPECT_THAT(update_log(), HasSubstr("Application process stopped: pid="));

  // The next run is the new version.
  set("TARVELO_APP_VERSION_OVERRIDE", "1.1.0");
  Json verdict = *get_update_status();
  EXPECT_EQ(verdict["status"], "post_update_checked");
  EXPECT_EQ(verdict["message"],
            "Uzstādītā versija atbilst manifestam, un aplikācija ir palaista no jauna.");
  // Had the installer left the old version in place, the verdict says so.
  set("TARVELO_APP_VERSION_OVERRIDE", std::nullopt);
  save_update_status("checked", Json{{"message", "later check"}});
  EXPECT_EQ((*get_update_status())["message"],
            "Uzstādītā versija 1.0.0 neatbilst sagaidītajai versijai 1.1.0.");
}

TEST_F(UpdaterEndToEnd, AFailedInstallerAndAnApplicationThatEndsAtOnce) {
  ASSERT_EQ(prepare_update("file://" + manifest_.string())["status"], "prepared");
  struct Case {
    const char* variable;
    const char* value;
    const char* relaunch_status;
    const char* message;
  } cases[] = {
      {"FAKE_INSTALLER_EXIT", "2", "installer_failed", "Installer exited with code 2."},
      {"FAKE_APP_MODE", "exit", "relaunch_failed",
       "Application exited immediately after relaunch."},
  };
  for (const Case& c : cases) {
    set(c.variable, c.value);
    fs::remove(install_dir_ / "Tarvelo.exe");
    Json result = hand_over();
    set(c.variable, std::nullopt);
    EXPECT_EQ(result["relaunch_status"], c.relaunch_status);
    Json verdict = *get_update_status();
    EXPECT_EQ(verdict["status"], "failed") << c.variable;
    EXPECT_EQ(verdict["message"], c.message) << c.variable;
  }
  EXPECT_FALSE(fs::exists(root_ / "app.pid"));
}

}  // namespace
}  // namespace tarvelo::updater
