// Recovery codes: format, rotation, use, and finding the user.
#include "core/recovery_codes.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "framework/auth.h"
#include "shell_test_home.h"

namespace tarvelo::core {
namespace {

// make_user creates a user with the given name and a fixed password.
class RecoveryCodesTest : public testing::ShellTestHome {
 protected:
  framework::User make_user(const std::string& name) {
    framework::NewUser user;
    user.username = name;
    user.password = "Sarezgita-parole-42";
    return framework::create_user(user);
  }
};

TEST_F(RecoveryCodesTest, CodesAreUrlSafe43CharactersAndStoredHashed) {
  std::string a = generate_recovery_code();
  EXPECT_EQ(a.size(), 43u);
  // A code is 43 characters drawn only from the URL-safe base64 letters, and two calls give
  // different codes.
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_NE(a, generate_recovery_code());

  framework::User anna = make_user("anna");
  std::string plain = create_or_rotate_recovery_code(anna);
  auto row = find_recovery_code(anna.id);
  ASSERT_TRUE(row);
  // Only a hash is stored: it does not contain the plain code and it is in argon2id form.
  EXPECT_EQ(row->code_hash.find(plain), std::string::npos);
  EXPECT_EQ(row->code_hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(row->verify(plain));
  // Verification needs the exact code; an empty string or the code with one extra character fails.
  EXPECT_FALSE(row->verify(""));
  EXPECT_FALSE(row->verify(plain + "x"));
}

TEST_F(RecoveryCodesTest, RotationReplacesAndUseRefuses) {
  framework::User anna = make_user("anna");
  std::string first = create_or_rotate_recovery_code(anna);
  auto row = find_recovery_code(anna.id);
  // Once marked used, the code no longer verifies.
  row->mark_used();
  EXPECT_FALSE(find_recovery_code(anna.id)->verify(first));

  std::string second = create_or_rotate_recovery_code(anna);
  auto rotated = find_recovery_code(anna.id);
  // Rotation updates the existing row in place, so its id stays the same and only one row exists
  // in the table.
  EXPECT_EQ(rotated->id, row->id);  // one row per user
  // Rotation also clears the used mark, and only the new code verifies.
  EXPECT_FALSE(rotated->used_at);
  EXPECT_TRUE(rotated->verify(second));
  EXPECT_FALSE(rotated->verify(first));
  EXPECT_EQ(db::connection().query_one("SELECT COUNT(*) FROM core_localrecoverycode")->get_int(0),
            1);

  // Deleting the user deletes the code.
  db::connection().execute("DELETE FROM auth_user WHERE id = ?", anna.id);
  // After the user row is deleted, no code is found for that user.
  EXPECT_FALSE(find_recovery_code(anna.id));
}

TEST_F(RecoveryCodesTest, UserForRecoveryIgnoresCaseAndBlanks) {
  framework::User anna = make_user("Anna.Berzina");
  make_user("janis");
  // The lookup trims blanks and ignores letter case.
  EXPECT_EQ(get_user_for_recovery("  anna.berzina ")->id, anna.id);
  EXPECT_EQ(get_user_for_recovery("ANNA.BERZINA")->id, anna.id);
  // Only whole user names match, and a blank name finds nobody.
  EXPECT_FALSE(get_user_for_recovery("anna"));
  EXPECT_FALSE(get_user_for_recovery("   "));
}

}  // namespace
}  // namespace tarvelo::core
