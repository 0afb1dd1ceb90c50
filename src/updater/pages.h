// The updater's pages: the update centre (`updates`), the start-up check
// (`startup_update_check`), and the notice's dismiss (`dismiss_update_notice`)
// and remind-later (`remind_update_later`) actions. The URL map routes to
// them; the three actions take POST only.
//
// Pages run on request threads and keep no state between requests but the
// session's and the start-up check lock. Refusals are flash messages or JSON
// answers; the start-up check never fails the page.
#pragma once

#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::updater {

framework::Response updates_page(framework::Request& request);
framework::Response startup_update_check(framework::Request& request);
framework::Response dismiss_update_notice(framework::Request& request);
framework::Response remind_update_later(framework::Request& request);

}  // namespace tarvelo::updater
