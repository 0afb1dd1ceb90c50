// The framework's standard account forms: login (user name, password) and
// account creation (user name, password twice, with the password validators).
// Labels and messages are Latvian.
//
//   Form form = login_form();
//   form.bind(request);
//   if (auto user = authenticate_login_form(form)) login(request, *user);
//
// Uses this thread's database connection (user lookups). One thread at a time.
#pragma once

#include <optional>

#include "framework/auth.h"
#include "framework/forms.h"

namespace tarvelo::framework {

// Fields `username` ("Lietotājvārds", at most 150) and `password` ("Parole").
Form login_form();
// Validates the bound form and checks the name and password; the active user,
// or none with the form's non-field error set.
std::optional<User> authenticate_login_form(Form& form);

// Fields `username`, `password1` ("Parole"), `password2` ("Paroles
// apstiprinājums"). A valid form has a free user name of letters, digits and
// @ . + - _ only, two equal passwords and a password that passes
// validate_password (compared with the user name).
Form user_creation_form();
// The account a valid creation form describes (flags left to the caller).
NewUser new_user_from_form(const Form& form);

}  // namespace tarvelo::framework
