// The standard login and account-creation forms.
#include "framework/auth_forms.h"

#include <cctype>

#include "framework/password_validation.h"

namespace tarvelo::framework {
namespace {

// Every byte from 0x80 up is accepted, so any non-ASCII UTF-8 character passes, since each of its
// bytes is at least 0x80. ASCII is limited to letters, digits and @ . + - _. The unsigned char
// parameter keeps isalnum's argument in range.
bool is_username_char(unsigned char c) {
  return c >= 0x80 || std::isalnum(c) || c == '@' || c == '.' || c == '+' || c == '-' || c == '_';
}

}  // namespace

Form login_form() {
  Form form;
  form.add(Field::text("username")
               .label("Lietotājvārds")
               .max_length(150)
               .attr("autocomplete", "username"));
  form.add(Field::password("password").label("Parole").attr("autocomplete", "current-password"));
  return form;
}

std::optional<User> authenticate_login_form(Form& form) {
  // A form that fails its field checks returns none without a database lookup and without the
  // credentials error.
  if (!form.is_valid()) return std::nullopt;
  std::optional<User> user = authenticate(form.text("username"), form.text("password"));
  if (!user) {
    // The empty field name makes this a non-field error, and it is the same message for an unknown
    // name and a wrong password.
    form.add_error("",
                   "Lūdzu, ievadiet pareizu lietotājvārdu un paroli. Ņemiet vērā, ka abos laukos "
                   "lielajiem un mazajiem burtiem ir nozīme.");
  }
  return user;
}

Form user_creation_form() {
  Form form;
  form.add(Field::text("username")
               .label("Lietotājvārds")
               .max_length(150)
               .help_text("Līdz 150 rakstzīmēm: burti, cipari un @/./+/-/_.")
               .attr("autocomplete", "username")
               .validator([](const FieldValue& value) -> std::optional<std::string> {
                 const std::string& name = std::get<std::string>(value);
                 for (unsigned char c : name)
                   if (!is_username_char(c))
                     return "Ievadiet derīgu lietotājvārdu: tajā var būt tikai burti, cipari un "
                            "@/./+/-/_ rakstzīmes.";
                 // Runs a database lookup during validation; create_user's UserExistsError still
                 // covers a name taken after this check.
                 if (find_user_by_username(name))
                   return "Lietotājs ar šādu lietotājvārdu jau eksistē.";
                 return std::nullopt;
               }));
  form.add(Field::password("password1").label("Parole").attr("autocomplete", "new-password"));
  form.add(Field::password("password2")
               .label("Paroles apstiprinājums")
               .help_text("Ievadiet to pašu paroli vēlreiz.")
               .attr("autocomplete", "new-password"));
  form.on_clean([](Form& f) {
    const std::string p1 = f.text("password1"), p2 = f.text("password2");
    if (p1.empty() || p2.empty()) return;
    if (p1 != p2) {
      f.add_error("password2", "Abi paroles lauki nesakrīt.");
      return;
    }
    // Only the user name is filled in, since a new account has no other attributes yet for the
    // validators to compare.
    PasswordUserAttributes user;
    user.username = f.text("username");
    for (std::string& message : validate_password(p2, &user))
      f.add_error("password2", std::move(message));
  });
  return form;
}

NewUser new_user_from_form(const Form& form) {
  NewUser user;
  user.username = form.text("username");
  // On a valid form password1 equals password2, so either one serves.
  user.password = form.text("password1");
  return user;
}

}  // namespace tarvelo::framework
