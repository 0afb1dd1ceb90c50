// Run id, notice choices and the page-context entries.
#include "updater/update_notice.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/build_channel.h"
#include "support/clock.h"
#include "support/crypto.h"
#include "support/logging.h"
#include "updater/manifest.h"
#include "updater/update_check.h"
#include "updater/update_error.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace {

// Guards `current_runtime_id`, which runtime_id and reset_runtime_id_for_tests both write.
std::mutex runtime_mutex;
std::string current_runtime_id;

bool same_run_and_version(const framework::Session& session, std::string_view runtime_key,
                          std::string_view version_key, std::string_view version) {
  // An empty version never matches, so a choice stored for no version cannot hide a notice.
  if (version.empty()) return false;
  // Both keys must match; a choice stored under an earlier process's run id lapses once the app
  // restarts and gets a new id.
  return session.get_string(runtime_key).value_or("") == runtime_id() &&
         session.get_string(version_key).value_or("") == version;
}

support::Logger& server_log() { return support::get_logger("tarvelo.updater"); }

}  // namespace

const std::string& runtime_id() {
  std::lock_guard lock(runtime_mutex);
  // Created on first use from 16 random bytes as hex text, then kept for the rest of the process.
  if (current_runtime_id.empty())
    current_runtime_id = support::hex_encode(support::random_bytes(16));
  return current_runtime_id;
}

void reset_runtime_id_for_tests() {
  std::lock_guard lock(runtime_mutex);
  current_runtime_id.clear();
}

double epoch_seconds_now() {
  auto since = support::now_utc().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

bool notice_dismissed(const framework::Session& session, std::string_view version) {
  return same_run_and_version(session, "update_notice_dismissed_runtime",
                              "update_notice_dismissed_version", version);
}

bool notice_snoozed(const framework::Session& session, std::string_view version) {
  if (!same_run_and_version(session, "update_notice_remind_runtime", "update_notice_remind_version",
                            version))
    return false;
  std::string after = session.get_string("update_notice_remind_after").value_or("");
  char* end = nullptr;
  double moment = std::strtod(after.c_str(), &end);
  // The whole text must be one finite number: empty text, "12.5x" or "inf" all count as not
  // snoozed.
  if (after.empty() || end == after.c_str() || *end != '\0' || !std::isfinite(moment)) return false;
  // Snoozed only while the stored moment lies ahead of the current epoch seconds.
  return moment > epoch_seconds_now();
}

bool notice_acknowledged(const framework::Session& session, std::string_view version) {
  return same_run_and_version(session, "update_notice_acknowledged_runtime",
                              "update_notice_acknowledged_version", version);
}

bool acknowledge_update_notice(framework::Request& request, std::string_view version) {
  // An empty version writes nothing to the session, matching same_run_and_version, which never
  // matches one.
  if (version.empty()) return false;
  request.session.set("update_notice_acknowledged_runtime", runtime_id());
  request.session.set("update_notice_acknowledged_version", std::string(version));
  // Goes through the guarded logger so a log-file failure cannot fail the acknowledging request.
  guarded_update_log("Startup update notice acknowledged: runtime_id=" + runtime_id() +
                     " latest_version=" + std::string(version));
  return true;
}

Json fallback_update_notice() {
  // Has no `status_label`, so the footer shows "nav pārbaudīts" for it.
  return Json{{"current_version", get_current_version()},
              {"latest_version", nullptr},
              {"is_available", false},
              {"manifest", nullptr},
              {"release_notes", Json::array()}};
}

std::string footer_update_status(const Json& notice) {
  std::string label = json_text(notice, "status_label");
  if (label == "Aplikācija ir aktuāla") return "aktuāli";
  if (label.empty() || label == "Nav pārbaudīts") return "nav pārbaudīts";
  if (label == "Neizdevās pārbaudīt") return "neizdevās pārbaudīt";
  if (label == "Sagatavošana pārtraukta") return "sagatavošana pārtraukta";
  // Any other label, such as "Pieejams atjauninājums", is shown unchanged.
  return label;
}

framework::TemplateData to_template_data(const Json& value) {
  using framework::TemplateData;
  if (value.is_null()) return TemplateData();
  if (value.is_boolean()) return TemplateData(value.get<bool>());
  if (value.is_string()) return TemplateData(value.get<std::string>());
  if (value.is_array()) {
    TemplateData list = TemplateData::list();
    for (const Json& item : value) list.push_back(to_template_data(item));
    return list;
  }
  if (value.is_object()) {
    TemplateData object = TemplateData::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      object[it.key()] = to_template_data(it.value());
    return object;
  }
  // Numbers and other leftover kinds become their JSON text: 3 becomes "3".
  return TemplateData(value.dump());
}

framework::TemplateData notice_fragment_data(const framework::Request& request,
                                             const Json& notice) {
  framework::TemplateData data = framework::TemplateData::object();
  data["update_notice"] = to_template_data(notice);
  data["dismiss_update_url"] = "/updates/dismiss-notice/";
  data["remind_update_url"] = "/updates/remind-later/";
  data["updates_url"] = "/updates/";
  data["update_notice_next"] = request.full_path();
  data["show_remind_later"] = get_current_channel() == core::COMMERCIAL_CHANNEL;
  // Each note becomes an object with a `text` key; a note that is not text is shown as its JSON.
  framework::TemplateData& notes = data["update_notice_notes"] = framework::TemplateData::list();
  if (notice.contains("release_notes") && notice["release_notes"].is_array())
    for (const Json& note : notice["release_notes"])
      notes.push_back(framework::TemplateData{
          {"text", note.is_string() ? note.get<std::string>() : note.dump()}});
  data["has_update_notice_notes"] = !notes.items().empty();
  return data;
}

void add_update_notice_context(const framework::Request& request, framework::TemplateData& ctx) {
  Json notice;
  try {
    notice = get_update_availability();
  } catch (const std::exception& e) {
    server_log().warning("Could not read update availability for the page: error_type=" +
                         error_kind(e));
    notice = fallback_update_notice();
  }
  const bool commercial = get_current_channel() == core::COMMERCIAL_CHANNEL;
  const bool available = notice.value("is_available", false) == true;
  ctx.merge(notice_fragment_data(request, notice));
  ctx["footer_update_status"] = footer_update_status(notice);
  ctx["startup_update_retry_seconds"] = std::to_string(STARTUP_UPDATE_RETRY_DELAY_SECONDS);
  // The notice is shown only outside the commercial channel, to a signed-in user, for an available
  // update, and only while the session's dismiss flag is unset.
  ctx["show_update_notice"] = !commercial && request.is_authenticated() && available &&
                              !request.session.get_flag("update_notice_dismissed");
  // Absent (not an empty text) where the check does not apply: the frame
  // renders the check element only for a non-empty address.
  if (commercial && request.is_authenticated())
    ctx["startup_update_check_url"] = "/updates/startup-check/";
  else
    ctx["startup_update_check_url"] = false;
}

void guarded_update_log(std::string_view message) {
  // Log failures are reported to the server log and swallowed, so diagnostics never break the
  // request that writes them.
  try {
    append_update_log(message);
  } catch (const std::exception&) {
    server_log().warning("Could not append startup update diagnostics.");
  }
}

}  // namespace tarvelo::updater
