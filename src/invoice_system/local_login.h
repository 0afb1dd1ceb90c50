// The local-login rule (LocalLoginRequiredMiddleware), between authentication
// and flash messages: admin paths answer 404 while the admin surface is off
// and lead to /admin-access/ until the session passed it; an anonymous user
// goes to the start page; a logged-in user without a stored documents folder
// goes to the set-up page. A short list of paths is exempt. Thread-safe.
#pragma once

#include <string_view>

#include "framework/dispatcher.h"
#include "invoice_system/shell_config.h"

namespace tarvelo::invoice_system {

inline constexpr std::string_view ADMIN_ACCESS_VERIFIED_KEY = "admin_access_verified";

// Whether the rule lets `path` through without a login (for `method`, and
// whether somebody is logged in).
bool is_login_exempt(std::string_view path, std::string_view method, bool authenticated);

framework::Middleware local_login_required_middleware(ShellConfig shell);

}  // namespace tarvelo::invoice_system
