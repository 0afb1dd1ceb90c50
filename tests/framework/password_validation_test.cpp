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
  const Case cases[] = {
      {"Kaln4-Saule-Upe", &anna, {}},
      {"Kaln4-Saule-Upe", nullptr, {}},
      {"īsa1", nullptr, {too_short}},
      {"ā1b2c3d", nullptr, {too_short}},  // 7 characters, 8 bytes
      {"āāāāāāāā", nullptr, {}},          // 8 characters
      {"password", nullptr, {common}},
      {" Password ", nullptr, {common}},
      {"parole123", nullptr, {common}},
      {"12345678", nullptr, {common, numeric}},
      {"83749201", nullptr, {numeric}},
      {"1234", nullptr, {too_short, common, numeric}},
      {"annaberzina", &anna, {"Parole ir pārāk līdzīga lietotājvārdam."}},
      {"anna@example.lv", &anna, {"Parole ir pārāk līdzīga e-pasta adresei."}},
      {"bērziņa77", &anna, {"Parole ir pārāk līdzīga uzvārdam."}},
      {"annaberzina", nullptr, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(validate_password(c.password, c.user), c.messages) << c.password;
}

}  // namespace
}  // namespace tarvelo::framework
