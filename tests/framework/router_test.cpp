/*
 * Checks a `Router` that maps path patterns to named routes. Placeholders are typed as int, str or
 * path. `resolve` matches a path and a method, returning the captured parameters and whether the
 * method is allowed. `reverse` builds a path from a route name and its arguments. Every test
 * builds its own router with `make_router`, and trailing slashes must match exactly.
 */
#include "framework/router.h"

#include <gtest/gtest.h>

#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::framework {
namespace {

Router make_router() {
  Router r;
  auto page = [](Request&) { return Response::text("x"); };
  r.add("", "home", page);
  r.add("favicon.ico", "favicon", page);
  // `also_named` adds a second name; `names().front()` stays "clients", while `reverse` also
  // accepts "client_list".
  r.add("clients/", "clients", page).also_named("client_list");
  r.add("clients/<int:pk>/", "client_detail", page);
  r.add("clients/<int:pk>/vat-evidence/<int:evidence_pk>/<str:file_type>/", "evidence", page);
  // Limiting the route to POST still lets GET match, but with `method_allowed` false, so the route
  // can still give an Allow header.
  r.add("logout/", "logout", page).methods({"POST"});
  r.add("static/licenses/<path:rest>", "license", page);
  return r;
}

TEST(RouterTest, MatchesExactPathsAndTypedSegments) {
  Router r = make_router();
  struct Case {
    const char* path;
    const char* route;  // first name, or "" for no match
    const char* param;  // "name=value" of the first placeholder
  };
  // An int segment refuses "4x", a str segment refuses an empty value, and a path segment takes
  // slashes but not an empty rest.
  const Case cases[] = {
      {"/", "home", ""},
      {"/favicon.ico", "favicon", ""},
      {"/favicon.ico/", "", ""},
      {"/clients/", "clients", ""},
      {"/clients", "", ""},
      {"/clients/42/", "client_detail", "pk=42"},
      {"/clients/4x/", "", ""},
      {"/clients/42/extra/", "", ""},
      {"/clients/7/vat-evidence/3/pdf/", "evidence", "pk=7"},
      {"/clients/7/vat-evidence/3//", "", ""},
      {"/static/licenses/a/b.json", "license", "rest=a/b.json"},
      {"/static/licenses/", "", ""},
      {"/nothing/", "", ""},
  };
  for (const Case& c : cases) {
    auto m = r.resolve(c.path, "GET");
    if (std::string(c.route).empty()) {
      EXPECT_FALSE(m) << c.path;
      continue;
    }
    ASSERT_TRUE(m) << c.path;
    EXPECT_EQ(m->route->names().front(), c.route) << c.path;
    if (*c.param) {
      ASSERT_FALSE(m->params.empty()) << c.path;
      EXPECT_EQ(m->params[0].first + "=" + m->params[0].second, c.param);
    }
  }
}

TEST(RouterTest, MethodLimitsGiveAllowHeader) {
  Router r = make_router();
  auto m = r.resolve("/logout/", "GET");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->method_allowed);
  EXPECT_EQ(m->route->allow_header(), "POST");
  EXPECT_TRUE(r.resolve("/logout/", "POST")->method_allowed);
  EXPECT_TRUE(r.resolve("/", "HEAD")->method_allowed);
  // A route without a list takes what a page is sent, and nothing else.
  for (const char* method : {"GET", "HEAD", "POST", "OPTIONS"})
    EXPECT_TRUE(r.resolve("/", method)->method_allowed) << method;
  for (const char* method : {"PUT", "PATCH", "DELETE"})
    EXPECT_FALSE(r.resolve("/", method)->method_allowed) << method;
  // A route with no list of methods answers a refused method with an Allow header naming its four
  // default methods.
  EXPECT_EQ(r.resolve("/", "PUT")->route->allow_header(), "GET, HEAD, POST, OPTIONS");
}

TEST(RouterTest, ReverseFillsPlaceholdersAndRefusesWrongArguments) {
  Router r = make_router();
  EXPECT_EQ(r.reverse("home"), "/");
  EXPECT_EQ(r.reverse("client_list"), "/clients/");
  EXPECT_EQ(r.reverse("client_detail", {42}), "/clients/42/");
  EXPECT_EQ(r.reverse("evidence", {7, 3, "pdf"}), "/clients/7/vat-evidence/3/pdf/");
  // A path argument keeps its slashes but percent-encodes the space; a str argument with a slash
  // is refused below.
  EXPECT_EQ(r.reverse("license", {"dir/a b.json"}), "/static/licenses/dir/a%20b.json");
  EXPECT_THROW(r.reverse("nope"), NoReverseMatch);
  EXPECT_THROW(r.reverse("client_detail"), NoReverseMatch);
  EXPECT_THROW(r.reverse("client_detail", {"abc"}), NoReverseMatch);
  // Too few arguments, too many, and arguments of the wrong type each throw `NoReverseMatch`.
  EXPECT_THROW(r.reverse("client_detail", {1, 2}), NoReverseMatch);
  EXPECT_THROW(r.reverse("evidence", {1, 2, "a/b"}), NoReverseMatch);
}

TEST(RouterTest, MalformedPatternsAreRefused) {
  Router r;
  auto page = [](Request&) { return Response::text("x"); };
  // Malformed patterns are refused when added: an unknown converter, a path placeholder that is
  // not last, and an empty segment.
  EXPECT_THROW(r.add("a/<float:x>/", "a", page), std::invalid_argument);
  EXPECT_THROW(r.add("a/<path:x>/b/", "b", page), std::invalid_argument);
  EXPECT_THROW(r.add("a//b/", "c", page), std::invalid_argument);
}

}  // namespace
}  // namespace tarvelo::framework
