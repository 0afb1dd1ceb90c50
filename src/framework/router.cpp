// Route patterns, matching and reverse.
#include "framework/router.h"

#include <algorithm>

#include "framework/query_dict.h"

namespace tarvelo::framework {
namespace {

// Splits on '/', keeping the empty piece between two consecutive slashes ("a//b" gives "a", "",
// "b"). One trailing slash adds no empty last piece, because the loop stops once pos reaches the
// size. An empty path gives no pieces.
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    out.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return out;
}

// An empty string fails, so <int:> never matches an empty segment. There is no length bound, so
// any run of digits fits.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Route& Route::also_named(std::string name) {
  names_.push_back(std::move(name));
  return *this;
}

Route& Route::methods(std::vector<std::string> allowed) {
  methods_ = std::move(allowed);
  return *this;
}

// What a route without a method list takes: a page is shown and posted to.
// PUT, PATCH and DELETE answer 405 unless a route names them.
const std::vector<std::string>& Route::allowed_methods() const {
  // Built once and returned by reference, so the reference callers hold stays valid for the life
  // of the program.
  static const std::vector<std::string> page_methods = {"GET", "POST", "OPTIONS"};
  return methods_.empty() ? page_methods : methods_;
}

bool Route::allows(std::string_view method) const {
  const std::vector<std::string>& allowed = allowed_methods();
  for (const std::string& m : allowed) {
    if (m == method) return true;
    // HEAD passes wherever GET is listed, in both the default list and an explicit one.
    if (m == "GET" && method == "HEAD") return true;
  }
  return false;
}

std::string Route::allow_header() const {
  const std::vector<std::string>& allowed = allowed_methods();
  std::string out;
  for (const std::string& m : allowed) {
    if (!out.empty()) out += ", ";
    out += m;
    // HEAD is inserted right after GET unless the list already names it, so the default list gives
    // "GET, HEAD, POST, OPTIONS".
    if (m == "GET" && std::find(allowed.begin(), allowed.end(), "HEAD") == allowed.end())
      out += ", HEAD";
  }
  return out;
}

Route& Router::add(std::string_view pattern, std::string name, Handler handler) {
  // "/clients/" and "clients/" give the same route, and pattern_ is stored without the leading
  // slash.
  if (!pattern.empty() && pattern.front() == '/') pattern.remove_prefix(1);
  Route route;
  route.pattern_ = std::string(pattern);
  route.names_.push_back(std::move(name));
  route.handler_ = std::move(handler);
  // The trailing slash becomes a flag and is cut off before splitting. For example, "clients/"
  // becomes one Literal "clients" with trailing_slash_ set. Both "" and "/" give no segments.
  route.trailing_slash_ = !pattern.empty() && pattern.back() == '/';
  std::string_view body = route.trailing_slash_ ? pattern.substr(0, pattern.size() - 1) : pattern;
  if (!body.empty()) {
    for (std::string_view seg : split_segments(body)) {
      Route::Segment s;
      // The size > 2 test sends "<>" to the else branch, where its brackets make it malformed. For
      // example, "<int:pk>" gives type "int" and name "pk".
      if (seg.size() > 2 && seg.front() == '<' && seg.back() == '>') {
        std::string_view inner = seg.substr(1, seg.size() - 2);
        std::size_t colon = inner.find(':');
        if (colon == std::string_view::npos)
          throw std::invalid_argument("Route placeholder without type: " + std::string(pattern));
        std::string_view type = inner.substr(0, colon);
        s.text = std::string(inner.substr(colon + 1));
        if (type == "int")
          s.kind = Route::Segment::Int;
        else if (type == "str")
          s.kind = Route::Segment::Str;
        else if (type == "path")
          s.kind = Route::Segment::Path;
        else
          throw std::invalid_argument("Unknown route placeholder type: " + std::string(pattern));
        if (s.text.empty())
          throw std::invalid_argument("Route placeholder without name: " + std::string(pattern));
      } else {
        // An empty segment comes from a doubled slash such as "a//b".
        if (seg.find_first_of("<>") != std::string_view::npos || seg.empty())
          throw std::invalid_argument("Malformed route pattern: " + std::string(pattern));
        s.text = std::string(seg);
      }
      route.segments_.push_back(std::move(s));
    }
    // Only the last segment may be a Path, because resolve lets a Path swallow the whole rest of
    // the body.
    for (std::size_t i = 0; i + 1 < route.segments_.size(); ++i)
      if (route.segments_[i].kind == Route::Segment::Path)
        throw std::invalid_argument("A <path:> placeholder must come last: " +
                                    std::string(pattern));
  }
  // Appending to a deque leaves earlier elements in place, so the returned reference stays usable
  // for also_named/methods chaining.
  routes_.push_back(std::move(route));
  return routes_.back();
}

std::optional<RouteMatch> Router::resolve(std::string_view path, std::string_view method) const {
  if (path.empty() || path.front() != '/') return std::nullopt;
  const std::string_view rel = path.substr(1);
  for (const Route& route : routes_) {
    std::vector<std::pair<std::string, std::string>> params;
    bool matched = false;
    // A route with no segments (the root) matches only the path "/".
    if (route.segments_.empty()) {
      matched = rel.empty();
    } else {
      std::string_view body = rel;
      if (route.trailing_slash_) {
        // "/clients" does not match "clients/": no slash is added or redirected here, and the next
        // route is tried.
        if (body.empty() || body.back() != '/') continue;
        body.remove_suffix(1);
      }
      // Walk the segments; `pos` is where the next one starts in `body`.
      std::size_t pos = 0;
      matched = true;
      for (std::size_t i = 0; i < route.segments_.size(); ++i) {
        const Route::Segment& seg = route.segments_[i];
        // pos passes the end once an earlier segment used the last character. For example, pattern
        // "a/b" against "/a" leaves pos at 2 with body size 1.
        if (pos > body.size()) {
          matched = false;
          break;
        }
        if (seg.kind == Route::Segment::Path) {
          std::string_view value = body.substr(pos);
          if (value.empty()) {
            matched = false;
            break;
          }
          params.emplace_back(seg.text, std::string(value));
          // Setting pos to size + 1 marks the body as fully used for the check after the loop.
          pos = body.size() + 1;
          break;
        }
        std::size_t slash = body.find('/', pos);
        std::size_t end = slash == std::string_view::npos ? body.size() : slash;
        std::string_view piece = body.substr(pos, end - pos);
        bool ok = seg.kind == Route::Segment::Literal ? piece == seg.text
                  : seg.kind == Route::Segment::Int   ? all_digits(piece)
                                                      : !piece.empty();
        if (!ok) {
          matched = false;
          break;
        }
        if (seg.kind != Route::Segment::Literal) params.emplace_back(seg.text, std::string(piece));
        // Skips the slash; at the end of the body this makes pos equal size + 1.
        pos = end + 1;
      }
      // Every character of the body must be used.
      if (matched && pos != body.size() + 1) matched = false;
    }
    if (!matched) continue;
    RouteMatch m;
    m.route = &route;
    m.params = std::move(params);
    // A pattern match with a disallowed method is still returned, so a later route with the same
    // pattern is never tried.
    m.method_allowed = route.allows(method);
    return m;
  }
  return std::nullopt;
}

// If several routes share a name, the first one added wins.
const Route* Router::find(std::string_view name) const {
  for (const Route& route : routes_)
    for (const std::string& n : route.names_)
      if (n == name) return &route;
  return nullptr;
}

bool Router::has_route(std::string_view name) const { return find(name) != nullptr; }

std::string Router::reverse(std::string_view name, std::initializer_list<UrlArg> args) const {
  return reverse(name, std::vector<UrlArg>(args));
}

std::string Router::reverse(std::string_view name, const std::vector<UrlArg>& args) const {
  const Route* route = find(name);
  if (!route) throw NoReverseMatch("No route named '" + std::string(name) + "'");
  std::string out = "/";
  std::size_t next_arg = 0;
  // Literals and filled placeholders are joined with '/'. A route without segments yields just
  // "/".
  for (std::size_t i = 0; i < route->segments_.size(); ++i) {
    const Route::Segment& seg = route->segments_[i];
    if (i > 0) out += '/';
    if (seg.kind == Route::Segment::Literal) {
      out += seg.text;
      continue;
    }
    if (next_arg >= args.size())
      throw NoReverseMatch("Too few arguments for route '" + std::string(name) + "'");
    const std::string& value = args[next_arg++].text;
    // For example, reverse("x", {5}) on "clients/<int:pk>/edit/" gives "/clients/5/edit/". A Str
    // value may not contain '/'; a Path value may.
    bool fits = seg.kind == Route::Segment::Int ? all_digits(value)
                : seg.kind == Route::Segment::Str
                    ? !value.empty() && value.find('/') == std::string::npos
                    : !value.empty();
    if (!fits)
      throw NoReverseMatch("Argument '" + value + "' does not fit route '" + std::string(name) +
                           "'");
    out += url_quote_path(value);
  }
  if (next_arg != args.size())
    throw NoReverseMatch("Too many arguments for route '" + std::string(name) + "'");
  // The segments check keeps the root at "/" rather than "//".
  if (route->trailing_slash_ && !route->segments_.empty()) out += '/';
  return out;
}

}  // namespace tarvelo::framework
