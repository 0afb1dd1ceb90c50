// Common handling: the Host header must name an allowed host.
#include "framework/errors.h"
#include "framework/host_validation.h"
#include "framework/middleware.h"

namespace tarvelo::framework {

Middleware common_middleware() {
  return [](Request& request, const Handler& next) {
    std::string_view host = request.headers.get("Host");
    if (!host.empty() || request.headers.has("Host")) {
      if (!is_allowed_host(host, request.dispatcher->config().allowed_hosts))
        throw DisallowedHost("Invalid HTTP_HOST header: '" + std::string(host) + "'");
    }
    return next(request);
  };
}

}  // namespace tarvelo::framework
