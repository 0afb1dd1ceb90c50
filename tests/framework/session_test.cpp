/*
 * Checks that `Session` keeps each value's kind. A getter of another kind gives no value, or false
 * for `get_flag`, and any `set` marks the session modified.
 */
#include "framework/session.h"

#include <gtest/gtest.h>

namespace tarvelo::framework {
namespace {

TEST(Session, KeepsTheKindOfEachValue) {
  Session session;
  session.set("shown", true);
  session.set("count", 3);
  session.set("name", "anna");
  EXPECT_TRUE(session.get_flag("shown"));
  EXPECT_FALSE(session.get_int("shown").has_value());
  EXPECT_EQ(session.get_int("count"), 3);
  EXPECT_FALSE(session.get_flag("count"));
  EXPECT_EQ(session.get_string("name"), "anna");
  EXPECT_TRUE(session.modified());
}

}  // namespace
}  // namespace tarvelo::framework
