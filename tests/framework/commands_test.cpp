// `tarvelo --manage` usage errors on the real executable: status 2 and a
// message that names the command or the option that was wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_process.h"
#include "test_dirs.h"

namespace tarvelo::framework {
namespace {

// One run of the executable: the arguments after --manage, the expected exit status, and
// substrings that its output must contain.
struct UsageCase {
  std::vector<std::string> args;  // after --manage
  int status;
  std::vector<std::string> said;  // texts the output must contain
};

TEST(ManageUsage, StatusAndMessageNameWhatWasWrong) {
  // TARVELO_TEST_BUILD_DIR is a compile-time definition giving the folder that holds the built
  // tarvelo binary.
  const std::string tarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";
  // Every run gets this one empty folder through TARVELO_DATA_HOME.
  const std::string home = testing::fresh_test_dir("manage-usage").string();
  // Usage errors exit 2. Help requests exit 0, both general and per command. Asking help for an
  // unknown command is itself a usage error, exit 2.
  const std::vector<UsageCase> cases = {
      {{"nosuchcommand"}, 2, {"unknown command 'nosuchcommand'", "--manage help'"}},
      {{"migrate", "--bogus"}, 2, {"migrate: ", "--bogus", "--manage help migrate'"}},
      {{"migrate", "a", "b", "c"}, 2, {"migrate: ", "c"}},
      {{"migrate", "--noinput=maybe"}, 2, {"migrate: ", "--noinput takes no value"}},
      {{"runserver", "127.0.0.1:1", "--noreload", "--port=2"}, 2, {"runserver: ", "--port"}},
      {{"create_backup", "--type", "daily"}, 2, {"create_backup: ", "daily"}},
      {{"--bogus"}, 2, {"--bogus"}},
      {{}, 2, {"no command given"}},
      {{"--help"}, 0, {"migrate", "runserver"}},
      {{"migrate", "--help"}, 0, {"--noinput"}},
      {{"help"}, 0, {"migrate", "runserver", "create_backup"}},
      {{"help", "migrate"}, 0, {"--noinput"}},
      {{"help", "nosuchcommand"}, 2, {"help: unknown command 'nosuchcommand'"}},
  };
  for (const UsageCase& c : cases) {
    // argv[0] is the executable path, so the command arguments start at index 2.
    std::vector<std::string> argv = {tarvelo, "--manage"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testing::ProcessResult result = testing::run_process(argv, {{"TARVELO_DATA_HOME", home}});
    // Failure label: the first argument after --manage, or "(nothing)" for the run with no
    // arguments.
    const std::string shown = argv.size() > 2 ? argv[2] : "(nothing)";
    EXPECT_EQ(result.status, c.status) << shown << "\n" << result.output;
    // Only substrings are checked, so wording around the named command or option may change.
    for (const std::string& text : c.said) {
      EXPECT_NE(result.output.find(text), std::string::npos)
          << shown << " should say " << text << ":\n"
          << result.output;
    }
  }
}

}  // namespace
}  // namespace tarvelo::framework
