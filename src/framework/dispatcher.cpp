// The dispatcher: the middleware chain around the router, exceptions turned
// into error answers, and the framework's plain error pages.
#include "framework/dispatcher.h"

#include "framework/disk_full.h"
#include "framework/errors.h"
#include "framework/server_proof.h"
#include "framework/templates.h"
#include "support/logging.h"

namespace tarvelo::framework {
namespace {

support::Logger& request_logger() { return support::get_logger("framework.request"); }

// Titles of the framework's own pages; any status not listed here, 500 included, gets the general
// title.
std::string_view latvian_title(int status) {
  switch (status) {
    case 400:
      return "Nederīgs pieprasījums";
    case 403:
      return "Piekļuve liegta";
    case 404:
      return "Lapa nav atrasta";
    case 405:
      return "Metode nav atļauta";
    case 413:
      return "Pieprasījums ir pārāk liels";
    case kDiskFullStatus:
      return "Diskā nepietiek vietas";
    default:
      return "Sistēmas kļūda";
  }
}

Response plain_error_page(int status, std::string_view reason, bool debug, const Request& request) {
  // For example, 404 gives "Lapa nav atrasta (404)".
  std::string title = std::string(latvian_title(status)) + " (" + std::to_string(status) + ")";
  std::string body = "<!DOCTYPE html>\n<html lang=\"lv\">\n<head><meta charset=\"utf-8\"><title>" +
                     escape_html(title) + "</title></head>\n<body>\n<h1>" + escape_html(title) +
                     "</h1>\n";
  // Outside debugging, the disk-full page is the only one that explains itself; every other page
  // shows just its title.
  if (status == kDiskFullStatus) body += std::string("<p>") + kDiskFullMessage + "</p>\n";
  // The method, path and reason appear only when debugging, each escaped because they come from
  // the request or from exception text.
  if (debug) {
    body += "<p>" + escape_html(request.method) + " " + escape_html(request.full_path()) + "</p>\n";
    body += "<pre>" + escape_html(reason) + "</pre>\n";
  }
  body += "</body>\n</html>\n";
  return Response::html(std::move(body), status);
}

}  // namespace

void apply_security_headers(Response& response, const FrameworkConfig& config,
                            const Request* request) {
  // set_default leaves alone any header a page or middleware has already set; the proof below uses
  // set instead.
  response.headers.set_default("X-Content-Type-Options", "nosniff");
  response.headers.set_default("Referrer-Policy", "same-origin");
  response.headers.set_default("Cross-Origin-Opener-Policy", "same-origin");
  response.headers.set_default("X-Frame-Options", "DENY");
  if (!config.content_security_policy.empty())
    response.headers.set_default("Content-Security-Policy", config.content_security_policy);
  // The proof needs both the configured secret and a non-empty challenge cookie; with no request
  // (the default) only the fixed headers are applied.
  if (!config.server_token.empty() && request) {
    auto challenge = request->cookies.find(SERVER_CHALLENGE_COOKIE);
    if (challenge != request->cookies.end() && !challenge->second.empty()) {
      response.headers.set(SERVER_PROOF_HEADER,
                           server_proof(config.server_token, challenge->second));
    }
  }
}

// config_ is declared before templates_, so it is initialised first, and the engine reads the
// moved-in copy rather than the moved-from parameter.
Dispatcher::Dispatcher(FrameworkConfig config)
    : config_(std::move(config)),
      templates_(std::make_unique<TemplateEngine>(config_.template_dirs, config_.cache_templates)) {
}

Dispatcher::~Dispatcher() = default;

void Dispatcher::use(Middleware middleware) { middleware_.push_back(std::move(middleware)); }

void Dispatcher::add_context_processor(ContextProcessor processor) {
  processors_.push_back(std::move(processor));
}

void Dispatcher::set_error_renderer(ErrorRenderer renderer) {
  error_renderer_ = std::move(renderer);
}

Handler Dispatcher::guarded(Handler handler) const {
  // Any exception becomes an error answer at this layer, so the layer outside receives an ordinary
  // Response and can still add headers to it.
  return [this, handler = std::move(handler)](Request& request) -> Response {
    try {
      return handler(request);
    } catch (...) {
      return exception_response(request);
    }
  };
}

Handler Dispatcher::build_chain() const {
  Handler inner = guarded([this](Request& request) { return route(request); });
  // Walking the list backwards wraps the last added middleware first, so the first added ends up
  // outermost: use(A), use(B) gives A(B(route)), with each layer guarded.
  for (auto it = middleware_.rbegin(); it != middleware_.rend(); ++it) {
    inner = guarded([middleware = *it, next = std::move(inner)](Request& request) {
      return middleware(request, next);
    });
  }
  return inner;
}

Response Dispatcher::route(Request& request) const {
  auto match = router_.resolve(request.path, request.method);
  // A path no route knows gives 404; a path known only for other methods gives 405 together with
  // an Allow header for that route.
  if (!match) return error_response(request, 404, "No route matches " + request.path);
  if (!match->method_allowed) {
    Response response = error_response(request, 405, "Method " + request.method + " not allowed");
    response.headers.set("Allow", match->route->allow_header());
    return response;
  }
  // The route's first name becomes the request's route name.
  request.route_name = match->route->names().front();
  request.params = std::move(match->params);
  return match->route->handler()(request);
}

Response Dispatcher::exception_response(Request& request) const {
  // This is called only from inside a catch handler: the bare throw rethrows the active exception
  // so that the clauses below can sort it by type. The specific classes come before std::exception
  // because they derive from it; DisallowedHost is caught as SuspiciousOperation.
  try {
    throw;
  } catch (const SuspiciousOperation& e) {
    request_logger().warning("Bad request {} {}: {}", request.method, request.path, e.what());
    return error_response(request, 400, e.what());
  } catch (const PermissionDenied& e) {
    request_logger().warning("Forbidden {} {}: {}", request.method, request.path, e.what());
    return error_response(request, 403, e.what());
  } catch (const Http404& e) {
    return error_response(request, 404, e.what());
  } catch (const std::exception& e) {
    // A full disk is answered with 507 rather than 500.
    if (is_disk_full(e)) {
      request_logger().error("Disk full: {} {}: {}", request.method, request.path, e.what());
      return error_response(request, kDiskFullStatus, e.what());
    }
    request_logger().error("Internal Server Error: {} {}: {}", request.method, request.path,
                           e.what());
    return error_response(request, 500, e.what());
  } catch (...) {
    request_logger().error("Internal Server Error: {} {}: unknown exception", request.method,
                           request.path);
    return error_response(request, 500, "unknown exception");
  }
}

Response Dispatcher::error_response(Request& request, int status, std::string_view reason) const {
  // The application's renderer is skipped when debugging. Whatever status its page carries is
  // replaced by the requested one. An empty result, or a std::exception it throws (which is
  // logged), falls back to the plain page.
  if (!config_.debug && error_renderer_) {
    try {
      if (std::optional<Response> page = error_renderer_(request, status, reason)) {
        page->status = status;
        return std::move(*page);
      }
    } catch (const std::exception& e) {
      request_logger().error("Error page {} failed: {}", status, e.what());
    }
  }
  return plain_error_page(status, reason, config_.debug, request);
}

Response Dispatcher::dispatch(Request& request) const {
  // This is set before the chain runs so that middleware, error_response and reverse() can reach
  // the dispatcher.
  request.dispatcher = this;
  // The chain is built once, on the first dispatch, even when several threads dispatch at once;
  // middleware added afterwards are not part of it.
  std::call_once(chain_once_, [this] { chain_ = build_chain(); });
  try {
    // The security-header filter at the head of the chain has set them.
    return chain_(request);
  } catch (...) {
    // Only an error page that itself failed gets here, past every filter.
    Response response =
        plain_error_page(500, "error while answering an error", config_.debug, request);
    // This answer never passed through the chain's header filter, so the headers are applied here.
    apply_security_headers(response, config_, &request);
    return response;
  }
}

std::string reverse(const Request& request, std::string_view name,
                    std::initializer_list<UrlArg> args) {
  // A request that has not been dispatched has no dispatcher to resolve names with.
  if (!request.dispatcher) throw NoReverseMatch("reverse() needs a dispatched request");
  return request.dispatcher->router().reverse(name, args);
}

Response redirect_to(const Request& request, std::string_view name,
                     std::initializer_list<UrlArg> args) {
  return Response::redirect(reverse(request, name, args));
}

}  // namespace tarvelo::framework
