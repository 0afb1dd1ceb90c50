// Preparing an update: staging through a partial file and one rename, the
// checksum result, the pending update, the busy answer, refusals that leave
// nothing staged, and the pending-update match.
#include "updater/prepare.h"

#include <thread>

#include "loopback_server.h"
#include "platform/file_lock.h"
#include "support/text.h"
#include "updater/operation_lock.h"
#include "updater/staged_installer.h"
#include "updater/update_check.h"
#include "updater/update_error.h"
#include "updater/update_status.h"
#include "updater_fixture.h"

namespace tarvelo::updater {
namespace {
using namespace tarvelo::testing;

// Each test gets its own server. installer_ is the payload it serves and whose digest the manifest
// carries.
class PrepareTest : public UpdaterTest {
 protected:
  const std::string installer_ = "MZ fake installer bytes";
  LoopbackServer server_;

  // The manifest and installer served by the loopback server.
  Json serve_release(const std::string& version = "1.1.0") {
    Json manifest = manifest_for(version, server_.url("/files/Tarvelo-Setup.exe"), installer_);
    server_.serve("/files/Tarvelo-Setup.exe", installer_);
    server_.serve("/update_manifest.json", support::dump_json(manifest));
    return manifest;
  }
  // A *.part file in updates_dir() is a download that was never promoted or removed. Every test
  // expects none after both success and refusal.
  bool leftover_parts() {
    for (const auto& entry : std::filesystem::directory_iterator(updates_dir()))
      if (entry.path().extension() == ".part") return true;
    return false;
  }
};

TEST_F(PrepareTest, DownloadsChecksAndPromotesTheInstaller) {
  const Json manifest = serve_release();
  // One call fetches the manifest, downloads through a partial file, checks the digest and renames
  // the result into place.
  Json record = prepare_update(server_.url("/update_manifest.json"));
  EXPECT_EQ(record["status"], "prepared");
  EXPECT_EQ(record["message"],
            "Atjauninājuma pakotne sagatavota, un SHA256 pārbaude ir veiksmīga.");
  // The staged name carries the manifest version.
  const auto staged = updates_dir() / "Tarvelo-Setup-1.1.0.exe";
  EXPECT_EQ(read_file(staged), installer_);
  EXPECT_EQ(record["package_path"], staged.string());

  Json hash = read("hash_result.json");
  std::vector<std::string> keys;
  // The expected list is not alphabetical. Checking it means hash_result.json keeps keys in the
  // order they were written, which depends on Json keeping insertion order.
  for (auto it = hash.begin(); it != hash.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"package_path", "expected_sha256", "actual_sha256",
                                            "ok", "checked_at"}));
  EXPECT_EQ(hash["ok"], true);
  EXPECT_EQ(hash["package_path"], staged.string());
  EXPECT_EQ(hash["actual_sha256"], support::sha256_hex(installer_));

  // The pending update and the snapshot marker are tied to this operation. The marker records the
  // target version and digest.
  Json pending = read("pending_update.json");
  EXPECT_EQ(pending["operation_id"], record["operation_id"]);
  EXPECT_EQ(pending["requires_restart"], true);
  Json marker = read("snapshot_before_1.1.0.json");
  EXPECT_EQ(marker["to_version"], "1.1.0");
  EXPECT_EQ(marker["sha256"], support::sha256_hex(installer_));
  EXPECT_FALSE(leftover_parts());
  Json state = read("update_operation.json");
  EXPECT_EQ(state["operation_id"], record["operation_id"]);
  // released_at shows the operation lock was given up once the prepare ended.
  EXPECT_TRUE(state.contains("released_at"));

  const std::string log = update_log();
  EXPECT_THAT(log, HasSubstr("Package download started: operation_id="));
  EXPECT_THAT(log, HasSubstr("Validated package promoted atomically: operation_id="));

  // A second prepare without a source reuses the checked installer.
  Json again = prepare_update();
  EXPECT_EQ(again["status"], "prepared");
  // One hit in total shows the second prepare downloaded nothing.
  EXPECT_EQ(server_.hits("/files/Tarvelo-Setup.exe"), 1);
  EXPECT_THAT(update_log(), HasSubstr("Existing validated package reused without download"));
}

TEST_F(PrepareTest, AWrongDigestLeavesNothingStaged) {
  Json manifest = serve_release();
  // 64 'a' characters pass the form check, so the download happens and then fails the digest
  // comparison.
  manifest["sha256"] = std::string(64, 'a');
  server_.serve("/update_manifest.json", support::dump_json(manifest));
  EXPECT_EQ(refusal([&] { prepare_update(server_.url("/update_manifest.json")); }),
            SECURITY_MESSAGE);
  EXPECT_FALSE(std::filesystem::exists(updates_dir() / "Tarvelo-Setup-1.1.0.exe"));
  EXPECT_FALSE(leftover_parts());
  // hash_result.json is still written, with ok false. update_status.json records the failure and
  // the error type.
  EXPECT_EQ(read("hash_result.json")["ok"], false);
  Json status = read("update_status.json");
  EXPECT_EQ(status["status"], "failed");
  EXPECT_EQ(status["message"], SECURITY_MESSAGE);
  EXPECT_EQ(status["error_type"], "UpdateError");
  EXPECT_THAT(update_log(), HasSubstr("reason=sha256_mismatch"));
}

// Each case publishes a fresh manifest and installer, applies one change, and expects a refusal
// that leaves no .part file.
TEST_F(PrepareTest, RefusalsOfTheStagedFile) {
  const std::string bytes = "installer";
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* message;
  } cases[] = {
      {"size", [](Json& m) { m["size_bytes"] = 3; }, SECURITY_MESSAGE},
      {"digest case and blanks",
       [&](Json& m) { m["sha256"] = " " + support::sha256_hex(bytes).substr(1) + " "; },
       "Atjauninājuma manifesta sha256 vērtībai jābūt SHA256 heksadecimālai virknei."},
      {"missing source", [&](Json& m) { m["package_url"] = (root_ / "nope.exe").string(); },
       nullptr},
      {"the staged file itself",
       [&](Json& m) {
         // A stale staged file that no longer passes the checks.
         write_text(updates_dir() / "Tarvelo-Setup-1.1.0.exe", "stale");
         // The source is the staged file itself, holding "stale". The log shows it was judged not
         // reusable.
         m["package_url"] = (updates_dir() / "Tarvelo-Setup-1.1.0.exe").string();
       },
       SECURITY_MESSAGE},
  };
  for (const Case& c : cases) {
    Json manifest = manifest_for("1.1.0", "", bytes);
    std::filesystem::path path = publish(manifest, bytes);
    manifest["package_url"] = (path.parent_path() / "Tarvelo-Setup-1.1.0.exe").string();
    c.change(manifest);
    write_text(path, support::dump_json(manifest));
    try {
      prepare_update(path.string());
      ADD_FAILURE() << c.name;
    } catch (const std::exception& e) {
      if (c.message)
        EXPECT_EQ(std::string(e.what()), c.message) << c.name;
      else
        EXPECT_THAT(e.what(), HasSubstr("Atjauninājuma instalatora fails nav atrasts: "));
    }
    EXPECT_FALSE(leftover_parts()) << c.name;
  }
  EXPECT_THAT(update_log(), HasSubstr("Existing staged package is not reusable: package="));
  // Letter case of the digest does not matter; folders in the name do not stage outside.
  Json upper = manifest_for("1.1.0", "", bytes);
  // An uppercase digest is accepted. A package_name with ../ parts still stages directly in
  // updates_dir(). A null size_bytes does not block the prepare.
  upper["sha256"] = support::to_upper_ascii(support::sha256_hex(bytes));
  upper["package_name"] = "../../nested/dir/Tarvelo-Setup-1.1.0.exe";
  upper["size_bytes"] = nullptr;
  // This publish only places the installer beside the manifest. The manifest file is then
  // overwritten with upper.
  std::filesystem::path path = publish(manifest_for("1.1.0", "", bytes), bytes);
  upper["package_url"] = "file://" + (path.parent_path() / "Tarvelo-Setup-1.1.0.exe").string();
  write_text(path, support::dump_json(upper));
  EXPECT_EQ(prepare_update(path.string())["package_path"],
            (updates_dir() / "Tarvelo-Setup-1.1.0.exe").string());
}

TEST_F(PrepareTest, ASecondOperationAtOnceGetsTheBusyAnswer) {
  serve_release();
  // Holding the installer path keeps the first prepare blocked mid-download while the second one
  // runs.
  server_.hold("/files/Tarvelo-Setup.exe");
  std::thread first([&] { prepare_update(server_.url("/update_manifest.json")); });
  ASSERT_TRUE(server_.wait_until_held());
  // The status file is captured so it can be shown that the busy answer writes nothing.
  const std::string status_before = read_file(updates_dir() / "update_status.json");
  // The second call returns rather than throws. It reports the running operation's status and id.
  Json busy = prepare_update(server_.url("/update_manifest.json"));
  EXPECT_EQ(busy["already_in_progress"], true);
  EXPECT_EQ(busy["message"], "Atjaunināšana jau notiek.");
  EXPECT_EQ(busy["status"], "downloading");
  EXPECT_EQ(busy["operation_id"], read("update_operation.json")["operation_id"]);
  EXPECT_EQ(read_file(updates_dir() / "update_status.json"), status_before);
  server_.release();
  first.join();
  EXPECT_EQ(read("update_status.json")["status"], "prepared");

  // Another process holding the lock file: busy as well, with its id.
  write_json(updates_dir() / "update_operation.json", Json{{"operation_id", "abc123"}});
  platform::FileLock other(updates_dir() / "update_operation.lock");
  ASSERT_TRUE(other.try_lock());
  Json busy_other = prepare_update();
  EXPECT_EQ(busy_other["already_in_progress"], true);
  EXPECT_EQ(busy_other["operation_id"], "abc123");
  other.unlock();
  // A state left without released_at by a crash names the old id, but blocks nothing.
  EXPECT_EQ(active_update_operation_id(), "abc123");
  // With the lock free, a prepare with no source succeeds, reusing the package staged above.
  EXPECT_EQ(prepare_update()["status"], "prepared");
}

TEST_F(PrepareTest, ASlowCheckStoresNothingOverAPrepareThatFinishedMeanwhile) {
  serve_release("1.1.0");
  const std::string newer = "/newer/update_manifest.json";
  server_.serve(newer, support::dump_json(manifest_for(
                           "1.2.0", server_.url("/files/Tarvelo-Setup.exe"), installer_)));
  // Holding the newer manifest keeps the check mid-fetch while a whole prepare runs.
  server_.hold(newer);
  std::string answer;
  std::thread check(
      [&] { answer = refusal([&] { check_update_unless_busy(server_.url(newer)); }); });
  ASSERT_TRUE(server_.wait_until_held());  // the check is fetching
  ASSERT_EQ(prepare_update(server_.url("/update_manifest.json"))["status"], "prepared");
  server_.release();
  check.join();

  // An operation ran while the check was fetching, so the check returns the busy message and
  // stores nothing. Status, manifest copy, availability and pending update all still show 1.1.0.
  EXPECT_EQ(answer, "Atjaunināšana jau notiek.");
  EXPECT_EQ(read("update_status.json")["status"], "prepared");
  EXPECT_EQ(read("manifest.json")["version"], "1.1.0");
  const Json offered = get_update_availability();
  EXPECT_EQ(offered["latest_version"], "1.1.0");
  EXPECT_EQ(offered["available_version"], "1.1.0");
  EXPECT_EQ(read("pending_update.json")["manifest"]["version"], "1.1.0");
  EXPECT_THAT(update_log(), HasSubstr("Update check discarded: an update operation ran while the "
                                      "manifest was fetched"));

  // A check made after the prepare has ended stores what it found.
  EXPECT_EQ(check_update_unless_busy(server_.url(newer))["status"], "checked");
  // The path was released and hold() was not called again, so this fetch answers at once and 1.2.0
  // becomes the latest version.
  EXPECT_EQ(get_update_availability()["latest_version"], "1.2.0");
}

TEST_F(PrepareTest, TheFirstFailureOfAnOperationWins) {
  // A failure from an earlier operation is already on record.
  save_update_status("failed", Json{{"operation_id", "old"}, {"message", "earlier"}});
  // Inside one operation, the first recorded failure ("first") is kept. The second record and the
  // thrown "done" are expected to leave the message unchanged.
  EXPECT_THROW(with_update_operation_lock(std::nullopt,
                                          [](const std::string& id) -> Json {
                                            try {
                                              fail_update("first", Json{{"operation_id", id}});
                                            } catch (const std::exception& e) {
                                              record_operation_failure(id, e);
                                            }
                                            record_operation_failure(id,
                                                                     std::runtime_error("second"));
                                            throw UpdateError("done");
                                          }),
               UpdateError);
  EXPECT_EQ(read("update_status.json")["message"], "first");
  // Ids with characters such as blanks or "!" are refused. Blanks around an id are trimmed and
  // letters lowercased.
  EXPECT_THROW(normalize_operation_id("not an id!"), UpdateError);
  EXPECT_EQ(normalize_operation_id(" ABC-123 "), "abc-123");
}

TEST_F(PrepareTest, PendingUpdateMatch) {
  serve_release();
  prepare_update(server_.url("/update_manifest.json"));
  const Json pending = read("pending_update.json");
  const Json fresh = pending["manifest"];
  // A pending update matches its own manifest. With no pending update there is no match, and none
  // with "pending_post_check" passed as the third argument.
  EXPECT_TRUE(pending_update_matches_manifest(pending, fresh));
  EXPECT_FALSE(pending_update_matches_manifest(std::nullopt, fresh));
  EXPECT_FALSE(pending_update_matches_manifest(pending, fresh, std::string("pending_post_check")));
  Json newer = fresh;
  newer["version"] = "1.2.0";
  newer["sha256"] = std::string(64, 'b');
  // Changing version and digest logs every mismatched field, including both digest names in the
  // pending record.
  EXPECT_FALSE(pending_update_matches_manifest(pending, newer));
  EXPECT_THAT(update_log(),
              HasSubstr("Pending update ignored: mismatches=version,sha256,expected_sha256,"
                        "actual_sha256 pending_version=1.1.0 freshest_version=1.2.0"));
  Json no_size = fresh;
  // A manifest with no size does not match a pending update that recorded one. size_bytes and
  // package_size are both logged.
  no_size["size_bytes"] = nullptr;
  EXPECT_FALSE(pending_update_matches_manifest(pending, no_size));
  EXPECT_THAT(update_log(), HasSubstr("mismatches=size_bytes,package_size "));
}

}  // namespace
}  // namespace tarvelo::updater
