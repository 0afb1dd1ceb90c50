// The update helper (the POSIX sh form) run with a fake installer: it waits
// for the given processes and for those of the installation folder, runs the
// installer with its switches, relaunches the application and records each
// outcome in the result file, the status record and its exit code.
#include "updater/helper_files.h"

#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "platform/child_process.h"
#include "run_process.h"
#include "updater/helper_scripts.h"
#include "updater_fixture.h"

namespace tarvelo::updater {
namespace {
using namespace tarvelo::testing;
namespace fs = std::filesystem;

// Starts argv directly as a child process, with every other ProcessSpec field left at its default.
platform::ChildProcess start_program(std::vector<std::string> argv) {
  platform::ProcessSpec spec;
  spec.argv = std::move(argv);
  return platform::ChildProcess::start(spec);
}

class HelperTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    installer_ = updates_dir() / "Tarvelo-Setup-1.1.0.exe";
    write_text(installer_, fake_installer_text());
    // The installer needs the execute bit so the helper can run it.
    fs::permissions(installer_, fs::perms::owner_all);
  }
  void TearDown() override {
    // The relaunched stand-in application, when one runs.
    std::string pid = support::trim(read_file(root_ / "app.pid"));
    if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
    UpdaterTest::TearDown();
  }

  // Runs the helper to its end with `env` for the fake installer.
  int run_helper(const std::vector<long>& pids,
                 std::map<std::string, std::optional<std::string>> env = {}) {
    // The fixed operation id names the result file read after the run and appears in the log lines
    // the tests look for.
    const std::string id = "0123456789abcdef0123456789abcdef";
    fs::path script = write_update_helper_script();
    fs::path config = write_update_helper_config(installer_, install_dir_, pids, id, "1.1.0");
    // These entries replace any of the same name from the caller; they tell the fakes where to
    // record arguments and the pid, and how many seconds the application runs.
    env["FAKE_INSTALLER_RECORD"] = (root_ / "installer-args.txt").string();
    env["FAKE_APP_PID_FILE"] = (root_ / "app.pid").string();
    env["FAKE_APP_SECONDS"] = "5";
    ProcessResult result =
        run_process({"/bin/sh", script.string(), "-ConfigPath", config.string()}, env);
    output_ = result.output;
    // Without a result file result_ is an empty Json, so the checks still run and fail on their
    // values.
    result_ = read_json_if_exists(helper_result_path(id)).value_or(Json());
    return result.status;
  }
  Json status() { return read("update_status.json"); }

  fs::path installer_;
  std::string output_;
  Json result_;
};

TEST_F(HelperTest, WaitsInstallsAndRelaunches) {
  // A process of the application, stopped once the helper waits for it.
  platform::ChildProcess server = start_program({"/bin/sleep", "300"});
  const std::string waiting =
      "Waiting for application process to stop: pid=" + std::to_string(server.pid());
  // The process is stopped only after the helper logs that it waits for that pid, so the helper
  // sees a running process end; after 30 seconds it is stopped anyway.
  std::thread stopper([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (update_log().find(waiting) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.stop(std::chrono::milliseconds(500));
  });
  // The list also holds 0 and -5, which no running process has.
  const int code = run_helper({server.pid(), 0, -5});
  stopper.join();
  EXPECT_EQ(code, 0) << output_;
  // A process that already left is simply gone, not an error on the console.
  EXPECT_THAT(output_, Not(HasSubstr("cannot open")));
  EXPECT_EQ(result_["relaunch_status"], "relaunch_started");
  EXPECT_EQ(result_["installer_exit_code"], 0);
  EXPECT_EQ(result_["relaunch_attempted"], true);
  EXPECT_TRUE(result_["relaunch_pid"].is_number());
  EXPECT_TRUE(result_["error"].is_null());
  // Collects the keys in the order the Json iterates them, which must match this exact list.
  std::vector<std::string> keys;
  for (auto it = result_.begin(); it != result_.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"operation_id", "from_version", "target_version",
                                            "installer_path", "install_dir", "installer_exit_code",
                                            "installer_finished_at", "relaunch_attempted",
                                            "relaunch_executable", "relaunch_pid",
                                            "relaunch_status", "error", "completed_at"}));
  Json last = status();
  EXPECT_EQ(last["status"], "relaunch_started");
  EXPECT_EQ(last["message"], "The updated application was relaunched.");
  EXPECT_EQ(last["package_path"], installer_.string());

  // The fake installer writes one argument per line; only the prefix of the /LOG path is fixed, so
  // the match stops there.
  const std::string args = read_file(root_ / "installer-args.txt");
  EXPECT_THAT(
      args, HasSubstr("/SILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/CLOSEAPPLICATIONS\n"
                      "/FORCECLOSEAPPLICATIONS\n/DIR=" +
                      install_dir_.string() + "\n/LOG=" + updates_dir().string() + "/inno_setup_"));
  const std::string log = update_log();
  const std::string pid = std::to_string(server.pid());
  // Each line must appear somewhere in the update log; their order is not checked.
  for (const std::string& line : std::vector<std::string>{
           "Update helper started: operation_id=0123456789abcdef0123456789abcdef pid=",
           "Waiting for application process to stop: pid=" + pid + " name=sleep",
           "Application process stopped: pid=" + pid, "wait-pids process snapshot: pid=" + pid,
           "before-installer process snapshot: none",
           "Installer start command: installer=" + installer_.string() +
               " args=/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS "
               "/FORCECLOSEAPPLICATIONS /DIR=\"" +
               install_dir_.string() + "\" /LOG=\"",
           std::string("Installer exit code: 0"),
           std::string("Application relaunch result: success operation_id=")})
    EXPECT_THAT(log, HasSubstr(line));
  // Helper lines carry the local time with seven fraction digits and end in CR LF.
  EXPECT_THAT(log, ::testing::ContainsRegex(
                       "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\\.[0-9]{7}[+-][0-9]{2}:[0-9]{2} "
                       "Update helper started"));
  EXPECT_THAT(log, HasSubstr("Installer exit code: 0\r\n"));
}

// Each case sets one fake behaviour and checks the exit code with the relaunch status and error in
// the result file and status record: 31 for a failed installer, 44 for an application that exits
// right after relaunch.
TEST_F(HelperTest, OutcomesAndTheirExitCodes) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    int code;
    const char* relaunch_status;
    const char* error;
  } cases[] = {
      {"installer fails",
       {{"FAKE_INSTALLER_EXIT", "2"}},
       31,
       "installer_failed",
       "Installer exited with code 2."},
      {"application ends at once",
       {{"FAKE_APP_MODE", "exit"}},
       44,
       "relaunch_failed",
       "Application exited immediately after relaunch."},
  };
  for (const Case& c : cases) {
    fs::remove(install_dir_ / "Tarvelo.exe");
    EXPECT_EQ(run_helper({}, c.env), c.code) << c.name << output_;
    EXPECT_EQ(result_["relaunch_status"], c.relaunch_status) << c.name;
    EXPECT_EQ(result_["error"], c.error) << c.name;
    Json last = status();
    EXPECT_EQ(last["status"], "failed");
    EXPECT_EQ(last["message"], "The update failed.");
    EXPECT_EQ(last["error"], c.error);
  }
  // The first case's exit code 2 is logged in the installer result line.
  EXPECT_THAT(update_log(), HasSubstr("Installer result: failed operation_id=0123456789abcdef"
                                      "0123456789abcdef exit_code=2"));
  EXPECT_FALSE(fs::exists(root_ / "app.pid"));  // nothing relaunched after a failed install

  // With the installer renamed away the helper stops with code 10 and the missing-file error.
  fs::rename(installer_, installer_.string() + ".away");
  EXPECT_EQ(run_helper({}), 10);
  EXPECT_EQ(result_["error"], "Installer file is missing.");
  EXPECT_THAT(update_log(),
              HasSubstr("Installer start/status result: failed operation_id=0123456789abcdef"
                        "0123456789abcdef detail=Installer file is missing."));
}

TEST_F(HelperTest, TimesOutWhileAProcessStillRuns) {
  // A one-second limit means the still-running sleep process ends the wait with code 20, and the
  // installer never runs, as the absent installer-args.txt shows.
  UpdaterConfig config = updater_config();
  config.helper.timeout_seconds = 1;
  set_updater_config_for_tests(config);
  platform::ChildProcess server = start_program({"/bin/sleep", "30"});
  EXPECT_EQ(run_helper({server.pid()}), 20);
  EXPECT_EQ(result_["error"], "Timed out waiting for the application process to stop.");
  EXPECT_THAT(update_log(),
              HasSubstr("Process shutdown result: timeout pid=" + std::to_string(server.pid())));
  EXPECT_FALSE(fs::exists(root_ / "installer-args.txt"));
  server.stop(std::chrono::milliseconds(100));

  // A program running from the installation folder blocks the installer; one
  // from a folder whose name merely begins the same does not.
  const fs::path sibling = install_dir_.string() + "2";
  fs::create_directories(sibling);
  // Copies of sleep give each folder a running executable of its own.
  fs::copy_file("/bin/sleep", sibling / "sleep");
  fs::copy_file("/bin/sleep", install_dir_ / "sleep");
  platform::ChildProcess outside = start_program({(sibling / "sleep").string(), "30"});
  platform::ChildProcess inside = start_program({(install_dir_ / "sleep").string(), "30"});
  EXPECT_EQ(run_helper({}), 20);
  EXPECT_EQ(result_["error"], "Timed out waiting for install directory processes to stop.");
  const std::string log = update_log();
  EXPECT_THAT(log, HasSubstr("waiting-install-dir-locks process snapshot: pid=" +
                             std::to_string(inside.pid())));
  // No snapshot line names the sibling's process, so its path was not taken as inside the
  // installation folder.
  EXPECT_THAT(log, Not(HasSubstr("process snapshot: pid=" + std::to_string(outside.pid()))));
  inside.stop(std::chrono::milliseconds(100));
  fs::remove(install_dir_ / "sleep");
  // With the inside process stopped and its copy removed, the helper succeeds although the
  // sibling's process still runs.
  EXPECT_EQ(run_helper({}), 0) << output_;
  outside.stop(std::chrono::milliseconds(100));
}

TEST_F(HelperTest, TheScriptIsWrittenOnlyWhenItDiffers) {
  fs::path script = write_update_helper_script();
  EXPECT_EQ(read_file(script), posix_helper_script_text());
  auto written = fs::last_write_time(script);
  // Writing again leaves the file time unchanged when the content already matches, and replaces
  // altered content with the expected text.
  write_update_helper_script();
  EXPECT_EQ(fs::last_write_time(script), written);
  write_text(script, "tampered");
  write_update_helper_script();
  EXPECT_EQ(read_file(script), posix_helper_script_text());
  // The Windows form is only checked for its parameter block.
  EXPECT_THAT(std::string(windows_helper_script_text()), HasSubstr("param("));

  // A config path that does not exist ends the script with status 1, and its output names the
  // path.
  ProcessResult missing = run_process({"/bin/sh", script.string(), "-ConfigPath", "/nonexistent"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.output, HasSubstr("Update helper config file is missing: /nonexistent"));
}

}  // namespace
}  // namespace tarvelo::updater
