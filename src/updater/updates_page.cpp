// The update centre page and its actions.
#include <nlohmann/json.hpp>

#include "core/build_channel.h"
#include "framework/messages.h"
#include "framework/templates.h"
#include "support/text.h"
#include "updater/installation.h"
#include "updater/manifest.h"
#include "updater/pages.h"
#include "updater/prepare.h"
#include "updater/reconciliation.h"
#include "updater/update_check.h"
#include "updater/update_error.h"
#include "updater/update_notice.h"
#include "updater/updates_folder.h"
#include "updater/updates_page_context.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace {

using framework::Request;
using framework::Response;

// Every POST that does not hand over ends with a redirect to this address.
constexpr const char* kUpdatesPath = "/updates/";

// The hand-over: the page is rendered first, then the server lets go of its
// database connection and its log files before the page goes out; the page
// closes the window, and closing the window stops the server.
Response hand_over_page(Request& request, const Json& record) {
  record_application_closing_for_update();
  framework::TemplateData page{{"page_title", "Atjauninājuma instalators palaists"},
                               {"active_page", "updates"},
                               {"update_result", to_template_data(record)}};
  Response response = framework::render(request, "updater/update_installer_started.html", page);
  close_update_runtime_handles();
  return response;
}

// Runs one action; the answer when it is not the usual redirect.
std::optional<Response> run_action(Request& request, const std::string& action) {
  // The channel is read per action, so a commercial build is limited to check and install.
  const bool commercial = get_current_channel() == core::COMMERCIAL_CHANNEL;
  const std::string source = support::trim(request.form.value("manifest_source"));
  // A commercial build may check again (only its own manifest address, so the
  // page is never a dead end after a failed check) and install.
  if (commercial && action != "install" && action != "check") {
    framework::flash_error(request, "Šī atjauninājumu darbība komerciālajā versijā nav pieejama.");
    return std::nullopt;
  }
  if (action == "check") {
    // A commercial build ignores any submitted source and always checks its default address.
    // Example: form source "x" in a commercial build still checks
    // default_update_manifest_source().
    std::string chosen = source.empty() || commercial ? default_update_manifest_source() : source;
    // An empty choice here means no default is set either, so nothing is checked.
    if (chosen.empty()) {
      framework::flash_error(request,
                             "Atjauninājuma avots vēl nav norādīts. Atver tehnisko informāciju un "
                             "ievadi manifestu.");
      return std::nullopt;
    }
    framework::flash_success(request, json_text(check_update_unless_busy(chosen), "message"));
  } else if (action == "prepare") {
    // A blank source becomes no value, leaving prepare_update to choose its own source.
    Json record =
        prepare_update(source.empty() ? std::nullopt : std::optional<std::string>(source));
    framework::flash_success(request, json_text(record, "message"));
  } else if (action == "install") {
    Json record = start_update_installation();
    // Only a JSON `true` in `already_in_progress` marks a busy answer. Its message is shown as
    // info and the page redirects instead of handing over.
    if (record.value("already_in_progress", false) == true) {
      framework::flash_info(request, json_text(record, "message"));
      return std::nullopt;
    }
    // This is the only action whose answer is a page rather than the redirect.
    return hand_over_page(request, record);
  } else if (action == "post_update_check") {
    framework::flash_success(request, json_text(record_post_update_check(), "message"));
  } else {
    framework::flash_error(request, "Nezināma atjauninājuma darbība.");
  }
  return std::nullopt;
}

}  // namespace

// A POST runs one action and then redirects back here unless the install hands over; errors become
// flash messages, so reloading the page does not repeat the action.
Response updates_page(Request& request) {
  if (request.method == "POST") {
    // A form without `action` runs a check.
    const std::string action = request.form.value("action", "check");
    try {
      if (std::optional<Response> answer = run_action(request, action)) return std::move(*answer);
    } catch (const UpdateError& e) {
      // An UpdateError's message is shown to the user as it stands.
      framework::flash_error(request, e.what());
    } catch (const std::exception& e) {
      // Other exceptions are handled only when is_system_or_value_error accepts them; anything
      // else propagates. Handled ones are logged with their kind and flattened detail, and the
      // user sees a generic message.
      if (!is_system_or_value_error(e)) throw;
      guarded_update_log("Update action failed unexpectedly: action=" + action +
                         " error_type=" + error_kind(e) + " detail=" + flatten_detail(e.what()));
      framework::flash_error(request, "Atjauninājumu darbība neizdevās. Mēģini vēlreiz vēlāk.");
    }
    return Response::redirect(kUpdatesPath);
  }

  framework::TemplateData page;
  try {
    // If the page state cannot be read, the page still renders with a title, the active tab and
    // the fallback notice, plus an error flash.
    page = get_updates_page_context(request);
  } catch (const std::exception& e) {
    if (!is_system_or_value_error(e)) throw;
    guarded_update_log("Update page state could not be read: error_type=" + error_kind(e) +
                       " detail=" + flatten_detail(e.what()));
    page = framework::TemplateData{{"page_title", "Atjauninājumi"},
                                   {"active_page", "updates"},
                                   {"update_notice", to_template_data(fallback_update_notice())}};
    framework::flash_error(request, "Atjauninājumu stāvokli neizdevās nolasīt.");
  }
  // A signed-in commercial visit acknowledges the latest version for this run. This needs
  // `is_available` true and a non-empty `latest_version` in the rendered notice.
  if (request.is_authenticated() && get_current_channel() == core::COMMERCIAL_CHANNEL) {
    const framework::TemplateData* notice = page.find("update_notice");
    const framework::TemplateData* available = notice ? notice->find("is_available") : nullptr;
    const framework::TemplateData* latest = notice ? notice->find("latest_version") : nullptr;
    if (available && available->as_bool() && latest && !latest->as_string().empty())
      acknowledge_update_notice(request, latest->as_string());
  }
  return framework::render(request, "updater/updates.html", page);
}

}  // namespace tarvelo::updater
