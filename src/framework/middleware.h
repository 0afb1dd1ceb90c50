// The standard middleware pieces. Each factory returns a Middleware for
// Dispatcher::use; install_standard_middleware() adds them in the order every
// request passes them:
//   security headers, static files, sessions, common handling (Host check),
//   CSRF, authentication, [the application's rule], flash messages,
//   clickjacking.
// Each reads what it needs from the dispatcher's FrameworkConfig (through the
// request) at request time. All are thread-safe.
#pragma once

#include "framework/dispatcher.h"

namespace tarvelo::framework {

// X-Content-Type-Options: nosniff, Referrer-Policy: same-origin,
// Cross-Origin-Opener-Policy: same-origin, X-Frame-Options: DENY and the
// configured Content-Security-Policy, on every answer (kept when a page set
// its own).
Middleware security_headers_middleware();

// GET/HEAD of a file under static_url found in one of the static roots
// (through the path guard) is answered here; anything else goes on.
Middleware static_files_middleware();

// Loads the session named by the session cookie from the database before the
// page and saves it after, when it changed (a new key sets the cookie, an
// emptied session deletes its row and the cookie).
Middleware session_middleware();

// The Host check: a Host header that is not in allowed_hosts answers 400.
Middleware common_middleware();

// For every method but GET, HEAD, OPTIONS and TRACE: the Origin header (or,
// without it, the Referer) must name this server (or a trusted origin), and
// the posted token (form field or header) must equal the CSRF cookie;
// otherwise 403. Sends the CSRF cookie when a page used the token.
Middleware csrf_middleware();

// Sets request.user from the session (the user must exist, be active and
// still have the password the session was made with).
Middleware authentication_middleware();

// Loads the flash messages (signed cookie, then session) and stores those not
// shown.
Middleware messages_middleware();

// X-Frame-Options: DENY unless the page set its own.
Middleware clickjacking_middleware();

// Adds the pieces above in the standard order, with `application_rule` (the
// local-login rule) between authentication and flash messages when given.
void install_standard_middleware(Dispatcher& dispatcher, Middleware application_rule = {});

}  // namespace tarvelo::framework
