// Security headers on every answer, and the clickjacking guard.
#include "framework/middleware.h"

namespace tarvelo::framework {

// Runs after the inner chain returns, so the headers go on whatever answer the inner middleware
// and page produced.
Middleware security_headers_middleware() {
  return [](Request& request, const Handler& next) {
    Response response = next(request);
    apply_security_headers(response, request.dispatcher->config(), &request);
    return response;
  };
}

Middleware clickjacking_middleware() {
  // Calls the inner chain first and adds the frame header to its answer afterwards.
  return [](Request& request, const Handler& next) {
    Response response = next(request);
    response.headers.set_default("X-Frame-Options", "DENY");
    return response;
  };
}

void install_standard_middleware(Dispatcher& dispatcher, Middleware application_rule) {
  dispatcher.use(security_headers_middleware());
  dispatcher.use(static_files_middleware());
  dispatcher.use(session_middleware());
  dispatcher.use(common_middleware());
  dispatcher.use(csrf_middleware());
  dispatcher.use(authentication_middleware());
  // An empty application_rule is skipped. Otherwise it is registered after authentication and
  // before messages.
  if (application_rule) dispatcher.use(std::move(application_rule));
  dispatcher.use(messages_middleware());
  dispatcher.use(clickjacking_middleware());
}

}  // namespace tarvelo::framework
