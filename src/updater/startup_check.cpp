// The start-up check a commercial build's pages call once per server run:
// at most three attempts, 30 s apart, stopping after the first success; the
// notice it may answer with.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/core.h>

#include "core/build_channel.h"
#include "framework/json_response.h"
#include "framework/templates.h"
#include "support/logging.h"
#include "updater/manifest.h"
#include "updater/operation_lock.h"
#include "updater/pages.h"
#include "updater/update_check.h"
#include "updater/update_error.h"
#include "updater/update_notice.h"
#include "updater/update_status.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace {

using framework::json_response;
using framework::Request;
using framework::Response;

std::mutex startup_check_mutex;  // one check per process at a time, never waited for

constexpr const char* kSucceededRun = "startup_update_check_runtime";
constexpr const char* kAttemptRun = "startup_update_check_attempt_runtime";
constexpr const char* kAttemptCount = "startup_update_check_attempt_count";
constexpr const char* kRetryAfter = "startup_update_check_retry_after";

constexpr double kStoredMomentTolerance = 1e-6;

struct AttemptState {
  bool succeeded = false;
  std::int64_t attempts = 0;
  int retry_seconds = 0;
};

std::optional<double> retry_moment(const framework::Session& session) {
  std::string text = session.get_string(kRetryAfter).value_or("");
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

AttemptState read_state(framework::Session& session, double now) {
  AttemptState state;
  state.succeeded = session.get_string(kSucceededRun).value_or("") == runtime_id();
  if (session.get_string(kAttemptRun).value_or("") != runtime_id()) {
    // A count of another run starts again from nothing.
    if (session.contains(kAttemptCount) || session.contains(kRetryAfter)) {
      session.set(kAttemptRun, runtime_id());
      session.set(kAttemptCount, 0);
      session.erase(kRetryAfter);
    }
  } else {
    std::optional<std::int64_t> count = session.get_int(kAttemptCount);
    if (!count && session.contains(kAttemptCount)) session.set(kAttemptCount, 0);
    state.attempts = std::max<std::int64_t>(0, count.value_or(0));
  }
  if (std::optional<double> moment = retry_moment(session)) {
    // The moment is stored with six decimals, so it may lie up to half a
    // microsecond past the delay it was set to: that must not round up to a
    // whole second more than the delay.
    const double remaining = *moment - now - kStoredMomentTolerance;
    state.retry_seconds = std::clamp(static_cast<int>(std::ceil(remaining)), 0,
                                     static_cast<int>(STARTUP_UPDATE_RETRY_DELAY_SECONDS));
  }
  return state;
}

void schedule_retry(framework::Session& session, double now) {
  session.set(kRetryAfter, fmt::format("{:.6f}", now + STARTUP_UPDATE_RETRY_DELAY_SECONDS));
}

support::Logger& server_log() { return support::get_logger("tarvelo.updater"); }

std::string flag(bool value) { return value ? "True" : "False"; }

// What this request's attempt did.
struct AttemptOutcome {
  bool performed = false;
  bool failed = false;
  bool succeeded_now = false;
};

void record_failed_startup_check(const std::string& source) {
  try {
    save_update_status("failed", Json{{"manifest_source", source},
                                      {"current_version", get_current_version()},
                                      {"current_channel", get_current_channel()},
                                      {"checked_at", utc_now_iso()},
                                      {"message", "Atjauninājumus pašlaik neizdevās pārbaudīt."}});
  } catch (const std::exception&) {
    server_log().warning("Could not persist the failed startup update status.");
  }
}

// Puts this run's next attempt off; the retry moment belongs to this run,
// so it holds also when no attempt was counted yet.
void defer_check(framework::Session& session, double now, const char* reason) {
  session.set(kAttemptRun, runtime_id());
  schedule_retry(session, now);
  guarded_update_log(
      fmt::format("Startup update check deferred: runtime_id={} reason={} retry_after_seconds={}",
                  runtime_id(), reason, STARTUP_UPDATE_RETRY_DELAY_SECONDS));
}

// One check of the commercial manifest, counted as attempt `attempt`.
// While a prepare or an installation runs, the check is put off like one
// that another request is making: the operation's status stays as it is.
void check_once(framework::Session& session, double now, std::int64_t attempt,
                AttemptOutcome& outcome) {
  const std::string run = runtime_id();
  session.set(kAttemptRun, run);
  session.set(kAttemptCount, framework::Session::Value(attempt));
  outcome.performed = true;
  guarded_update_log(
      fmt::format("Startup update check requested: current_version={} runtime_id={} attempt={}",
                  get_current_version(), run, attempt));
  const std::string source = default_update_manifest_source(core::COMMERCIAL_CHANNEL);
  try {
    check_update_unless_busy(source, /*allow_downgrade=*/true);
    session.set(kSucceededRun, run);
    session.erase(kRetryAfter);
    outcome.succeeded_now = true;
  } catch (const UpdateOperationAlreadyActive&) {
    // An operation that began in between.
    outcome.failed = true;
    defer_check(session, now, "update_operation_active");
  } catch (const std::exception& e) {
    outcome.failed = true;
    server_log().warning("Startup update check failed: error_type=" + error_kind(e));
    record_failed_startup_check(source);
    if (attempt < STARTUP_UPDATE_MAX_ATTEMPTS) {
      schedule_retry(session, now);
      guarded_update_log(
          fmt::format("Startup update check retry scheduled: attempt={} retry_after_seconds={}",
                      attempt + 1, STARTUP_UPDATE_RETRY_DELAY_SECONDS));
    }
  }
}

// Makes this request's attempt when one is due and no other request is
// making one.
AttemptOutcome attempt_startup_check(framework::Session& session, double now,
                                     const AttemptState& state) {
  AttemptOutcome outcome;
  if (state.succeeded || state.attempts >= STARTUP_UPDATE_MAX_ATTEMPTS ||
      state.retry_seconds != 0) {
    outcome.failed = state.attempts > 0 && !state.succeeded;
    return outcome;
  }
  std::unique_lock lock(startup_check_mutex, std::try_to_lock);
  // A running prepare or installation does not use up an attempt.
  const char* busy = !lock.owns_lock()            ? "check_in_progress"
                     : update_operation_running() ? "update_operation_active"
                                                  : nullptr;
  if (!busy) {
    check_once(session, now, state.attempts + 1, outcome);
    return outcome;
  }
  outcome.failed = true;
  defer_check(session, now, busy);
  return outcome;
}

// The availability record, or the fallback notice (and a failure) when the
// state cannot be read.
Json read_startup_notice(AttemptOutcome& outcome) {
  try {
    return get_update_availability();
  } catch (const std::exception& e) {
    server_log().warning("Could not read startup update availability: error_type=" + error_kind(e));
    outcome.failed = true;
    return fallback_update_notice();
  }
}

// Why the notice of `latest` is not shown, or "none".
std::string suppression_reason(const framework::Session& session, const std::string& latest,
                               bool available, bool failed) {
  std::string reason = "none";
  if (!available)
    reason = failed ? "check_failed" : "not_available";
  else if (notice_dismissed(session, latest))
    reason = "dismissed";
  else if (notice_snoozed(session, latest))
    reason = "snoozed";
  else if (notice_acknowledged(session, latest))
    reason = "acknowledged";
  if (reason == "snoozed" || reason == "dismissed" || reason == "acknowledged")
    guarded_update_log("Startup update notice suppressed: reason=" + reason);
  return reason;
}

}  // namespace

Response startup_update_check(Request& request) {
  if (!request.is_authenticated())
    return json_response({{"detail", "Authentication required."}}, 403);
  if (get_current_channel() != core::COMMERCIAL_CHANNEL)
    return json_response({{"detail", "Not available for this build channel."}}, 404);

  framework::Session& session = request.session;
  const double now = epoch_seconds_now();
  AttemptOutcome outcome = attempt_startup_check(session, now, read_state(session, now));

  const Json notice = read_startup_notice(outcome);
  const bool has_manifest = notice.contains("manifest") && notice["manifest"].is_object();
  std::string source_kind = outcome.succeeded_now ? "network" : has_manifest ? "cached" : "none";
  if (source_kind == "cached" && outcome.failed)
    guarded_update_log("Startup update availability reused: source=cached");

  const std::string latest = json_text(notice, "latest_version");
  const bool available = notice.value("is_available", false) == true;
  const std::string reason = suppression_reason(session, latest, available, outcome.failed);
  const bool show = reason == "none";
  std::string html;
  if (show)
    html = framework::render_to_string(request, "updater/components/commercial_update_notice.html",
                                       notice_fragment_data(request, notice));

  AttemptState after = read_state(session, now);
  const bool retry_allowed = !after.succeeded && after.attempts < STARTUP_UPDATE_MAX_ATTEMPTS;
  guarded_update_log(fmt::format(
      "Startup update check completed: check_performed={} check_failed={} latest_version={} "
      "is_available={} show_notification={} availability_source={} suppression_reason={}",
      flag(outcome.performed), flag(outcome.failed), latest.empty() ? "none" : latest,
      flag(available), flag(show), source_kind, reason));
  return json_response({{"checked", true},
                        {"check_completed", after.succeeded},
                        {"check_performed", outcome.performed},
                        {"check_failed", outcome.failed},
                        {"show_notification", show},
                        {"latest_version", latest.empty() ? Json() : Json(latest)},
                        {"attempt", after.attempts},
                        {"max_attempts", STARTUP_UPDATE_MAX_ATTEMPTS},
                        {"retry_allowed", retry_allowed},
                        {"retry_after_seconds", after.retry_seconds},
                        {"availability_source", source_kind},
                        {"suppression_reason", reason},
                        {"html", html}});
}

}  // namespace tarvelo::updater
