// The administrator access page in front of the administration site.
#include "core/admin_access.h"
#include "core/logger.h"
#include "core/settings.h"
#include "framework/errors.h"
#include "framework/messages.h"
#include "framework/templates.h"
#include "invoice_system/local_login.h"
#include "invoice_system/pages.h"

namespace tarvelo::invoice_system {
namespace {

using framework::TemplateData;

// One message serves both a blocked address and a wrong code.
constexpr const char* kAccessDenied = "Piekļuve liegta. Pārbaudiet piekļuves kodu.";

Response render_access_page(Request& request, bool blocked) {
  return framework::render(
      request, "admin_access.html",
      TemplateData{
          {"page_title", "Admin piekļuve"}, {"access_blocked", blocked}, {"active_page", "admin"}});
}

}  // namespace

// Checks run in order: disabled surface, already verified session, blocked address, then the
// posted code. A blocked address gets the page without its code being compared or an attempt being
// recorded.
Response admin_access(Request& request) {
  if (!core::is_admin_surface_enabled())
    throw framework::Http404("Admin surface is not available.");
  // The same flag is what local_login_required_middleware requires before letting a request reach
  // /admin/.
  if (request.session.get_flag(ADMIN_ACCESS_VERIFIED_KEY)) return Response::redirect("/admin/");
  const std::string ip = core::get_client_ip(request);
  if (core::is_admin_access_blocked(ip)) {
    framework::flash_error(request, kAccessDenied);
    return render_access_page(request, true);
  }
  if (request.method == "POST") {
    if (core::admin_access_code_matches(request.form.value("verification_code"),
                                        core::settings().admin_access_code)) {
      // Both outcomes are recorded against the client address, the failures below as well.
      core::record_admin_access_attempt(ip, true);
      request.session.set(ADMIN_ACCESS_VERIFIED_KEY, framework::Session::Value(true));
      return Response::redirect("/admin/");
    }
    core::record_admin_access_attempt(ip, false);
    core::log_warning("Wrong administrator access code from {}", ip);
    framework::flash_error(request, kAccessDenied);
  }
  return render_access_page(request, false);
}

}  // namespace tarvelo::invoice_system
