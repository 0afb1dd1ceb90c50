// The forms of the account pages: the first administrator's account-creation
// form, the login form, the recovery-code form and the password-reset form.
// Labels and messages are Latvian. Each function returns a new unbound form.
#pragma once

#include <optional>
#include <string_view>

#include "framework/forms.h"
#include "framework/user.h"

namespace tarvelo::invoice_system {

// username, password1, password2: a free user name of letters, digits and
// @ . + - _; the passwords equal and passing the four validators.
framework::Form account_creation_form();

// username, password. `suggestion_list` (a datalist id) is put on the
// user-name field when not empty.
framework::Form login_form(std::string_view suggestion_list = {});
// Validates a bound login form and checks the name and password; a wrong pair
// becomes a form error. The active user on success.
std::optional<framework::User> authenticate_login_form(framework::Form& form);

// RecoveryCodeForm: username, recovery_code.
framework::Form recovery_code_form();
// LocalPasswordResetForm: new_password1 (validated), new_password2 (equal).
framework::Form password_reset_form();

// Gives every field with an error Bootstrap's `is-invalid` look.
void mark_invalid_fields(framework::Form& form);

}  // namespace tarvelo::invoice_system
