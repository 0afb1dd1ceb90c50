// The account forms and their checks.
#include "invoice_system/account_forms.h"

#include "framework/password_validation.h"

namespace tarvelo::invoice_system {
namespace {

using framework::Field;
using framework::Form;

// Shared by every form that asks for a new password twice.
constexpr const char* kPasswordsDiffer = "Paroles nesakrīt.";

// The second password must repeat the first; the validators' messages go on
// `target`.
void check_new_passwords(Form& form, const char* first, const char* second, const char* target) {
  // A mismatch is reported on the second field and skips the validators. An empty first password
  // skips them too, leaving emptiness to the field checks.
  std::string p1 = form.text(first);
  std::string p2 = form.text(second);
  if (!p1.empty() && !p2.empty() && p1 != p2) {
    form.add_error(second, kPasswordsDiffer);
    return;
  }
  if (p1.empty()) return;
  // Nobody to compare the password with: the user is not known to the form.
  for (std::string& message : framework::validate_password(p1, nullptr))
    form.add_error(target, std::move(message));
}

// Sets the browser's `autocomplete` hint on a password field.
Field password_field(const char* name, const char* label, const char* autocomplete) {
  return Field::password(name).label(label).attr("autocomplete", autocomplete);
}

}  // namespace

Form recovery_code_form() {
  Form form;
  form.add(Field::text("username")
               .label("Lietotājvārds")
               .max_length(150)
               .attr("autocomplete", "username"));
  // Autocomplete and spell checking are turned off so the browser neither stores nor alters the
  // code.
  form.add(Field::text("recovery_code")
               .label("Atjaunošanas kods")
               .max_length(128)
               .attr("autocomplete", "off")
               .attr("spellcheck", "false"));
  return form;
}

Form password_reset_form() {
  Form form;
  form.add(password_field("new_password1", "Jaunā parole", "new-password"));
  form.add(password_field("new_password2", "Jaunā parole atkārtoti", "new-password"));
  form.on_clean(
      [](Form& f) { check_new_passwords(f, "new_password1", "new_password2", "new_password1"); });
  return form;
}

void mark_invalid_fields(Form& form) {
  // The loop walks a copy of the fields, so changes made through `form.field()` cannot disturb the
  // range being iterated.
  for (const Field& field : std::vector<Field>(form.fields())) {
    if (form.errors(field.name()).empty()) continue;
    bool checkbox = field.type() == framework::FieldType::Checkbox;
    // The whole class attribute is replaced by the invalid style. The field is found by a name
    // taken from the form itself.
    form.field(field.name())
        ->attr("class", checkbox ? "form-check-input is-invalid" : "form-control is-invalid");
  }
}

}  // namespace tarvelo::invoice_system
