// Router: the URL map. Patterns are relative to the server root and matched
// exactly, first route first ("" is the root, "clients/<int:pk>/edit/").
// Placeholders: <int:name> a decimal number, <str:name> one non-empty path
// segment, <path:name> the non-empty rest (with slashes). Each route has one
// or more names for reverse(); a route may be limited to some methods, and a
// path that matches only with another method answers 405 with Allow.
//
// Set up on one thread before serving; afterwards resolve/reverse are const
// and may be called from any thread. Route references stay valid (routes are
// never moved).
#pragma once

#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelo::framework {

struct Request;
struct Response;
using Handler = std::function<Response(Request&)>;

// reverse() could not build a path: unknown name or wrong arguments. A
// programming error, answered 500.
class NoReverseMatch : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// One argument for reverse(): a number or a text.
struct UrlArg {
  std::string text;
  template <std::integral T>
  UrlArg(T value) : text(std::to_string(value)) {}
  UrlArg(std::string_view value) : text(value) {}
  UrlArg(const std::string& value) : text(value) {}
  UrlArg(const char* value) : text(value) {}
};

class Route {
 public:
  // Another name for the same path (reverse gives the same path).
  Route& also_named(std::string name);
  // Only these methods (upper case); GET allows HEAD too. Others answer 405.
  // Without a list a route takes GET, HEAD, POST and OPTIONS.
  Route& methods(std::vector<std::string> allowed);

  const std::string& pattern() const { return pattern_; }
  const std::vector<std::string>& names() const { return names_; }
  const Handler& handler() const { return handler_; }
  bool allows(std::string_view method) const;
  // The Allow header value ("GET, HEAD" / "POST").
  std::string allow_header() const;

 private:
  friend class Router;
  struct Segment {
    enum Kind { Literal, Int, Str, Path } kind = Literal;
    std::string text;  // literal text or placeholder name
  };

  std::string pattern_;
  std::vector<std::string> names_;
  Handler handler_;
  const std::vector<std::string>& allowed_methods() const;
  std::vector<std::string> methods_;  // empty: GET, HEAD, POST, OPTIONS
  std::vector<Segment> segments_;
  bool trailing_slash_ = false;
};

struct RouteMatch {
  const Route* route = nullptr;
  std::vector<std::pair<std::string, std::string>> params;
  bool method_allowed = true;
};

class Router {
 public:
  // Adds a route. Throws std::invalid_argument for a malformed pattern.
  Route& add(std::string_view pattern, std::string name, Handler handler);

  // The first route whose pattern matches `path` (decoded, leading '/'); when
  // it does not allow `method`, method_allowed is false. No value: 404.
  std::optional<RouteMatch> resolve(std::string_view path, std::string_view method) const;

  // The absolute path of the route named `name` with the placeholders filled
  // from `args` in order (percent-encoded). Throws NoReverseMatch.
  std::string reverse(std::string_view name, std::initializer_list<UrlArg> args = {}) const;
  std::string reverse(std::string_view name, const std::vector<UrlArg>& args) const;
  bool has_route(std::string_view name) const;

  const std::deque<Route>& routes() const { return routes_; }

 private:
  const Route* find(std::string_view name) const;
  std::deque<Route> routes_;
};

}  // namespace tarvelo::framework
