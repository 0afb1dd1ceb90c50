// The updater's pages: the start-up check with its attempts and notice, the
// dismiss and remind-later actions, the update centre page and its actions,
// the hand-over page, and the notice entries of the page context.
#include <signal.h>

#include <nlohmann/json.hpp>

#include "page_test_home.h"
#include "platform/file_lock.h"
#include "support/clock.h"
#include "support/json_file.h"
#include "updater/config.h"
#include "updater/operation_lock.h"
#include "updater/test_installation.h"
#include "updater/update_notice.h"
#include "updater/update_status.h"
#include "updater/updates_folder.h"

namespace tarvelo::invoice_system {
namespace {
using namespace tarvelo::testing;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Every test gets a test installation with LOCALAPPDATA pointed at its appdata folder, a scoped
// updater config, and a fixed clock at 2024-05-02 09:00 that tests move by hand. The commercial
// channel is the default; use_channel switches it and rebuilds the application, after which tests
// sign in again. manifest_file writes a release folder that the updater can check against and
// prepare from, and startup_check and update_log read what the updater answered and logged.
class UpdatesPagesTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    set("LOCALAPPDATA", installation_.appdata.string());
    config_ = std::make_unique<ScopedUpdaterConfig>();
    clock_ = std::make_shared<support::FixedClock>(std::chrono::sys_days{2024y / 5 / 2} + 9h);
    support::set_clock_for_tests(clock_);
  }
  void TearDown() override {
    // The scoped config is released before the base fixture tears down, which reverses the SetUp
    // order.
    config_.reset();
    PageTest::TearDown();
  }
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    // Without use_channel, every test runs as a commercial build.
    return {{"APP_BUILD_CHANNEL", "commercial"}};
  }
  void use_channel(const std::string& channel) {
    set("APP_BUILD_CHANNEL", channel);
    install();
    build();
  }
  void use_manifest_source(const std::string& source) {
    updater::UpdaterConfig config = updater::updater_config();
    // Only the commercial manifest address is replaced; the rest of the config stays as it was.
    config.commercial_manifest_url = source;
    updater::set_updater_config_for_tests(config);
  }
  // A manifest file of `version` for `channel`.
  std::string manifest_file(const std::string& version, const std::string& channel = "commercial") {
    // The installer's bytes are known text, so the manifest's sha256 and size_bytes match the file
    // and a prepare can verify it.
    const std::string installer = "installer " + version;
    // Each version gets its own folder, so manifests of several versions can exist side by side.
    const std::filesystem::path dir = root_ / ("release-" + version);
    std::filesystem::create_directories(dir);
    support::write_file_atomic(dir / "Tarvelo-Setup.exe", installer);
    ordered_json manifest = {{"product", "Tarvelo"},
                             {"version", version},
                             {"channel", channel},
                             {"package_type", "installer"},
                             {"package_name", "Tarvelo-Setup-" + version + ".exe"},
                             {"package_url", (dir / "Tarvelo-Setup.exe").string()},
                             {"sha256", support::sha256_hex(installer)},
                             {"size_bytes", installer.size()},
                             {"notes", {"Jauns rēķinu saraksts."}},
                             {"release_date", "2024-05-01"},
                             {"requires_restart", true},
                             {"min_supported_version", "0.1.0"}};
    support::write_json_file(dir / "update_manifest.json", manifest);
    return (dir / "update_manifest.json").string();
  }
  ordered_json startup_check() {
    // Every start-up check must answer 200 with a JSON body.
    framework::Response r = client_->post("/updates/startup-check/");
    EXPECT_EQ(r.status, 200) << r.body;
    return ordered_json::parse(r.body);
  }
  // The updater's log, read whole so tests can look for lines in it.
  std::string update_log() { return read_file(updater::get_updates_dir() / "update.log"); }

  TestInstallation installation_;
  std::unique_ptr<ScopedUpdaterConfig> config_;
  std::shared_ptr<support::FixedClock> clock_;
};

TEST_F(UpdatesPagesTest, EndpointRefusals) {
  // Signed out, the endpoint refuses with a JSON detail instead of a login redirect.
  framework::Response anonymous = client_->post("/updates/startup-check/");
  EXPECT_EQ(anonymous.status, 403);
  EXPECT_EQ(ordered_json::parse(anonymous.body)["detail"], "Authentication required.");
  EXPECT_EQ(client_->get("/updates/startup-check/").status, 405);

  log_in();
  EXPECT_EQ(client_->get("/updates/dismiss-notice/").status, 405);
  EXPECT_EQ(client_->get("/updates/remind-later/").status, 405);
  // Signed in, but without a version, remind-later answers 400.
  framework::Response no_version = client_->post("/updates/remind-later/");
  EXPECT_EQ(no_version.status, 400);
  EXPECT_EQ(ordered_json::parse(no_version.body)["detail"], "Update version is required.");

  // In a dev build, both endpoints answer 404 even with a version given.
  use_channel("dev");
  log_in("janis");
  for (const char* path : {"/updates/startup-check/", "/updates/remind-later/"}) {
    framework::Response r = client_->post(path, {{"version", "2.0.0"}});
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(ordered_json::parse(r.body)["detail"], "Not available for this build channel.");
  }
}

TEST_F(UpdatesPagesTest, StartupCheckAttemptsAndRetries) {
  // A moment whose retry moment, stored with six decimals, rounds up.
  clock_->set(std::chrono::sys_days{2024y / 5 / 2} + 9h + 700ns);
  log_in();
  // No manifest source is set here, and the check fails.
  ordered_json first = startup_check();
  EXPECT_EQ(first["checked"], true);
  EXPECT_EQ(first["check_performed"], true);
  EXPECT_EQ(first["check_failed"], true);
  EXPECT_EQ(first["attempt"], 1);
  // Up to 3 attempts in one run, 30 seconds apart.
  EXPECT_EQ(first["max_attempts"], 3);
  EXPECT_EQ(first["retry_allowed"], true);
  EXPECT_EQ(first["retry_after_seconds"], 30);
  EXPECT_EQ(first["availability_source"], "none");
  EXPECT_EQ(first["suppression_reason"], "check_failed");
  // No notice HTML is sent after a failure.
  EXPECT_EQ(first["html"], "");
  ordered_json status = updater::read_json(updater::get_updates_dir() / "update_status.json");
  EXPECT_EQ(status["status"], "failed");
  EXPECT_EQ(status["message"], "Atjauninājumus pašlaik neizdevās pārbaudīt.");
  EXPECT_EQ(startup_check()["retry_after_seconds"], 30);  // at the same moment, never 31

  // 10 of the 30 seconds have passed: no new attempt, 20 seconds still to wait.
  clock_->advance(10s);
  ordered_json early = startup_check();
  EXPECT_EQ(early["check_performed"], false);
  EXPECT_EQ(early["check_failed"], true);
  EXPECT_EQ(early["retry_after_seconds"], 20);
  EXPECT_EQ(early["attempt"], 1);

  // At 30 s the second attempt runs; 30 s later the third. After that no retry is allowed, and
  // even 60 s more starts no check.
  clock_->advance(20s);
  EXPECT_EQ(startup_check()["attempt"], 2);
  clock_->advance(30s);
  ordered_json third = startup_check();
  EXPECT_EQ(third["attempt"], 3);
  EXPECT_EQ(third["retry_allowed"], false);
  EXPECT_EQ(third["retry_after_seconds"], 0);
  clock_->advance(60s);
  EXPECT_EQ(startup_check()["check_performed"], false);
  EXPECT_THAT(update_log(), HasSubstr("Startup update check retry scheduled: attempt=3 "
                                      "retry_after_seconds=30"));

  // A new run starts counting again.
  updater::reset_runtime_id_for_tests();
  EXPECT_EQ(startup_check()["attempt"], 1);
}

TEST_F(UpdatesPagesTest, StartupCheckNoticeAndItsSuppression) {
  log_in();
  // A cached newer manifest is still shown after a failed check.
  use_manifest_source(manifest_file("2.0.0"));
  ordered_json found = startup_check();
  EXPECT_EQ(found["check_failed"], false);
  EXPECT_EQ(found["availability_source"], "network");
  EXPECT_EQ(found["show_notification"], true);
  EXPECT_EQ(found["latest_version"], "2.0.0");
  EXPECT_THAT(found["html"].get<std::string>(), HasSubstr("Pieejams atjauninājums: Tarvelo 2.0.0"));
  EXPECT_THAT(found["html"].get<std::string>(), HasSubstr("Jauns rēķinu saraksts."));

  updater::reset_runtime_id_for_tests();
  // In a new run the check fails, but the 2.0.0 manifest saved by the earlier check still brings
  // the notice.
  use_manifest_source("http://127.0.0.1:9/update_manifest.json");
  ordered_json cached = startup_check();
  EXPECT_EQ(cached["check_failed"], true);
  EXPECT_EQ(cached["availability_source"], "cached");
  EXPECT_EQ(cached["show_notification"], true);

  // Remind later hides 2.0.0 for 30 minutes; a later version shows at once.
  EXPECT_EQ(client_->post("/updates/remind-later/", {{"version", "2.0.0"}}).status, 302);
  EXPECT_EQ(startup_check()["suppression_reason"], "snoozed");
  // 31 minutes passes the 30-minute snooze.
  clock_->advance(31min);
  EXPECT_EQ(startup_check()["suppression_reason"], "none");
  // 2.0.0 is snoozed again, but the snooze is per version: 2.1.0 in a new run is shown.
  client_->post("/updates/remind-later/", {{"version", "2.0.0"}});
  use_manifest_source(manifest_file("2.1.0"));
  updater::reset_runtime_id_for_tests();
  EXPECT_EQ(startup_check()["suppression_reason"], "none");

  // Dismissed for the run; a restart shows it again.
  framework::Response dismissed = client_->post("/updates/dismiss-notice/", {{"version", "2.1.0"}});
  EXPECT_EQ(dismissed.status, 302);
  EXPECT_EQ(startup_check()["suppression_reason"], "dismissed");
  // Dismissal holds only for the run, so a new runtime id brings the notice back.
  updater::reset_runtime_id_for_tests();
  EXPECT_EQ(startup_check()["suppression_reason"], "none");

  // Seeing the release on the update centre page acknowledges it.
  EXPECT_EQ(client_->get("/updates/").status, 200);
  EXPECT_EQ(startup_check()["suppression_reason"], "acknowledged");
  EXPECT_THAT(update_log(), HasSubstr("Startup update notice acknowledged: runtime_id="));

  // Nothing newer after a successful check.
  use_manifest_source(manifest_file("1.0.0"));
  updater::reset_runtime_id_for_tests();
  // The cached 2.1.0 manifest is deleted, so it cannot stand in for the 1.0.0 found online.
  std::filesystem::remove(updater::get_updates_dir() / "manifest.json");
  ordered_json current = startup_check();
  EXPECT_EQ(current["suppression_reason"], "not_available");
  EXPECT_EQ(current["check_completed"], true);
}

TEST_F(UpdatesPagesTest, DismissAndRemindRedirects) {
  log_in();
  struct Case {
    std::string next;
    std::string referer;
    std::string location;
  } cases[] = {{"/invoices/?page=2", "", "/invoices/?page=2"},
               {"https://evil.example/", "", "/dashboard/"},
               {"//evil.example/", "http://127.0.0.1/settings/", "/settings/"},
               {"", "http://evil.example/settings/", "/dashboard/"}};
  for (const Case& c : cases) {
    // Removing the header keeps an earlier case's referer from carrying over.
    if (c.referer.empty())
      client_->remove_header("Referer");
    else
      client_->set_header("Referer", c.referer);
    framework::Response r =
        client_->post("/updates/dismiss-notice/", {{"version", "2.0.0"}, {"next", c.next}});
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("Location"), c.location) << c.next << " " << c.referer;
  }
  client_->remove_header("Referer");
  // With this header the actions answer in JSON instead of redirecting, and the version is
  // trimmed: " 2.0.0 " becomes "2.0.0".
  client_->set_header("X-Requested-With", "XMLHttpRequest");
  framework::Response json = client_->post("/updates/remind-later/", {{"version", " 2.0.0 "}});
  EXPECT_EQ(ordered_json::parse(json.body),
            (ordered_json{{"remind_later", true}, {"version", "2.0.0"}}));
  framework::Response dismissed = client_->post("/updates/dismiss-notice/", {{"version", "2.0.0"}});
  EXPECT_EQ(ordered_json::parse(dismissed.body),
            (ordered_json{{"dismissed", true}, {"version", "2.0.0"}}));
}

// The commercial page is never a dead end: whatever the state, the card
// offers the next step, and the frame's footer says the same as the card.
TEST_F(UpdatesPagesTest, CommercialPageAlwaysOffersTheNextStep) {
  log_in();
  framework::Response page = client_->get("/updates/");
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("<title>Atjauninājumi · Tarvelo</title>"));
  EXPECT_THAT(page.body, HasSubstr("Atjauninājumi vēl nav pārbaudīti"));
  EXPECT_THAT(page.body, HasSubstr("Pēdējā pārbaude vēl nav veikta."));
  EXPECT_THAT(page.body, HasSubstr("Pārbaudīt atjauninājumus"));
  // A commercial page offers no field for typing a manifest address.
  EXPECT_THAT(page.body, Not(HasSubstr("name=\"manifest_source\"")));
  // The footer's update status repeats the card's state.
  EXPECT_THAT(page.body, HasSubstr("Atjauninājumi</a>: nav pārbaudīts"));
  // The start-up check's data reach the frame's page script.
  EXPECT_THAT(page.body, HasSubstr("data-startup-update-check=\"/updates/startup-check/\""));

  // A failed start-up check: one error state, a button to try again.
  EXPECT_EQ(startup_check()["check_failed"], true);
  std::string failed = client_->get("/updates/").body;
  EXPECT_THAT(failed, HasSubstr("Atjauninājumus pašlaik neizdevās pārbaudīt</h2>"));
  EXPECT_THAT(failed, HasSubstr("Pārbaudi interneta savienojumu un mēģini vēlreiz."));
  EXPECT_THAT(failed, HasSubstr("Pārbaudīt vēlreiz</button>"));
  EXPECT_THAT(failed, Not(HasSubstr("Atjauninājums nav nepieciešams.")));
  EXPECT_THAT(failed, HasSubstr("Atjauninājumi</a>: neizdevās pārbaudīt"));

  // The button checks the build's own manifest address (a typed one is
  // ignored); an available update then offers the install.
  use_manifest_source(manifest_file("1.1.0"));
  // The typed "/elsewhere.json" is ignored; the offer of 1.1.0 shows that the configured manifest
  // was checked. The true argument returns the page after the redirect.
  std::string checked =
      client_
          ->post("/updates/", {{"action", "check"}, {"manifest_source", "/elsewhere.json"}}, true)
          .body;
  EXPECT_THAT(checked, HasSubstr("Atjauninājuma manifests pārbaudīts."));
  EXPECT_THAT(checked, HasSubstr("Atjaunināt uz 1.1.0</button>"));
  EXPECT_THAT(checked, Not(HasSubstr("Pārbaudīt vēlreiz</button>")));
  EXPECT_THAT(checked, HasSubstr("Atjauninājumi</a>: Pieejams atjauninājums"));
  // The channel is named in words, before and after a check.
  for (const std::string& shown : {page.body, checked}) {
    EXPECT_THAT(shown, HasSubstr("<dt>Kanāls</dt><dd>Komerciālā versija</dd>"));
    EXPECT_THAT(shown, Not(HasSubstr("Commercial")));
  }
  EXPECT_THAT(checked, HasSubstr("<dt>Atjauninājuma kanāls</dt><dd>Komerciālā versija</dd>"));
  // Prepare is refused in a commercial build.
  EXPECT_THAT(client_->post("/updates/", {{"action", "prepare"}}, true).body,
              HasSubstr("Šī atjauninājumu darbība komerciālajā versijā nav pieejama."));
}

// A prepare killed while it downloaded leaves a state naming a process that
// is gone, the status "downloading" and its partial file. The next start shows
// it as interrupted, without the partial file, with a button that works.
TEST_F(UpdatesPagesTest, AnInterruptedPrepareIsShownWithTheWayForward) {
  use_channel("dev");
  log_in();
  const std::string newer = manifest_file("1.1.0", "dev");
  // A real check first, so its manifest and current version can be copied into the faked status.
  client_->post("/updates/", {{"action", "check"}, {"manifest_source", newer}}, true);
  const std::filesystem::path dir = updater::get_updates_dir();
  ordered_json checked = updater::read_json(dir / "update_status.json");
  // The pid belongs to no running process, so the operation's owner counts as gone.
  const std::string dead = "0123456789abcdef0123456789abcdef";
  support::write_json_file(dir / "update_operation.json",
                           ordered_json{{"operation_id", dead},
                                        {"pid", 999999999},
                                        {"acquired_at", "2024-05-02T09:00:00+00:00"}});
  support::write_json_file(
      dir / "update_status.json",
      ordered_json{{"status", "downloading"},
                   {"operation_id", dead},
                   {"manifest", checked["manifest"]},
                   {"current_version", checked["current_version"]},
                   {"target_version", "1.1.0"},
                   {"message", "Lejupielādē un pārbauda atjauninājuma pakotni."},
                   {"updated_at", "2024-05-02T09:00:00+00:00"}});
  // The partial file's name is the package name, then the operation id, then ".part"; the recovery
  // below must find and remove it.
  const std::filesystem::path part = dir / ("Tarvelo-Setup-1.1.0.exe." + dead + ".part");
  support::write_file_atomic(part, "half an installer");

  // Recovery returns true here, removes the partial file and logs both the removal and the
  // interruption.
  ASSERT_TRUE(updater::recover_interrupted_update_operation());  // what the start runs
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_THAT(update_log(), HasSubstr("Removed partial file of an interrupted update operation: "
                                      "file=" +
                                      part.filename().string()));
  EXPECT_THAT(update_log(), HasSubstr("Update operation interrupted: operation_id=" + dead));
  std::string page = client_->get("/updates/").body;
  EXPECT_THAT(page, HasSubstr("Atjauninājuma sagatavošana tika pārtraukta</h2>"));
  // The stale downloading message from the faked status is not shown.
  EXPECT_THAT(page, Not(HasSubstr("Lejupielādē un pārbauda atjauninājuma pakotni.")));
  EXPECT_THAT(page, HasSubstr("Sagatavot vēlreiz</button>"));
  EXPECT_THAT(page, HasSubstr("Atjauninājumi</a>: sagatavošana pārtraukta"));

  // The page's retry button works: a prepare now completes and verifies the checksum.
  EXPECT_THAT(client_->post("/updates/", {{"action", "prepare"}}, true).body,
              HasSubstr("Atjauninājuma pakotne sagatavota, un SHA256 pārbaude ir veiksmīga."));
  // A finished operation is no interrupted one.
  ASSERT_TRUE(updater::recover_interrupted_update_operation());
  EXPECT_EQ(updater::read_json(dir / "update_status.json")["status"], "prepared");
}

// While a prepare runs (here: another process holds the operation lock), a
// check is refused and the operation's status and manifest stay as they are.
TEST_F(UpdatesPagesTest, ACheckWaitsWhileAnOperationRuns) {
  use_channel("dev");
  log_in();
  client_->post("/updates/",
                {{"action", "check"}, {"manifest_source", manifest_file("1.1.0", "dev")}}, true);
  const std::filesystem::path dir = updater::get_updates_dir();
  // The status and manifest files are read before the lock is taken, so any later change to them
  // would show.
  const std::string status = read_file(dir / "update_status.json");
  const std::string manifest = read_file(dir / "manifest.json");
  platform::FileLock other(dir / "update_operation.lock");
  other.append("0");
  // Holding the operation lock here makes the page see an operation in progress.
  ASSERT_TRUE(other.try_lock());
  EXPECT_THAT(
      client_
          ->post("/updates/",
                 {{"action", "check"}, {"manifest_source", manifest_file("1.2.0", "dev")}}, true)
          .body,
      HasSubstr("Atjaunināšana jau notiek."));
  // The refused check wrote neither file.
  EXPECT_EQ(read_file(dir / "update_status.json"), status);
  EXPECT_EQ(read_file(dir / "manifest.json"), manifest);
  EXPECT_THAT(update_log(), HasSubstr("Update check refused: an update operation is running"));

  // The start-up check of a commercial build puts itself off without using
  // up an attempt.
  use_channel("commercial");
  use_manifest_source(manifest_file("1.2.0"));
  log_in("berta");
  ordered_json deferred = startup_check();
  EXPECT_EQ(deferred["check_performed"], false);
  // Attempt 0: deferring did not use up an attempt, and a retry is due in 30 seconds.
  EXPECT_EQ(deferred["attempt"], 0);
  EXPECT_EQ(deferred["retry_after_seconds"], 30);
  EXPECT_EQ(read_file(dir / "update_status.json"), status);
  EXPECT_THAT(update_log(),
              HasSubstr("Startup update check deferred: runtime_id=" + updater::runtime_id() +
                        " reason=update_operation_active retry_after_seconds=30"));
  // With the lock released and the 30 seconds gone, the check runs and records the 1.2.0 manifest.
  other.unlock();
  clock_->advance(30s);
  EXPECT_EQ(startup_check()["check_performed"], true);
  EXPECT_EQ(updater::read_json(dir / "update_status.json")["manifest"]["version"], "1.2.0");
}

TEST_F(UpdatesPagesTest, DevPageActions) {
  use_channel("dev");
  log_in();
  // The page after the action's redirect, with its flash message.
  auto flash = [&](framework::QueryDict form) {
    // Passing true follows the redirect, so the returned body is the page with the action's flash
    // message.
    return client_->post("/updates/", form, true).body;
  };
  EXPECT_THAT(flash({{"action", "check"}}),
              HasSubstr("Atjauninājuma avots vēl nav norādīts. Atver tehnisko informāciju un "
                        "ievadi manifestu."));
  EXPECT_THAT(flash({{"action", "fly"}}), HasSubstr("Nezināma atjauninājuma darbība."));
  const std::filesystem::path broken = root_ / "broken.json";
  // A manifest that has only a product field is refused with a general message; the detail goes
  // only to the log.
  support::write_file_atomic(broken, "{\"product\": \"Tarvelo\"}");
  EXPECT_THAT(flash({{"action", "check"}, {"manifest_source", broken.string()}}),
              HasSubstr("Atjauninājumu darbība neizdevās. Mēģini vēlreiz vēlāk."));
  EXPECT_THAT(update_log(), HasSubstr("Update action failed unexpectedly: action=check "
                                      "error_type=ValueError detail=Atjauninājuma manifestā "
                                      "trūkst lauku: "));
  // A manifest of 1.0.0 is refused because it is not newer than the installed version.
  const std::string same = manifest_file("1.0.0", "dev");
  EXPECT_THAT(
      flash({{"action", "check"}, {"manifest_source", same}}),
      HasSubstr("Atjauninājums noraidīts: mērķa versija nav jaunāka par pašreizējo versiju."));
  framework::Response current = client_->get("/updates/");
  EXPECT_THAT(current.body,
              HasSubstr("Manifestā nav jaunākas versijas par pašreizējo instalāciju."));
  EXPECT_THAT(current.body, HasSubstr("Nav jaunākas versijas"));

  const std::string newer = manifest_file("1.1.0", "dev");
  std::string checked = flash({{"action", "check"}, {"manifest_source", newer}});
  EXPECT_THAT(checked, HasSubstr("Atjauninājuma manifests pārbaudīts. Var sagatavot pakotni."));
  EXPECT_THAT(checked, HasSubstr("Pieejams jauns atjauninājums"));
  EXPECT_THAT(checked, HasSubstr("Pēdējā pārbaude: šodien 12:00"));  // 09:00 UTC in Riga
  // The checked manifest is shown on the page as HTML-escaped JSON.
  EXPECT_THAT(checked, HasSubstr("&quot;version&quot;: &quot;1.1.0&quot;"));
  // The notice of the frame, until dismissed for the session.
  EXPECT_THAT(client_->get("/settings/").body, HasSubstr("data-update-notice"));
  EXPECT_THAT(flash({{"action", "prepare"}}),
              HasSubstr("Atjauninājuma pakotne sagatavota, un SHA256 pārbaude ir veiksmīga."));

  // Install: the hand-over page, which the page script turns into closing the window.
  framework::Response handed = client_->post("/updates/", {{"action", "install"}});
  EXPECT_EQ(handed.status, 200);
  EXPECT_THAT(handed.body,
              HasSubstr("<title>Atjauninājuma instalators palaists · Tarvelo</title>"));
  EXPECT_THAT(handed.body, HasSubstr("data-close-for-update"));
  EXPECT_THAT(handed.body,
              HasSubstr("Versija 1.1.0 tiks uzstādīta mapē " + installation_.install_dir.string()));
  EXPECT_THAT(handed.body, HasSubstr("/static/js/updates.js"));
  ordered_json status = updater::read_json(updater::get_updates_dir() / "update_status.json");
  // The status now waits for the post-install check and names the helper's pid.
  EXPECT_EQ(status["status"], "pending_post_check");
  // The helper waits for this test process; it has done its part.
  ::kill(static_cast<pid_t>(status["helper_pid"].get<long>()), SIGKILL);
  EXPECT_THAT(update_log(),
              HasSubstr("Application runtime handles closed before update shutdown."));
  // A second press while the helper counts as active: the busy answer.
  EXPECT_THAT(flash({{"action", "install"}}), HasSubstr("Atjaunināšana jau notiek."));

  // Dismissing 1.1.0 removes the frame's notice from other pages.
  client_->post("/updates/dismiss-notice/", {{"version", "1.1.0"}});
  EXPECT_THAT(client_->get("/settings/").body, Not(HasSubstr("data-update-notice")));
}

}  // namespace
}  // namespace tarvelo::invoice_system
