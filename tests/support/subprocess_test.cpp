#include "support/subprocess.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tarvelo::support {
namespace {

CapturedRunSpec spec(std::vector<std::string> argv, std::string input = {}) {
  CapturedRunSpec out;
  out.argv = std::move(argv);
  out.input = std::move(input);
  return out;
}

TEST(SubprocessTest, InputReachesTheChildAndBothStreamsComeBack) {
  // More than a pipe buffer each way, so writing and reading must interleave.
  std::string input(1 << 20, 'x');
  CapturedRun run = run_captured(spec({"sh", "-c", "cat; echo done >&2; exit 3"}, input));
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.output, input);
  EXPECT_EQ(run.errors, "done\n");
}

TEST(SubprocessTest, ArgumentsAreNotInterpretedByAShell) {
  CapturedRun run = run_captured(spec({"printf", "%s|", "$(id)", "a b", "*"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "$(id)|a b|*|");
}

TEST(SubprocessTest, ChildThatStopsReadingEarlyDoesNotHurtTheCaller) {
  CapturedRun run =
      run_captured(spec({"sh", "-c", "head -c 10 >/dev/null"}, std::string(1 << 22, 'y')));
  EXPECT_EQ(run.exit_status, 0);
}

TEST(SubprocessTest, TimeLimitKillsTheWholeGroup) {
  // The background job holds the output pipe open: killing only the shell
  // would leave this call waiting for it, and its "late" would be read.
  CapturedRunSpec sleeper = spec({"sh", "-c", "(sleep 300; echo late) & sleep 300; echo never"});
  sleeper.time_limit = std::chrono::milliseconds(300);
  CapturedRun run = run_captured(sleeper);
  EXPECT_TRUE(run.timed_out);
  EXPECT_FALSE(run.exit_status);
  EXPECT_EQ(run.output, "");
}

TEST(SubprocessTest, OutputPastTheCapStopsTheChild) {
  CapturedRunSpec chatty = spec({"sh", "-c", "yes"});
  chatty.max_output_bytes = 1000;
  CapturedRun run = run_captured(chatty);
  EXPECT_TRUE(run.output_limit_exceeded);
  EXPECT_FALSE(run.exit_status);
  EXPECT_EQ(run.output.size(), 1000u);
}

TEST(SubprocessTest, SignalEndsAreReportedAsStatus128PlusSignal) {
  EXPECT_EQ(run_captured(spec({"sh", "-c", "kill -9 $$"})).exit_status, 137);
}

TEST(SubprocessTest, MissingProgramThrows) {
  EXPECT_THROW(run_captured(spec({"/nonexistent/program"})), SubprocessError);
  EXPECT_THROW(run_captured(spec({})), SubprocessError);
}

}  // namespace
}  // namespace tarvelo::support
