// Forms: typed fields, bound to posted data, cleaned into typed values with
// Latvian error messages, and turned into template data for redisplay.
//
//   Form form;
//   form.add(Field::text("username").label("Lietotājvārds").max_length(150));
//   form.add(Field::password("password").label("Parole"));
//   if (request.method == "POST") {
//     form.bind(request);
//     if (form.is_valid()) { auto name = form.text("username"); ... }
//   }
//   ctx["form"] = form.to_template();
//
// Field kinds: text, password (never redisplayed), email, textarea, integer,
// decimal (comma or point: "12,50"), date (YYYY-MM-DD or DD.MM.YYYY), choice,
// model choice (an id among given rows), file, checkbox, hidden. Values are
// trimmed unless a field says otherwise. A form is unbound until bind(); an
// unbound form shows its initial values and no errors.
//
// Template data of a form: `fields` (list), each field also under its name,
// `non_field_errors` (list of texts), `has_errors`, `is_bound`. A field has
// `name` (the HTML name, with prefix), `id`, `label`, `value`, `html` (the
// widget, insert with {{{html}}}), `errors`, `has_errors`, `first_error`,
// `required`, `help_text`, `type`, `is_checkbox`, `is_hidden`, `checked`,
// `choices` (`value`, `label`, `selected`; a model choice's options are in
// its `html` only).
//
// A plain value; one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "framework/choice.h"
#include "framework/query_dict.h"
#include "framework/request.h"
#include "framework/template_data.h"
#include "support/decimal.h"

namespace tarvelo::framework {

enum class FieldType {
  Text,
  Password,
  Email,
  Textarea,
  Integer,
  Decimal,
  Date,
  Choice,
  ModelChoice,
  File,
  Checkbox,
  Hidden
};

// What a field cleans to: nothing (an empty optional field), a text (text,
// password, email, textarea, choice, hidden), a number (integer, model choice
// id), a decimal, a date, a flag (checkbox) or the uploaded file.
using FieldValue = std::variant<std::monostate, std::string, std::int64_t, support::Decimal,
                                std::chrono::year_month_day, bool, UploadedFile>;

class Field {
 public:
  static Field text(std::string name);
  static Field password(std::string name);
  static Field email(std::string name);
  static Field textarea(std::string name);
  static Field integer(std::string name);
  static Field decimal(std::string name);
  static Field date(std::string name);
  static Field choice(std::string name, std::vector<Choice> choices);
  // `rows` are (id, label) pairs; an empty first option `empty_label` is offered.
  static Field model_choice(std::string name,
                            std::vector<std::pair<std::int64_t, std::string>> rows);
  static Field file(std::string name);
  static Field checkbox(std::string name);  // not required unless asked
  static Field hidden(std::string name);

  Field& label(std::string text);
  Field& required(bool on = true);
  Field& optional() { return required(false); }
  Field& help_text(std::string text);
  Field& max_length(std::size_t n);
  Field& min_length(std::size_t n);
  Field& strip(bool on);  // trim blanks (default on)
  Field& min_value(support::Decimal value);
  Field& max_value(support::Decimal value);
  Field& max_digits(int n);
  Field& decimal_places(int n);
  Field& empty_label(std::string text);  // model choice; default "---------"
  // The error of a choice that is not offered, in place of the standard one.
  Field& invalid_choice_message(std::string text);
  // A widget attribute ("class", "list", "placeholder", ...); "class" replaces
  // the default ("form-control", check boxes "form-check-input").
  Field& attr(std::string name, std::string value);
  // The HTML input type where it differs from the default (e.g. "number").
  Field& input_type(std::string type);
  // The value shown by an unbound form (a text as it would be typed; "on" for
  // a checked box).
  Field& initial(std::string value);
  Field& initial(const char* value) { return initial(std::string(value)); }
  Field& initial(bool checked);
  Field& initial(const support::Decimal& value);  // shown with a comma
  Field& initial(std::chrono::year_month_day date);
  // An extra check run on a cleaned, non-empty value: return an error message
  // to refuse it.
  Field& validator(std::function<std::optional<std::string>(const FieldValue&)> check);
  // Rewrites the submitted text (after trimming) before the field checks it,
  // e.g. upper-casing a code so "lv" is taken as the choice "LV".
  Field& normalizer(std::function<std::string(std::string)> rewrite);

  const std::string& name() const { return name_; }
  FieldType type() const { return type_; }
  bool is_required() const { return required_; }
  const std::string& label_text() const { return label_; }

 private:
  friend class Form;
  Field(FieldType type, std::string name);

  FieldType type_;
  std::string name_;
  std::string label_;
  std::string help_text_;
  bool required_ = true;
  bool strip_ = true;
  std::optional<std::size_t> max_length_;
  std::optional<std::size_t> min_length_;
  std::optional<support::Decimal> min_value_;
  std::optional<support::Decimal> max_value_;
  std::optional<int> max_digits_;
  std::optional<int> decimal_places_;
  std::string empty_label_ = "---------";
  std::string invalid_choice_message_;
  std::vector<Choice> choices_;
  std::vector<std::pair<std::string, std::string>> attrs_;
  std::string input_type_;
  std::string initial_;
  std::vector<std::function<std::optional<std::string>(const FieldValue&)>> validators_;
  std::function<std::string(std::string)> normalizer_;
};

class Form {
 public:
  Form() = default;

  Form& add(Field field);
  // Field names in HTML become "<prefix>-<name>" (formsets use this).
  void set_prefix(std::string prefix);
  const std::string& prefix() const { return prefix_; }
  // Replaces a field's initial value (as text).
  void set_initial(std::string_view name, std::string value);
  // A form-wide check run after the fields are cleaned (also when some
  // failed); it may call add_error.
  void on_clean(std::function<void(Form&)> check);

  // A form with a prefix keeps only the posted fields and files under its
  // prefix: the forms of a formset each hold their own rows, not every row
  // of the post, so a post of n rows costs memory in proportion to n. Set the
  // prefix before binding.
  void bind(const Request& request);
  void bind(const QueryDict& data, const std::vector<UploadedFile>& files = {});
  bool is_bound() const { return bound_; }

  // Cleans the data once; false for an unbound form or any error.
  bool is_valid();
  // An error on a field (its cleaned value is dropped) or, with an empty
  // field name, on the whole form.
  void add_error(std::string_view field, std::string message);
  const std::vector<std::string>& errors(std::string_view field) const;
  const std::vector<std::string>& non_field_errors() const { return non_field_errors_; }
  bool has_errors() const;

  // Whether the posted data differs from the initial values.
  bool has_changed() const;

  // Cleaned values (after is_valid). Missing or empty gives the fallback.
  const FieldValue& value(std::string_view name) const;
  std::string text(std::string_view name) const;
  std::optional<std::int64_t> integer(std::string_view name) const;
  std::optional<support::Decimal> decimal(std::string_view name) const;
  std::optional<std::chrono::year_month_day> date(std::string_view name) const;
  bool flag(std::string_view name) const;
  const UploadedFile* file(std::string_view name) const;
  // The raw posted text of a field ("" when absent or unbound).
  std::string raw(std::string_view name) const;

  const std::vector<Field>& fields() const { return fields_; }
  Field* field(std::string_view name);
  std::string html_name(std::string_view name) const;

  TemplateData to_template() const;

 private:
  void clean();
  // One field's value from the bound data, its errors added to `errors`.
  FieldValue clean_field(const Field& f, std::vector<std::string>& errors) const;
  FieldValue clean_file(const Field& f, std::vector<std::string>& errors) const;
  FieldValue clean_text(const Field& f, std::vector<std::string>& errors) const;
  const Field* find(std::string_view name) const;
  std::string display_value(const Field& field) const;

  std::vector<Field> fields_;
  std::string prefix_;
  bool bound_ = false;
  bool cleaned_ = false;
  QueryDict data_;
  std::vector<UploadedFile> files_;
  std::map<std::string, FieldValue, std::less<>> values_;
  std::map<std::string, std::vector<std::string>, std::less<>> field_errors_;
  std::vector<std::string> non_field_errors_;
  std::vector<std::function<void(Form&)>> checks_;
};

// Parses a decimal as typed in a Latvian form: an optional sign, digits, and
// one ',' or '.' separator. No value for anything else.
std::optional<support::Decimal> parse_form_decimal(std::string_view text);
// A decimal for a form field: its own digits, with a comma.
std::string format_form_decimal(const support::Decimal& value);
// YYYY-MM-DD or DD.MM.YYYY.
std::optional<std::chrono::year_month_day> parse_form_date(std::string_view text);

}  // namespace tarvelo::framework
