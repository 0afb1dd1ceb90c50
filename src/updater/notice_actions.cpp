// The notice's dismiss and remind-later actions.
#include <fmt/core.h>

#include "core/build_channel.h"
#include "framework/dispatcher.h"
#include "framework/json_response.h"
#include "framework/redirects.h"
#include "framework/router.h"
#include "support/logging.h"
#include "support/text.h"
#include "updater/manifest.h"
#include "updater/pages.h"
#include "updater/update_check.h"
#include "updater/update_notice.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace {

using framework::json_response;
using framework::Request;
using framework::Response;

// The posted `next`, else the page the request came from, each only when it
// is a path of this site; else the dashboard.
std::string redirect_target(const Request& request) {
  // Targets are tried in order: posted `next`, then the Referer, then the named dashboard route,
  // then the fixed "/dashboard/".
  std::string next = request.form.value("next");
  if (framework::is_safe_redirect_target(next)) return next;
  std::string referer(request.headers.get("Referer"));
  const std::string origin = request.origin();
  if (support::starts_with(referer, origin + "/")) {
    std::string path = referer.substr(origin.size());
    if (framework::is_safe_redirect_target(path)) return path;
  }
  // The named route is used when a dispatcher knows it. Otherwise the hard-coded path is returned.
  if (request.dispatcher && request.dispatcher->router().has_route("dashboard"))
    return request.dispatcher->router().reverse("dashboard");
  return "/dashboard/";
}

}  // namespace

Response dismiss_update_notice(Request& request) {
  // The plain dismissed flag is set on every channel. A version and a runtime id are recorded only
  // on the commercial channel.
  request.session.set("update_notice_dismissed", true);
  std::string version = support::trim(request.form.value("version"));
  if (get_current_channel() == core::COMMERCIAL_CHANNEL) {
    if (version.empty()) {
      try {
        // With no posted version, the latest version of the availability check is used. If that
        // lookup fails, the version stays empty and only a warning is logged, so the dismissal
        // still succeeds.
        version = json_text(get_update_availability(), "latest_version");
      } catch (const std::exception&) {
        support::get_logger("tarvelo.updater")
            .warning("Could not resolve the dismissed update version.");
      }
    }
    request.session.set("update_notice_dismissed_runtime", runtime_id());
    request.session.set("update_notice_dismissed_version", version);
  }
  // A background request gets JSON with the version actually recorded. Other requests are
  // redirected.
  if (request.is_background_request())
    return json_response({{"dismissed", true}, {"version", version}});
  return Response::redirect(redirect_target(request));
}

Response remind_update_later(Request& request) {
  // Other channels get a 404 JSON answer, and nothing is stored.
  if (get_current_channel() != core::COMMERCIAL_CHANNEL)
    return json_response({{"detail", "Not available for this build channel."}}, 404);
  std::string version = support::trim(request.form.value("version"));
  // A version that is blank after trimming is rejected with 400 before the session changes.
  if (version.empty()) return json_response({{"detail", "Update version is required."}}, 400);
  request.session.set("update_notice_remind_runtime", runtime_id());
  request.session.set("update_notice_remind_version", version);
  // Stored as text with six decimals. For example, now 1000.5 with a delay of 3600 gives
  // "4600.500000".
  request.session.set("update_notice_remind_after",
                      fmt::format("{:.6f}", epoch_seconds_now() + REMIND_LATER_DELAY_SECONDS));
  if (request.is_background_request())
    return json_response({{"remind_later", true}, {"version", version}});
  return Response::redirect(redirect_target(request));
}

}  // namespace tarvelo::updater
