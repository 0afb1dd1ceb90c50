// The forms of password recovery: the recovery-code form and the
// password-reset form (the start page uses the framework's standard login and
// account-creation forms). Labels and messages are Latvian. Each function
// returns a new unbound form.
#pragma once

#include "framework/forms.h"

namespace tarvelo::invoice_system {

// RecoveryCodeForm: username, recovery_code.
framework::Form recovery_code_form();
// LocalPasswordResetForm: new_password1 (validated), new_password2 (equal).
framework::Form password_reset_form();

// Gives every field with an error Bootstrap's `is-invalid` look.
void mark_invalid_fields(framework::Form& form);

}  // namespace tarvelo::invoice_system
