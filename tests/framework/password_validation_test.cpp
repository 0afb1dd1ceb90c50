/*
 * Checks `validate_password`, which returns every failing check's message in a fixed order:
 * length, common list, all digits, then similarity to the user's attributes. The last check runs
 * only when a user is given. Length counts characters, not bytes. The common-list check ignores
 * case and surrounding spaces, and also catches one character repeated. Digits of any script count
 * as digits. The common list is read from the file set by `set_common_passwords_file`.
 */
#include "framework/password_validation.h"

#include <gtest/gtest.h>

namespace tarvelo::framework {
namespace {

TEST(PasswordValidationTest, FourValidators) {
  const PasswordUserAttributes anna{"anna.berzina", "Anna", "Bērziņa", "anna@example.lv"};
  struct Case {
    const char* password;
    const PasswordUserAttributes* user;
    std::vector<std::string> messages;
  };
  const std::string too_short = "Šī parole ir pārāk īsa. Tajā jābūt vismaz 8 rakstzīmēm.";
  const std::string common = "Šī parole ir pārāk bieži lietota.";
  const std::string numeric = "Šī parole sastāv tikai no cipariem.";
  // "1234" shows the order of the messages when several checks fail at once.
  const Case cases[] = {
      {"Kaln4-Saule-Upe", &anna, {}},
      {"Kaln4-Saule-Upe", nullptr, {}},
      {"īsa1", nullptr, {too_short}},
      {"ā1b2c3d", nullptr, {too_short}},  // 7 characters, 8 bytes
      {"āēīūāēīū", nullptr, {}},          // 8 characters
      {"password", nullptr, {common}},
      {" Password ", nullptr, {common}},
      {"parole123", nullptr, {common}},
      {"12345678", nullptr, {common, numeric}},
      {"83749201", nullptr, {numeric}},
      // the published list
      {"1q2w3e4r", nullptr, {common}},
      {"Welcome1", nullptr, {common}},
      {"abcd1234", nullptr, {common}},
      {"iloveyou1", nullptr, {common}},
      // one character repeated
      {"        ", nullptr, {common}},
      {"aaaaaaaa", nullptr, {common}},
      // digits of other scripts
      {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668", nullptr, {numeric}},
      {"\u0967\u0968\u0969\u096a\u096b\u096c\u096d\u096e", nullptr, {numeric}},
      {"\u00b2\u00b3\u2074\u2075\u2076\u2077\u2078\u2079", nullptr, {numeric}},
      {"1234", nullptr, {too_short, common, numeric}},
      {"annaberzina", &anna, {"Parole ir pārāk līdzīga lietotājvārdam."}},
      {"anna@example.lv", &anna, {"Parole ir pārāk līdzīga e-pasta adresei."}},
      {"bērziņa77", &anna, {"Parole ir pārāk līdzīga uzvārdam."}},
      {"annaberzina", nullptr, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(validate_password(c.password, c.user), c.messages) << c.password;
}

TEST(PasswordValidationTest, AMissingListChecksNothingThrough) {
  // A list file that cannot be read makes validation throw instead of letting every password pass.
  // The path is a global setting, so it is restored afterwards for the tests that follow.
  set_common_passwords_file("/nonexistent/common-passwords.json");
  EXPECT_THROW(validate_password("Kaln4-Saule-Upe"), std::runtime_error);
  set_common_passwords_file(TARVELO_TEST_SOURCE_DIR "/app/passwords/common-passwords.json");
  EXPECT_TRUE(validate_password("Kaln4-Saule-Upe").empty());
}

}  // namespace
}  // namespace tarvelo::framework
