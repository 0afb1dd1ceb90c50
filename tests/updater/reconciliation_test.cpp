// The post-update verdict: a helper result of the pending update compared
// with what was prepared and the running version, recorded once and put back
// after a later writer; results that do not belong to the pending update are
// ignored.
#include "updater/reconciliation.h"

#include "updater/helper_files.h"
#include "updater/update_check.h"
#include "updater/update_status.h"
#include "updater_fixture.h"

namespace tarvelo::updater {
namespace {
using namespace tarvelo::testing;

// Operation id shared by the pending update and its helper result; reconciliation reads the helper
// result only when the two ids match.
constexpr const char* kId = "aaaabbbbccccddddeeeeffff00001111";

// Each test first builds a pending 1.1.0 update and a helper result with `helper_ended`, then
// reads the status, and that read produces the verdict.
class ReconciliationTest : public UpdaterTest {
 protected:
  // A pending update of 1.1.0 whose helper ended with `relaunch_status`.
  void helper_ended(const std::string& relaunch_status, const Json& error = nullptr) {
    // The pending record holds the manifest of 1.1.0, a passing hash result and the helper result
    // path derived from kId, which are the values the helper result is compared with.
    write_json(updates_dir() / "pending_update.json",
               Json{{"operation_id", kId},
                    {"manifest", manifest_for("1.1.0", "x", "bytes")},
                    {"package_path", (updates_dir() / "Tarvelo-Setup-1.1.0.exe").string()},
                    {"hash_result", Json{{"ok", true}}},
                    {"helper_result_path", helper_result_path(kId).string()}});
    // The helper result reports exit code 0 and relaunch pid 4242, which the success verdict
    // copies into `relaunch_pid`.
    write_json(helper_result_path(kId), Json{{"operation_id", kId},
                                             {"target_version", "1.1.0"},
                                             {"installer_exit_code", 0},
                                             {"relaunch_pid", 4242},
                                             {"relaunch_status", relaunch_status},
                                             {"error", error}});
    // Leaving the status at relaunch_started with the operation id makes the next status read
    // reconcile. Calling this again replaces an earlier verdict, so each call starts a fresh case.
    save_update_status("relaunch_started", Json{{"operation_id", kId}});
  }
};

TEST_F(ReconciliationTest, SuccessIsRecordedOnceAndPutBack) {
  set("TARVELO_APP_VERSION_OVERRIDE", "1.1.0");
  // The running version equals the expected 1.1.0, so the verdict is a success.
  helper_ended("relaunch_started");
  // The read itself performs the reconciliation and returns the recorded verdict.
  Json verdict = *get_update_status();
  EXPECT_EQ(verdict["status"], "post_update_checked");
  EXPECT_EQ(verdict["ok"], true);
  EXPECT_EQ(verdict["message"],
            "Uzstādītā versija atbilst manifestam, un aplikācija ir palaista no jauna.");
  EXPECT_EQ(verdict["expected_version"], "1.1.0");
  EXPECT_EQ(verdict["installed_version"], "1.1.0");
  EXPECT_EQ(verdict["relaunch_pid"], 4242);
  EXPECT_THAT(
      update_log(),
      HasSubstr("Post update reconciliation: expected=1.1.0 installed=1.1.0 result=success"));
  // A second read changes nothing.
  const std::string stored = read_file(updates_dir() / "update_status.json");
  // The stored file is compared byte for byte, which shows that the verdict is written only once.
  get_update_status();
  EXPECT_EQ(read_file(updates_dir() / "update_status.json"), stored);
  // A later writer without the result's path: the next read restores the verdict.
  save_update_status("checked", Json{{"message", "x"}});
  // The later record carries no helper result path, so the verdict is written back over it.
  EXPECT_EQ((*get_update_status())["status"], "post_update_checked");
  // The post-update check returns the stored verdict instead of building a new one.
  EXPECT_EQ(record_post_update_check()["status"], "post_update_checked");
}

TEST_F(ReconciliationTest, FailuresAndWrongVersions) {
  // No override is set, so the running version is 1.0.0 and the versions do not match.
  helper_ended("relaunch_started");  // running 1.0.0, expected 1.1.0
  Json wrong = *get_update_status();
  EXPECT_EQ(wrong["status"], "failed");
  EXPECT_EQ(wrong["ok"], false);
  EXPECT_EQ(wrong["error"], "Uzstādītā versija 1.0.0 neatbilst sagaidītajai versijai 1.1.0.");
  EXPECT_EQ(wrong["message"], wrong["error"]);

  // The helper's error text becomes the verdict's message, and the log names the relaunch status.
  helper_ended("installer_failed", "Installer exited with code 2.");
  EXPECT_EQ((*get_update_status())["message"], "Installer exited with code 2.");
  EXPECT_THAT(update_log(), HasSubstr("result=failed relaunch_status=installer_failed"));
  // A null error falls back to the fixed message for a failed relaunch.
  helper_ended("relaunch_failed");
  EXPECT_EQ((*get_update_status())["message"], "Atjauninātās aplikācijas palaišana neizdevās.");
}

TEST_F(ReconciliationTest, ResultsOfOtherOperationsAreIgnored) {
  helper_ended("relaunch_started");
  // A result for another operation leaves the status untouched and logs the reason.
  write_json(helper_result_path(kId), Json{{"operation_id", "other"}});
  EXPECT_EQ((*get_update_status())["status"], "relaunch_started");
  EXPECT_THAT(update_log(), HasSubstr("reason=operation-mismatch"));

  Json pending = read("pending_update.json");
  // The pending update points at a file other than the result path derived from its id, so that
  // file is not read.
  pending["helper_result_path"] = (root_ / "elsewhere.json").string();
  write_json(updates_dir() / "pending_update.json", pending);
  EXPECT_EQ((*get_update_status())["status"], "relaunch_started");
  EXPECT_THAT(update_log(), HasSubstr("reason=unsafe-result-path"));

  // At the right path, unparsable JSON is logged with its error type, and the status again stays
  // unchanged.
  write_text(helper_result_path(kId), "{broken");
  pending["helper_result_path"] = helper_result_path(kId).string();
  write_json(updates_dir() / "pending_update.json", pending);
  EXPECT_EQ((*get_update_status())["status"], "relaunch_started");
  EXPECT_THAT(update_log(), HasSubstr("reason=invalid-result error_type=JSONDecodeError"));
}

// With no pending update, the check still records post_update_checked, with ok false and no
// expected version.
TEST_F(ReconciliationTest, PostUpdateCheckWithoutAHelperResult) {
  Json record = record_post_update_check();
  EXPECT_EQ(record["status"], "post_update_checked");
  EXPECT_EQ(record["ok"], false);
  EXPECT_EQ(record["message"], "Uzstādītā versija vēl neatbilst manifestam.");
  EXPECT_TRUE(record["expected_version"].is_null());
}

}  // namespace
}  // namespace tarvelo::updater
