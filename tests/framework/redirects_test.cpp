/*
 * Checks that `is_safe_redirect_target` accepts only paths that begin with a single '/'. It
 * refuses empty, relative, protocol-relative and scheme targets, and targets with backslashes,
 * control characters or leading whitespace. `safe_redirect_target` returns the fallback when the
 * target fails that check.
 */
#include "framework/redirects.h"

#include <gtest/gtest.h>

namespace tarvelo::framework {
namespace {

TEST(RedirectsTest, OnlySameHostRelativePaths) {
  const std::pair<const char*, bool> cases[] = {
      {"/", true},
      {"/invoices/?page=2", true},
      {"/dashboard/#top", true},
      {"", false},
      {"invoices/", false},
      {"//evil.example/", false},
      {"/\\evil.example/", false},
      {"/a\\b", false},
      {"https://evil.example/", false},
      {"http:/evil", false},
      {"javascript:alert(1)", false},
      {"/ok\r\nSet-Cookie: x", false},
      {"\t/x", false},
  };
  for (const auto& [target, safe] : cases)
    EXPECT_EQ(is_safe_redirect_target(target), safe) << target;
  EXPECT_EQ(safe_redirect_target("//evil", "/dashboard/"), "/dashboard/");
  EXPECT_EQ(safe_redirect_target("/clients/", "/dashboard/"), "/clients/");
}

}  // namespace
}  // namespace tarvelo::framework
