// The update notice as pages see it: the run id, the session's choices about
// the notice (dismissed, snoozed, acknowledged, each counting only for the
// current run), and the page-context entries every page gets.
//
// Session keys: update_notice_dismissed; update_notice_dismissed_runtime and
// _version; update_notice_remind_runtime, _version and _after (epoch seconds
// with fraction, as text); update_notice_acknowledged_runtime and _version.
//
// Threads: the run id is made once per process; everything else works on
// one request. Errors: none escape (the page context falls back to a notice
// without a manifest when the state files cannot be read).
#pragma once

#include <string>
#include <string_view>

#include "framework/request.h"
#include "framework/template_data.h"
#include "updater/json.h"

namespace tarvelo::updater {

inline constexpr int STARTUP_UPDATE_MAX_ATTEMPTS = 3;
inline constexpr int STARTUP_UPDATE_RETRY_DELAY_SECONDS = 30;
inline constexpr int REMIND_LATER_DELAY_SECONDS = 30 * 60;

// 32 random hex digits made once when the process starts (APP_RUNTIME_ID).
const std::string& runtime_id();
// A new run id, as a restart would make (tests).
void reset_runtime_id_for_tests();

// Now as seconds since the Unix epoch (the injectable clock).
double epoch_seconds_now();

bool notice_dismissed(const framework::Session& session, std::string_view version);
bool notice_snoozed(const framework::Session& session, std::string_view version);
bool notice_acknowledged(const framework::Session& session, std::string_view version);

// Stores the acknowledgement of a non-empty `version` for this run and logs
// it; true when stored.
bool acknowledge_update_notice(framework::Request& request, std::string_view version);

// The availability record without a manifest, for when the state files
// cannot be read.
Json fallback_update_notice();

// "aktuāli", "nav pārbaudīts", or the label as it stands.
std::string footer_update_status(const Json& notice);

// A JSON value as template data (numbers as their text).
framework::TemplateData to_template_data(const Json& value);

// Adds update_notice, footer_update_status, startup_update_retry_seconds,
// show_update_notice and the notice's addresses to a page context.
void add_update_notice_context(const framework::Request& request, framework::TemplateData& ctx);

// The notice fragment's own entries (addresses, version, notes) for `notice`.
framework::TemplateData notice_fragment_data(const framework::Request& request, const Json& notice);

// Appends to the update log; a failure only warns in the server log.
void guarded_update_log(std::string_view message);

}  // namespace tarvelo::updater
