// Loads and saves the request's session around the page.
#include "framework/middleware.h"
#include "framework/session_store.h"

namespace tarvelo::framework {

Middleware session_middleware() {
  return [](Request& request, const Handler& next) {
    const FrameworkConfig& config = request.dispatcher->config();
    request.has_session = true;
    auto cookie = request.cookies.find(config.session_cookie_name);
    // An empty cookie value counts as no cookie. When load_session finds nothing, the session
    // stays empty with no key.
    bool had_cookie = cookie != request.cookies.end() && !cookie->second.empty();
    if (had_cookie) load_session(cookie->second, request.session);

    Response response = next(request);

    Session& session = request.session;
    // Changes made by a page that failed with a server error (status 500 and above) are dropped,
    // not stored.
    if (!session.modified() || response.status >= 500) return response;
    // An emptied session, as after flush on logout, removes both stored rows. The cookie is
    // deleted only if the browser sent one.
    if (session.empty()) {
      delete_session(session.previous_key());
      delete_session(session.key());
      session.mark_saved({});
      if (had_cookie) response.delete_cookie(config.session_cookie_name);
      return response;
    }
    // This gives a new key when the session has none. Re-sending the cookie on every save renews
    // its max_age.
    save_session(session, config.session_cookie_age);
    Cookie c;
    c.name = config.session_cookie_name;
    c.value = session.key();
    c.max_age = config.session_cookie_age;
    c.http_only = true;
    c.secure = config.secure_cookies;
    c.same_site = "Lax";
    response.set_cookie(std::move(c));
    return response;
  };
}

}  // namespace tarvelo::framework
