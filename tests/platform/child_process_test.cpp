// Child processes: start with folder, environment and appended output (spawned,
// or forked for children that end with their parent); wait with a limit; stop
// the whole process group, politely and then by force.
#include "platform/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_dirs.h"

namespace tarvelo::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using tarvelo::testing::read_file;

// Gone or a zombie waiting for a parent that is not this test.
bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits for a process to go, a generous 30 s at most: the sleeps these tests
// start run far longer, so one still there then was not ended.
bool gone_in_time(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (process_alive(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  return !process_alive(pid);
}

ProcessSpec shell(const std::string& script, const fs::path& output = {}) {
  ProcessSpec spec;
  spec.argv = {"/bin/sh", "-c", script};
  spec.environment = {{"PATH", "/usr/bin:/bin"}};
  spec.output_file = output;
  return spec;
}

// Both ways of starting a child: spawned, and forked to end with its parent.
class ChildStart : public ::testing::TestWithParam<bool> {
 protected:
  ProcessSpec shell(const std::string& script, const fs::path& output = {}) {
    ProcessSpec spec = tarvelo::platform::shell(script, output);
    spec.end_with_parent = GetParam();
    return spec;
  }
};
INSTANTIATE_TEST_SUITE_P(Ways, ChildStart, ::testing::Values(false, true), [](const auto& info) {
  return info.param ? "EndsWithParent" : "Spawned";
});

TEST_P(ChildStart, RunsInItsFolderWithItsEnvironmentAndAppendsItsOutput) {
  fs::path home = tarvelo::testing::fresh_test_dir("platform");
  fs::path work = home / "work";
  fs::create_directories(work);
  fs::path log = home / "child.log";
  std::ofstream(log) << "earlier line\n";

  ProcessSpec spec =
      shell("echo \"$GREETING\"; pwd; echo to-stderr >&2; env | grep -c HOME; exit 3", log);
  spec.working_dir = work;
  spec.environment["GREETING"] = "labdien";
  ChildProcess child = ChildProcess::start(spec);

  EXPECT_EQ(child.wait_for(60s), 3);
  EXPECT_EQ(read_file(log),
            "earlier line\nlabdien\n" + fs::canonical(work).string() + "\nto-stderr\n0\n");
}

TEST_P(ChildStart, ReadsWhatItIsGivenOnItsStandardInputThenItsEnd) {
  fs::path home = tarvelo::testing::fresh_test_dir("platform");
  ProcessSpec spec = shell("cat; echo end", home / "child.log");
  spec.standard_input = "secret-1\n";
  EXPECT_EQ(ChildProcess::start(spec).wait_for(60s), 0);
  spec.standard_input.clear();  // /dev/null
  EXPECT_EQ(ChildProcess::start(spec).wait_for(60s), 0);
  EXPECT_EQ(read_file(home / "child.log"), "secret-1\nend\nend\n");
}

TEST_P(ChildStart, MissingProgramIsAProcessError) {
  ProcessSpec spec;
  spec.end_with_parent = GetParam();
  spec.argv = {"/nonexistent/tarvelo-child"};
  EXPECT_THROW(ChildProcess::start(spec), ProcessError);
  spec.argv = {"/bin/true"};
  spec.working_dir = "/nonexistent/folder";
  EXPECT_THROW(ChildProcess::start(spec), ProcessError);
}

TEST(ChildProcess, WaitForGivesUpAtTheLimitAndStopEndsItPolitely) {
  ChildProcess child = ChildProcess::start(shell("exec sleep 300"));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(child.wait_for(100ms), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  EXPECT_EQ(child.stop(30s), 128 + SIGTERM);
  EXPECT_EQ(child.poll(), 128 + SIGTERM);  // the status stays known
}

TEST(ChildProcess, StopForcesAGroupThatIgnoresThePoliteRequest) {
  fs::path home = tarvelo::testing::fresh_test_dir("platform");
  fs::path pid_file = home / "grandchild.pid";
  fs::path term_file = home / "term";
  // The shell notes SIGTERM and goes on; the child it starts ignores it.
  ChildProcess child =
      ChildProcess::start(shell("trap 'echo term >> \"" + term_file.string() +
                                "\"' TERM; (trap '' TERM; exec sleep 300) & echo $! > '" +
                                pid_file.string() + "'; while :; do sleep 1; done"));
  while (read_file(pid_file).empty()) std::this_thread::sleep_for(5ms);
  pid_t grandchild = std::stoi(read_file(pid_file));
  std::this_thread::sleep_for(50ms);  // let the trap be in place

  // The polite request came first and was not obeyed; the kill ended it. Its
  // grace leaves the shell ample time to note the request however busy the
  // machine is.
  EXPECT_EQ(child.stop(2s), 128 + SIGKILL);
  EXPECT_EQ(read_file(term_file), "term\n");
  EXPECT_TRUE(gone_in_time(grandchild));
}

TEST_P(ChildStart, StopEndsEverythingTheChildStarted) {
  fs::path home = tarvelo::testing::fresh_test_dir("platform");
  fs::path pid_file = home / "grandchild.pid";
  ChildProcess child =
      ChildProcess::start(shell("sleep 300 & echo $! > '" + pid_file.string() + "'; wait"));
  while (read_file(pid_file).empty()) std::this_thread::sleep_for(5ms);
  pid_t grandchild = std::stoi(read_file(pid_file));

  EXPECT_TRUE(child.stop(5s).has_value());
  EXPECT_TRUE(gone_in_time(grandchild));
}

TEST(ChildProcess, DestroyingARunningChildKillsIt) {
  pid_t pid;
  {
    ChildProcess child = ChildProcess::start(shell("exec sleep 30"));
    pid = child.pid();
  }
  EXPECT_FALSE(process_alive(pid));
}

TEST(ChildProcess, AChildThatEndsWithItsParentGetsSigtermWhenTheParentIsKilled) {
  // The orphan comes to this process, which can then read how it ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  pid_t parent = fork();
  if (parent == 0) {
    ProcessSpec spec = shell("exec sleep 300");
    spec.end_with_parent = true;
    ChildProcess child = ChildProcess::start(spec);
    pid_t pid = child.pid();
    if (write(channel[1], &pid, sizeof pid) != sizeof pid) _exit(1);
    pause();
    _exit(0);
  }
  pid_t child = -1;
  ASSERT_EQ(read(channel[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(channel[0]);
  close(channel[1]);
  kill(parent, SIGKILL);
  waitpid(parent, nullptr, 0);

  // Its signal says what ended it; the minute only guards against a child
  // that was never told (its sleep would run five).
  int raw = 0;
  pid_t reaped = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (reaped == 0 && std::chrono::steady_clock::now() < deadline) {
    reaped = waitpid(child, &raw, WNOHANG);
    if (reaped == 0) std::this_thread::sleep_for(10ms);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_EQ(reaped, child) << "the child outlived its parent";
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << raw;
}

}  // namespace
}  // namespace tarvelo::platform
