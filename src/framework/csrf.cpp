// CSRF protection: the token cookie, the posted token and the Origin/Referer
// check on every unsafe method.
#include <algorithm>

#include "framework/middleware.h"
#include "support/crypto.h"

namespace tarvelo::framework {
namespace {

// Accepts a cookie value only when it is 32 to 64 characters long and uses nothing but ASCII
// letters, digits, '-' and '_'; any other cookie value is treated as absent and replaced.
bool well_formed_token(std::string_view token) {
  return token.size() >= 32 && token.size() <= 64 &&
         std::all_of(token.begin(), token.end(), [](char c) {
           // The cast to unsigned char keeps bytes above 127 from reaching isalnum as negative
           // values, which it does not accept.
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
         });
}

// "scheme://host[:port]" of an absolute URL, or empty when it has none.
std::string url_origin(std::string_view url) {
  std::size_t sep = url.find("://");
  // A separator at position 0 means there is no scheme, so there is no origin.
  if (sep == std::string_view::npos || sep == 0) return {};
  std::size_t end = url.find_first_of("/?#", sep + 3);
  std::string_view origin = url.substr(0, end);
  // Nothing between "://" and the cut means there is no host.
  if (origin.size() == sep + 3) return {};
  std::string out(origin);
  // Lowercased so that scheme and host compare without regard to case.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_trusted_origin(const Request& request, const std::string& origin) {
  // The request's own origin is cut the same way as the header values, so the two compare as equal
  // strings.
  std::string own = url_origin(request.origin() + "/");
  // An empty origin never matches the request's own, even when that one is empty too.
  if (!origin.empty() && origin == own) return true;
  const auto& trusted = request.dispatcher->config().csrf_trusted_origins;
  return std::any_of(trusted.begin(), trusted.end(),
                     [&](const std::string& t) { return url_origin(t + "/") == origin; });
}

// The reason for refusing an unsafe request, or empty when it may pass.
std::string check(Request& request) {
  const FrameworkConfig& config = request.dispatcher->config();
  // Origin is checked in preference to Referer; when neither header is present, only the token is
  // checked.
  if (request.headers.has("Origin")) {
    std::string origin = url_origin(std::string(request.headers.get("Origin")) + "/");
    if (!is_trusted_origin(request, origin))
      return "Origin checking failed - " + std::string(request.headers.get("Origin")) +
             " does not match any trusted origins.";
  } else if (request.headers.has("Referer")) {
    // Referer is a full URL, so nothing is appended; a relative or schemeless Referer gives an
    // empty origin and is refused as malformed.
    std::string origin = url_origin(request.headers.get("Referer"));
    if (origin.empty()) return "Referer checking failed - Referer is malformed.";
    if (!is_trusted_origin(request, origin))
      return "Referer checking failed - " + std::string(request.headers.get("Referer")) +
             " does not match any trusted origins.";
  }
  // The middleware sets the token value only from a well-formed cookie, so a missing or malformed
  // cookie ends here.
  if (request.csrf_token_value.empty()) return "CSRF cookie not set.";
  // The form field takes precedence; the header is read only when the field is empty or absent.
  std::string posted = request.form.value(config.csrf_field_name);
  if (posted.empty()) posted = std::string(request.headers.get(config.csrf_header_name));
  if (posted.empty()) return "CSRF token missing.";
  // The comparison takes the same time however many leading characters match.
  if (!support::constant_time_equals(posted, request.csrf_token_value))
    return "CSRF token incorrect.";
  return {};
}

}  // namespace

// The token is made lazily: the first page that asks for one without a valid cookie creates it and
// flags the cookie to be sent with the answer.
const std::string& Request::csrf_token() {
  if (csrf_token_value.empty()) {
    csrf_token_value = support::urlsafe_b64encode(support::random_bytes(32));
    csrf_cookie_needs_update = true;
  }
  return csrf_token_value;
}

Middleware csrf_middleware() {
  return [](Request& request, const Handler& next) {
    const FrameworkConfig& config = request.dispatcher->config();
    auto cookie = request.cookies.find(config.csrf_cookie_name);
    if (cookie != request.cookies.end() && well_formed_token(cookie->second))
      request.csrf_token_value = cookie->second;
    else if (cookie != request.cookies.end())
      request.csrf_cookie_needs_update = true;  // replace a malformed cookie

    Response response;
    // Safe methods skip every check.
    std::string refusal = request.is_safe_method() ? std::string() : check(request);
    if (!refusal.empty()) {
      // The refusal goes through error_response, so the application's 403 page is used when one is
      // set and not debugging.
      response =
          request.dispatcher->error_response(request, 403, "CSRF verification failed. " + refusal);
    } else {
      response = next(request);
    }
    // Checked after the handler has run, so a token first made while rendering the page reaches
    // the browser. A malformed cookie is replaced only when the page has asked for a token.
    if (request.csrf_cookie_needs_update && !request.csrf_token_value.empty()) {
      Cookie c;
      c.name = config.csrf_cookie_name;
      c.value = request.csrf_token_value;
      c.max_age = config.csrf_cookie_age;
      c.http_only = false;  // page scripts send it back in the X-CSRFToken header
      c.secure = config.secure_cookies;
      c.same_site = "Lax";
      response.set_cookie(std::move(c));
    }
    return response;
  };
}

}  // namespace tarvelo::framework
