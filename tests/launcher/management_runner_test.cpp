// The management-command runner: the packaged environment, the safe output
// streams, refused commands and unexpected failures.
#include "launcher/management_runner.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "launcher/launcher_fixture.h"
#include "launcher/safe_management_stdio.h"

namespace tarvelo::launcher {
namespace {

using namespace fixture;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test runs with its own data home and gets the process environment back.
class ManagementRunnerTest : public ::testing::Test {
 protected:
  // The whole process environment is saved first, because a run sets variables in this very
  // process (checked with getenv below) and TearDown must put them back.
  void SetUp() override {
    saved_env = core::process_environment();
    home = fresh_test_home();
    setenv("TARVELO_DATA_HOME", (home / "data").c_str(), 1);
    log = home / "data" / "logs" / "launcher.log";
    marker = home / "build_channel.json";
  }
  // clearenv before re-setting also removes variables a run added, not just ones it changed.
  void TearDown() override {
    clearenv();
    for (const auto& [name, value] : saved_env) setenv(name.c_str(), value.c_str(), 1);
  }
  void write_marker(const std::string& channel) {
    std::ofstream(marker) << "{\"build_channel\": \"" << channel << "\"}";
  }
  // The first field is true here and false in the source-run tests; console_less true sends the
  // command's output to the launcher log.
  ManagementRunOptions packaged() { return {true, marker, /*console_less=*/true}; }

  core::Environment saved_env;
  fs::path home, log, marker;
};

// A command that writes through every kind of output a command may use.
int noisy_command(const std::vector<std::string>& args) {
  std::cout << "cout line" << std::endl;
  std::printf("printf line\n");
  std::cerr << "cerr line" << std::endl;
  return args.size() == 2 ? std::stoi(args[1]) : 0;
}

// The inode identifies the file a descriptor refers to, so equal values before and after a run
// show standard output was put back.
ino_t inode_of(int fd) {
  struct stat info {};
  fstat(fd, &info);
  return info.st_ino;
}

TEST_F(ManagementRunnerTest, AConsoleLessRunWritesItsOutputToTheLauncherLogAndKeepsItsStatus) {
  ino_t stdout_before = inode_of(STDOUT_FILENO);
  EXPECT_EQ(run_management_command({"demo", "5"}, noisy_command, packaged()), 5);
  EXPECT_EQ(inode_of(STDOUT_FILENO), stdout_before);  // put back afterwards

  std::vector<std::string> lines = log_messages(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Redirecting packaged management command stdio.");
  EXPECT_THAT(lines, Contains("cout line"));
  EXPECT_THAT(lines, Contains("printf line"));
  EXPECT_THAT(lines, Contains("cerr line"));
  // The command saw the launcher's environment.
  EXPECT_STREQ(getenv("TARVELO_DESKTOP_RUNTIME"), "1");
  EXPECT_STREQ(getenv("WEB_SETTINGS_MODULE"), "invoice_system.settings");
}

// A thrown exception becomes status 1; the console-less run logs the type and message, while a run
// with a console shows the message only.
TEST_F(ManagementRunnerTest, AnUnexpectedFailureIsTracedInTheLauncherLogWithStatusOne) {
  auto failing = [](const std::vector<std::string>&) -> int {
    throw std::runtime_error("database is on fire");
  };
  EXPECT_EQ(run_management_command({"demo"}, failing, packaged()), 1);
  std::vector<std::string> lines = log_messages(log);
  EXPECT_THAT(lines, Contains("Management command failed; see traceback below."));
  EXPECT_THAT(lines, Contains("std::runtime_error: database is on fire"));

  // The terminal gets the message without the type, which tells a user nothing.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_management_command({"demo"}, failing, {true, marker, /*console_less=*/false}), 1);
  const std::string terminal = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(terminal, HasSubstr("database is on fire"));
  EXPECT_THAT(terminal, Not(HasSubstr("std::runtime_error")));
}

// With a commercial marker the dev-only command is refused with status 2 and never called; with a
// dev marker the same call runs it and returns its status.
TEST_F(ManagementRunnerTest, TheCommercialApplicationRefusesTheDevOnlyCommand) {
  bool ran = false;
  auto command = [&ran](const std::vector<std::string>&) {
    ran = true;
    return 0;
  };
  write_marker("commercial");
  EXPECT_EQ(run_management_command({"generate_template_previews"}, command, packaged()), 2);
  EXPECT_FALSE(ran);
  EXPECT_THAT(read_file(log), HasSubstr("generate_template_previews is a DEV-only command and is "
                                        "not available in the commercial application."));
  write_marker("dev");
  EXPECT_EQ(run_management_command({"generate_template_previews"}, command, packaged()), 0);
  EXPECT_TRUE(ran);
}

TEST_F(ManagementRunnerTest, TheEnvironmentOfAPackagedRunFollowsTheMarker) {
  write_marker("dev");
  core::Environment current = {{"TARVELO_DATA_HOME", (home / "data").string()},
                               {"TARVELO_LAUNCHER_PID", "4242"},
                               {"WEB_DEBUG", "False"}};
  // The launcher's process id passed in is kept, and the dev marker turns WEB_DEBUG to True and
  // sets APP_BUILD_CHANNEL.
  core::Environment env = build_management_environment(current, packaged());
  EXPECT_EQ(env["TARVELO_LAUNCHER_PID"], "4242");  // still the launcher's
  EXPECT_EQ(env["WEB_DEBUG"], "True");
  EXPECT_EQ(env["APP_BUILD_CHANNEL"], "dev");
}

TEST_F(ManagementRunnerTest, ASourceRunLeavesUsableStreamsAndTheEnvironmentAlone) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Flushing before each dup2 keeps earlier buffered output out of the pipe and the command's
  // output out of the real standard output.
  std::fflush(stdout);
  int saved_stdout = dup(STDOUT_FILENO);
  dup2(pipe_fds[1], STDOUT_FILENO);
  close(pipe_fds[1]);

  int status = run_management_command({"demo"}, noisy_command, {false, marker});
  std::fflush(stdout);
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  // Non-blocking read returns at once even if the command wrote nothing, so the test fails instead
  // of hanging.
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  char buffer[256] = {0};
  ssize_t got = read(pipe_fds[0], buffer, sizeof buffer - 1);
  close(pipe_fds[0]);

  EXPECT_EQ(status, 0);
  EXPECT_GT(got, 0);
  EXPECT_THAT(std::string(buffer), HasSubstr("cout line"));
  // A source run with usable streams creates no launcher log and adds no launcher variables to the
  // environment.
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(getenv("TARVELO_DESKTOP_RUNTIME"), nullptr);
}

TEST_F(ManagementRunnerTest, ASourceRunRedirectsAStreamWhoseReaderHasGone) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // With the read end closed the pipe has no reader, which the runner must detect before the
  // command writes.
  close(pipe_fds[0]);  // nobody reads: writing would fail (or kill the process)
  std::fflush(stdout);
  int saved_stdout = dup(STDOUT_FILENO);
  dup2(pipe_fds[1], STDOUT_FILENO);
  close(pipe_fds[1]);
  EXPECT_FALSE(stream_is_usable_for_management_command(STDOUT_FILENO));

  int status = run_management_command({"demo", "7"}, noisy_command, {false, marker});
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);

  // Only standard output is redirected to the log, and the command's status 7 still comes back.
  EXPECT_EQ(status, 7);
  EXPECT_THAT(log_messages(log), Contains("cout line"));
  EXPECT_THAT(log_messages(log), Not(Contains("cerr line")));  // standard error stayed usable
}

}  // namespace
}  // namespace tarvelo::launcher
