// The account forms and their checks.
#include "invoice_system/account_forms.h"

#include "framework/auth.h"
#include "framework/password_validation.h"

namespace tarvelo::invoice_system {
namespace {

using framework::Field;
using framework::FieldValue;
using framework::Form;

constexpr const char* kPasswordsDiffer = "Paroles nesakrīt.";

bool is_username_character(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '@' || c == '.' || c == '+' || c == '-' || c == '_';
}

std::optional<std::string> check_username(const FieldValue& value) {
  const auto* name = std::get_if<std::string>(&value);
  if (!name) return std::nullopt;
  for (unsigned char c : *name) {
    if (!is_username_character(c))
      return "Ievadiet derīgu lietotājvārdu: tikai burti, cipari un simboli @ . + - _.";
  }
  if (framework::find_user_by_username(*name)) return "Lietotājs ar šādu lietotājvārdu jau eksistē.";
  return std::nullopt;
}

// The second password must repeat the first; the validators' messages go on
// `target`.
void check_new_passwords(Form& form, const char* first, const char* second, const char* target,
                         bool compare_with_username) {
  std::string p1 = form.text(first);
  std::string p2 = form.text(second);
  if (!p1.empty() && !p2.empty() && p1 != p2) {
    form.add_error(second, kPasswordsDiffer);
    return;
  }
  if (p1.empty()) return;
  framework::PasswordUserAttributes user;
  user.username = form.text("username");
  for (std::string& message :
       framework::validate_password(p1, compare_with_username ? &user : nullptr))
    form.add_error(target, std::move(message));
}

Field password_field(const char* name, const char* label, const char* autocomplete) {
  return Field::password(name).label(label).strip(false).attr("autocomplete", autocomplete);
}

}  // namespace

Form account_creation_form() {
  Form form;
  form.add(Field::text("username")
               .label("Lietotājvārds")
               .max_length(150)
               .attr("autocomplete", "username")
               .help_text("Līdz 150 rakstzīmēm: burti, cipari un @ . + - _.")
               .validator(check_username));
  form.add(password_field("password1", "Parole", "new-password")
               .help_text("Vismaz 8 rakstzīmes; ne tikai cipari un ne bieži lietota parole."));
  form.add(password_field("password2", "Paroles apstiprinājums", "new-password"));
  form.on_clean([](Form& f) { check_new_passwords(f, "password1", "password2", "password2", true); });
  return form;
}

Form login_form(std::string_view suggestion_list) {
  Form form;
  Field username = Field::text("username").label("Lietotājvārds").max_length(150).attr(
      "autocomplete", "username");
  if (!suggestion_list.empty()) username.attr("list", std::string(suggestion_list));
  form.add(std::move(username));
  form.add(password_field("password", "Parole", "current-password"));
  return form;
}

std::optional<framework::User> authenticate_login_form(Form& form) {
  if (!form.is_valid()) return std::nullopt;
  std::optional<framework::User> user =
      framework::authenticate(form.text("username"), form.text("password"));
  if (!user) {
    form.add_error("",
                   "Nepareizs lietotājvārds vai parole. Lielajiem un mazajiem burtiem ir nozīme.");
  }
  return user;
}

Form recovery_code_form() {
  Form form;
  form.add(Field::text("username").label("Lietotājvārds").max_length(150).attr("autocomplete",
                                                                              "username"));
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
  form.on_clean([](Form& f) {
    check_new_passwords(f, "new_password1", "new_password2", "new_password1", false);
  });
  return form;
}

void mark_invalid_fields(Form& form) {
  for (const Field& field : std::vector<Field>(form.fields())) {
    if (form.errors(field.name()).empty()) continue;
    bool checkbox = field.type() == framework::FieldType::Checkbox;
    form.field(field.name())->attr("class", checkbox ? "form-check-input is-invalid"
                                                     : "form-control is-invalid");
  }
}

}  // namespace tarvelo::invoice_system
