// Dispatcher: runs a Request through the middleware chain and the router and
// returns a Response. The HTTP server adapter, the test client and in-process
// callers (management commands) all use it, so every request sees the same
// chain.
//
// Middleware are functions that get the request and the rest of the chain
// (`next`); they may answer themselves or call next and change its answer.
// They run in the order added, outermost first; framework/middleware.h has
// the standard pieces and install_standard_middleware() for the usual order.
//
// Errors: SuspiciousOperation -> 400, PermissionDenied -> 403, Http404 -> 404,
// any other exception -> 500 (logged with the path). Each layer converts an
// exception into such an answer, so the outer middleware (security headers)
// still see it. Error answers come from the error renderer (the application's
// error pages) or, when debugging or without a renderer, from the framework's
// plain pages.
//
// Set-up (use, router, templates, context processors, error renderer) happens on
// one thread before the first dispatch; dispatch() is then thread-safe. The
// Dispatcher must outlive every request it dispatches.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/config.h"
#include "framework/request.h"
#include "framework/response.h"
#include "framework/router.h"

namespace tarvelo::framework {

class TemplateEngine;
class TemplateData;

using Middleware = std::function<Response(Request&, const Handler& next)>;
// Adds entries to every template context rendered with a request (the page
// context); runs before the page's own entries, which take precedence.
using ContextProcessor = std::function<void(Request&, TemplateData&)>;
// Builds the error page for `status` (400, 403, 404, 405, 500); `reason` is an
// English diagnostic text not meant for the user. No value (or an exception,
// which is logged) gives the framework's plain page. Not used when debugging.
using ErrorRenderer =
    std::function<std::optional<Response>(Request&, int status, std::string_view reason)>;

class Dispatcher {
 public:
  explicit Dispatcher(FrameworkConfig config);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  const FrameworkConfig& config() const { return config_; }
  Router& router() { return router_; }
  const Router& router() const { return router_; }
  const TemplateEngine& templates() const { return *templates_; }

  // Appends a middleware inside those added before.
  void use(Middleware middleware);
  void add_context_processor(ContextProcessor processor);
  const std::vector<ContextProcessor>& context_processors() const { return processors_; }
  void set_error_renderer(ErrorRenderer renderer);

  // Runs the whole chain. Never throws. The chain's security-header filter
  // (security_headers_middleware) gives every answer the security headers
  // and the server token; the answer made here when the chain itself fails
  // gets them from dispatch.
  Response dispatch(Request& request) const;

  // The error answer for `status` as this dispatcher would give it.
  Response error_response(Request& request, int status, std::string_view reason) const;

 private:
  Handler build_chain() const;
  Handler guarded(Handler handler) const;
  Response route(Request& request) const;
  Response exception_response(Request& request) const;

  FrameworkConfig config_;
  Router router_;
  std::unique_ptr<TemplateEngine> templates_;
  std::vector<Middleware> middleware_;
  std::vector<ContextProcessor> processors_;
  ErrorRenderer error_renderer_;
  mutable std::once_flag chain_once_;
  mutable Handler chain_;
};

// Sets each security header the answer does not carry yet and, when the
// launcher's secret is configured and `request` carries the window's challenge
// cookie, the proof of this server (see server_proof.h).
void apply_security_headers(Response& response, const FrameworkConfig& config,
                            const Request* request = nullptr);

// The route path of `name` (see Router::reverse) through the request's dispatcher.
std::string reverse(const Request& request, std::string_view name,
                    std::initializer_list<UrlArg> args = {});
// A 302 to the route named `name`.
Response redirect_to(const Request& request, std::string_view name,
                     std::initializer_list<UrlArg> args = {});

}  // namespace tarvelo::framework
