// Form fields: cleaning posted text into typed values, Latvian messages, and
// the widgets' HTML.
#include "framework/forms.h"

#include <algorithm>
#include <charconv>

#include "framework/templates.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::framework {
namespace {

// Shared message for a missing value: clean_file uses it for a required upload that is absent,
// clean_text for a required field left blank after strip and normalizer, and clean_field for a
// required checkbox left unchecked.
const std::string kRequired = "Šis lauks ir obligāts.";

// Dates a document may carry: year 0 is no xs:date, and a due date a year
// after 9998 still has four digits.
constexpr std::chrono::year kFirstFormYear{1900};
// clean_date checks these bounds only after the text has parsed, so an out-of-range year gets its
// own message rather than the one for an unreadable date.
constexpr std::chrono::year kLastFormYear{9998};

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). For example "ā" is the two
// bytes 0xC4 0x81 and counts as one, so check_length limits characters, not bytes.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// std::from_chars rejects a leading '+', so one is removed first. The whole text must be consumed:
// "+42" gives 42, while "42x", "" and anything outside the int64 range give nullopt.
std::optional<std::int64_t> parse_integer(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Builds ` name="value"` with a leading space so callers can chain attributes by concatenation.
// Only the value is HTML-escaped; the name is used as given.
std::string attr_html(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + escape_html(value) + "\"";
}

// A select is drawn by "form-select" (the arrow); a field that names its own
// classes keeps them, with "form-control" taken as that select class.
std::string select_classes(std::string_view classes) {
  std::string out;
  bool has_select = false;
  std::size_t pos = 0;
  // Splits on single spaces. A run of spaces yields empty words, and the check below drops them.
  while (pos < classes.size()) {
    std::size_t end = classes.find(' ', pos);
    if (end == std::string_view::npos) end = classes.size();
    std::string_view word = classes.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty()) continue;
    if (word == "form-control" || word == "form-select") {
      if (has_select) continue;
      has_select = true;
      word = "form-select";
    }
    if (!out.empty()) out += ' ';
    out += word;
  }
  // Worked cases: "form-control big" gives "form-select big"; "big form-select form-control" gives
  // "big form-select", because the second select class is dropped; "big" gives "form-select big";
  // "" gives "form-select".
  return has_select ? out : out.empty() ? "form-select" : "form-select " + out;
}

// After trimming and lowercasing, every value except empty, "false", "0" and "off" counts as
// checked. A browser's default "on", as well as "1" or "yes", are all true.
bool truthy(std::string_view raw) {
  std::string v = support::to_lower_ascii(support::trim_ascii(raw));
  return !(v.empty() || v == "false" || v == "0" || v == "off");
}

// Digits in total and after the point, as a decimal field counts them.
void count_digits(const support::Decimal& d, int& digits, int& decimals) {
  // Works on the decimal's text without its sign or point. If that text is "0.05" with scale 2, it
  // becomes "005" and then "5": len 1, decimals 2, digits max(1,2) = 2.
  std::string mantissa = d.abs().to_string();
  mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
  // Capping npos at size keeps the erase valid when the mantissa is all zeros, so "000" becomes
  // empty and len is 0.
  mantissa.erase(0, std::min(mantissa.find_first_not_of('0'), mantissa.size()));
  int len = static_cast<int>(mantissa.size());
  decimals = d.scale();
  digits = std::max(len, decimals);
}

// Characters that no field may store: NUL, bytes that are not UTF-8, and
// what XML 1.0 forbids (C0 controls but TAB, LF, CR; U+FFFE, U+FFFF).
std::optional<std::string> text_refusal(std::string_view text) {
  // Checks run in this order and return at the first failure, so at most one message is reported
  // for a value.
  if (text.find('\0') != std::string_view::npos) return "Vērtībā nedrīkst būt nulles rakstzīmes.";
  if (!support::is_valid_utf8(text)) return "Vērtība nav derīgs UTF-8 teksts.";
  if (!support::is_xml_text(text)) return "Vērtībā nedrīkst būt vadības vai neatļautas rakstzīmes.";
  return std::nullopt;
}

}  // namespace

// Only surrounding whitespace is removed here. Which separators are accepted is left entirely to
// Decimal::try_parse.
std::optional<support::Decimal> parse_form_decimal(std::string_view text) {
  return support::Decimal::try_parse(support::trim(text));
}

// Every '.' becomes ',' for display. initial(Decimal) and the bound messages in check_bounds both
// format decimals through this.
std::string format_form_decimal(const support::Decimal& value) {
  std::string text = value.to_string();
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// ISO text is tried first. Otherwise, exactly ten characters with dots at positions 2 and 5 are
// reordered from DD.MM.YYYY into YYYY-MM-DD, and the same ISO parser validates the day and month.
std::optional<std::chrono::year_month_day> parse_form_date(std::string_view text) {
  std::string t = support::trim(text);
  if (auto iso = support::parse_iso_date(t)) return iso;
  // DD.MM.YYYY
  if (t.size() == 10 && t[2] == '.' && t[5] == '.') {
    std::string iso = t.substr(6, 4) + "-" + t.substr(3, 2) + "-" + t.substr(0, 2);
    return support::parse_iso_date(iso);
  }
  return std::nullopt;
}

// ---- Field -------------------------------------------------------------------

Field::Field(FieldType type, std::string name) : type_(type), name_(std::move(name)) {
  // An unchecked box posts nothing. A required checkbox would therefore fail on every unticked
  // submit, so checkboxes start out optional.
  if (type == FieldType::Checkbox) required_ = false;
}

Field Field::text(std::string name) { return Field(FieldType::Text, std::move(name)); }
Field Field::password(std::string name) {
  Field f(FieldType::Password, std::move(name));
  // Passwords are not trimmed, so leading and trailing spaces stay part of the value that is
  // checked and stored.
  f.strip_ = false;
  return f;
}
Field Field::email(std::string name) { return Field(FieldType::Email, std::move(name)); }
Field Field::textarea(std::string name) { return Field(FieldType::Textarea, std::move(name)); }
Field Field::integer(std::string name) { return Field(FieldType::Integer, std::move(name)); }
Field Field::decimal(std::string name) { return Field(FieldType::Decimal, std::move(name)); }
Field Field::date(std::string name) { return Field(FieldType::Date, std::move(name)); }
Field Field::choice(std::string name, std::vector<Choice> choices) {
  Field f(FieldType::Choice, std::move(name));
  f.choices_ = std::move(choices);
  return f;
}
Field Field::model_choice(std::string name,
                          std::vector<std::pair<std::int64_t, std::string>> rows) {
  Field f(FieldType::ModelChoice, std::move(name));
  // Ids are stored as decimal text so they can be compared with posted text and written as option
  // values. clean_model_choice hands back the integer itself.
  for (auto& [id, label] : rows) f.choices_.push_back(Choice{std::to_string(id), std::move(label)});
  return f;
}
Field Field::file(std::string name) { return Field(FieldType::File, std::move(name)); }
Field Field::checkbox(std::string name) { return Field(FieldType::Checkbox, std::move(name)); }
Field Field::hidden(std::string name) { return Field(FieldType::Hidden, std::move(name)); }

// Each setter from here through normalizer returns *this, so a field can be configured in one
// chained expression passed to Form::add.
Field& Field::label(std::string text) {
  label_ = std::move(text);
  return *this;
}
Field& Field::required(bool on) {
  required_ = on;
  return *this;
}
Field& Field::help_text(std::string text) {
  help_text_ = std::move(text);
  return *this;
}
Field& Field::max_length(std::size_t n) {
  max_length_ = n;
  return *this;
}
Field& Field::min_length(std::size_t n) {
  min_length_ = n;
  return *this;
}
Field& Field::strip(bool on) {
  strip_ = on;
  return *this;
}
Field& Field::min_value(support::Decimal value) {
  min_value_ = value;
  return *this;
}
Field& Field::max_value(support::Decimal value) {
  max_value_ = value;
  return *this;
}
Field& Field::max_digits(int n) {
  max_digits_ = n;
  return *this;
}
Field& Field::decimal_places(int n) {
  decimal_places_ = n;
  return *this;
}
Field& Field::empty_label(std::string text) {
  empty_label_ = std::move(text);
  return *this;
}
Field& Field::invalid_choice_message(std::string text) {
  invalid_choice_message_ = std::move(text);
  return *this;
}
Field& Field::attr(std::string name, std::string value) {
  // Setting an attribute again replaces its value in place and keeps its first position.
  // Attributes therefore render once each, in the order they were first set.
  for (auto& [n, v] : attrs_)
    if (n == name) {
      v = std::move(value);
      return *this;
    }
  attrs_.emplace_back(std::move(name), std::move(value));
  return *this;
}
Field& Field::input_type(std::string type) {
  input_type_ = std::move(type);
  return *this;
}
Field& Field::initial(std::string value) {
  initial_ = std::move(value);
  return *this;
}
Field& Field::initial(bool checked) {
  // A checked initial is stored as "on", the value a browser posts. truthy() then reads the
  // initial and the posted value the same way in has_changed and to_template.
  initial_ = checked ? "on" : "";
  return *this;
}
Field& Field::initial(const support::Decimal& value) {
  initial_ = format_form_decimal(value);
  return *this;
}
Field& Field::initial(std::chrono::year_month_day date) {
  // Kept as ISO text, the form parse_form_date tries first.
  initial_ = support::format_iso_date(date);
  return *this;
}
Field& Field::validator(std::function<std::optional<std::string>(const FieldValue&)> check) {
  validators_.push_back(std::move(check));
  return *this;
}
Field& Field::normalizer(std::function<std::string(std::string)> rewrite) {
  // Only one normalizer is kept, so a later call replaces an earlier one; validators, by contrast,
  // accumulate.
  normalizer_ = std::move(rewrite);
  return *this;
}

// ---- Form --------------------------------------------------------------------

Form& Form::add(Field field) {
  fields_.push_back(std::move(field));
  return *this;
}

void Form::set_prefix(std::string prefix) { prefix_ = std::move(prefix); }

void Form::set_initial(std::string_view name, std::string value) {
  // A name that matches no field is ignored without any error.
  if (Field* f = field(name)) f->initial_ = std::move(value);
}

void Form::on_clean(std::function<void(Form&)> check) { checks_.push_back(std::move(check)); }

void Form::bind(const Request& request) { bind(request.form, request.files); }

void Form::bind(const QueryDict& data, const std::vector<UploadedFile>& files) {
  // Resetting cleaned_ makes the next is_valid() run clean() again for the new data. Earlier
  // values and errors are cleared below.
  bound_ = true;
  cleaned_ = false;
  if (prefix_.empty()) {
    data_ = data;
    files_ = files;
  } else {
    // Keeps only entries whose names start with "prefix-", so several forms can read one request;
    // with prefix "line", "line-qty" is kept and "qty" is dropped. Keys keep their prefix, and
    // html_name adds it back when a field is read.
    const std::string mine = prefix_ + "-";
    const auto is_mine = [&mine](std::string_view name) { return name.starts_with(mine); };
    data_ = QueryDict();
    for (const auto& [name, value] : data.items())
      if (is_mine(name)) data_.add(name, value);
    files_.clear();
    for (const UploadedFile& file : files)
      if (is_mine(file.field_name)) files_.push_back(file);
  }
  values_.clear();
  field_errors_.clear();
  non_field_errors_.clear();
}

std::string Form::html_name(std::string_view name) const {
  return prefix_.empty() ? std::string(name) : prefix_ + "-" + std::string(name);
}

// Linear search in which the first match wins, so a later field with a duplicate name is never
// reached. find below works the same way.
Field* Form::field(std::string_view name) {
  for (Field& f : fields_)
    if (f.name_ == name) return &f;
  return nullptr;
}

const Field* Form::find(std::string_view name) const {
  for (const Field& f : fields_)
    if (f.name_ == name) return &f;
  return nullptr;
}

// Returns the posted text under the prefixed name, or an empty string when the form is unbound.
std::string Form::raw(std::string_view name) const {
  return bound_ ? data_.value(html_name(name)) : std::string();
}

namespace {

using Errors = std::vector<std::string>;

// Text-like types. In clean_text an optional blank one stores "", and these are the only types
// length-checked there.
bool is_text_type(FieldType type) {
  return type == FieldType::Text || type == FieldType::Password || type == FieldType::Email ||
         type == FieldType::Textarea || type == FieldType::Hidden;
}

void check_bounds(const support::Decimal& d, const std::optional<support::Decimal>& min,
                  const std::optional<support::Decimal>& max, Errors& errors) {
  // Both bounds are tested independently, so a value can only trip the one it crosses.
  if (min && d < *min)
    errors.push_back("Pārliecinieties, ka vērtība ir lielāka vai vienāda ar " +
                     format_form_decimal(*min) + ".");
  if (max && d > *max)
    errors.push_back("Pārliecinieties, ka vērtība ir mazāka vai vienāda ar " +
                     format_form_decimal(*max) + ".");
}

FieldValue clean_integer(const std::string& text, const std::optional<support::Decimal>& min,
                         const std::optional<support::Decimal>& max, Errors& errors) {
  // The integer is compared as a Decimal, so a single min_value/max_value serves both integer and
  // decimal fields.
  auto n = parse_integer(text);
  if (!n) {
    errors.emplace_back("Ievadiet veselu skaitli.");
    return {};
  }
  check_bounds(support::Decimal::from_int(*n), min, max, errors);
  return *n;
}

FieldValue clean_decimal(const std::string& text, const std::optional<int>& max_digits,
                         const std::optional<int>& decimal_places,
                         const std::optional<support::Decimal>& min,
                         const std::optional<support::Decimal>& max, Errors& errors) {
  auto d = parse_form_decimal(text);
  if (!d) {
    errors.emplace_back("Ievadiet skaitli.");
    return {};
  }
  int digits = 0, decimals = 0;
  count_digits(*d, digits, decimals);
  // Only the first failing digits rule is reported: total digits, then digits after the point,
  // then before it. With max_digits 5, decimal_places 2 and 1234.5, digits = 5 and decimals = 1
  // pass the first two rules, but 4 before the point exceeds 3. Bounds are still checked
  // afterwards.
  if (max_digits && digits > *max_digits)
    errors.push_back("Pārliecinieties, ka kopā nav vairāk par " + std::to_string(*max_digits) +
                     " cipariem.");
  else if (decimal_places && decimals > *decimal_places)
    errors.push_back("Pārliecinieties, ka aiz komata nav vairāk par " +
                     std::to_string(*decimal_places) + " cipariem.");
  else if (max_digits && decimal_places && digits - decimals > *max_digits - *decimal_places)
    errors.push_back("Pārliecinieties, ka pirms komata nav vairāk par " +
                     std::to_string(*max_digits - *decimal_places) + " cipariem.");
  check_bounds(*d, min, max, errors);
  return *d;
}

FieldValue clean_date(const std::string& text, Errors& errors) {
  auto date = parse_form_date(text);
  // An unparseable text and an out-of-range year get different messages. Only a date in range is
  // returned; otherwise the value stays monostate.
  if (!date)
    errors.emplace_back("Ievadiet derīgu datumu.");
  else if (date->year() < kFirstFormYear || date->year() > kLastFormYear)
    errors.emplace_back("Ievadiet datumu no 1900. līdz 9998. gadam.");
  else
    return *date;
  return {};
}

FieldValue clean_choice(const std::string& text, const std::vector<Choice>& choices,
                        const std::string& invalid_message, Errors& errors) {
  // Exact match against the stored value, on text that has already been stripped and normalized.
  bool known =
      std::any_of(choices.begin(), choices.end(), [&](const Choice& c) { return c.value == text; });
  if (known) return text;
  // A custom message replaces the default message, which would otherwise echo the posted text.
  if (!invalid_message.empty())
    errors.push_back(invalid_message);
  else
    errors.push_back("Izvēlieties derīgu izvēli. " + text + " nav pieejamo izvēļu sarakstā.");
  return {};
}

FieldValue clean_model_choice(const std::string& text, const std::vector<Choice>& choices,
                              Errors& errors) {
  // The id is compared through its canonical text, so "+7" and "007" both parse to 7 and match a
  // row stored as "7".
  auto id = parse_integer(text);
  bool known = id && std::any_of(choices.begin(), choices.end(),
                                 [&](const Choice& c) { return c.value == std::to_string(*id); });
  if (known) return *id;
  errors.emplace_back("Izvēlieties derīgu izvēli. Šī izvēle nav pieejamo izvēļu sarakstā.");
  return {};
}

FieldValue clean_email(const std::string& text, Errors& errors) {
  std::size_t at = text.find('@');
  bool ok = at != std::string::npos && at > 0 && text.find('@', at + 1) == std::string::npos &&
            text.find('.', at + 2) != std::string::npos && text.back() != '.' &&
            text.find_first_of(" \t\r\n") == std::string::npos;
  if (!ok) errors.emplace_back("Ievadiet derīgu e-pasta adresi.");
  return text;
}

void check_length(const std::string& text, const std::optional<std::size_t>& max_length,
                  const std::optional<std::size_t>& min_length, Errors& errors) {
  // Measured in code points via char_count, so multibyte letters count once.
  std::size_t n = char_count(text);
  if (max_length && n > *max_length)
    errors.push_back("Pārliecinieties, ka vērtībā ir ne vairāk kā " + std::to_string(*max_length) +
                     " rakstzīmes (tagad ir " + std::to_string(n) + ").");
  if (min_length && n < *min_length)
    errors.push_back("Pārliecinieties, ka vērtībā ir vismaz " + std::to_string(*min_length) +
                     " rakstzīmes (tagad ir " + std::to_string(n) + ").");
}

}  // namespace

// Looks up the first upload under the prefixed name; any later uploads under that name are
// ignored. An empty upload is rejected even for an optional field.
FieldValue Form::clean_file(const Field& f, Errors& errors) const {
  const std::string key = html_name(f.name_);
  auto it = std::find_if(files_.begin(), files_.end(),
                         [&](const UploadedFile& u) { return u.field_name == key; });
  if (it == files_.end()) {
    if (f.required_) errors.push_back(kRequired);
    return {};
  }
  if (it->content.empty()) {
    errors.emplace_back("Iesniegtais fails ir tukšs.");
    return {};
  }
  return *it;
}

FieldValue Form::clean_text(const Field& f, Errors& errors) const {
  const std::string raw_text = data_.value(html_name(f.name_));
  std::string text = f.strip_ ? support::trim(raw_text) : raw_text;
  // The posted text itself is checked, before a normalizer could turn bad
  // bytes into U+FFFD; a stored text must fit into every e-invoice.
  if (const std::optional<std::string> refusal = text_refusal(raw_text)) {
    // The refusal is checked on raw_text, before strip or normalizer, and ends cleaning at the
    // first bad value.
    errors.push_back(*refusal);
    return {};
  }
  // The normalizer receives the already stripped text. If it returns an empty string, the value is
  // then handled as blank below.
  if (f.normalizer_) text = f.normalizer_(std::move(text));
  // A blank optional text type or Choice stores "". An optional number, date or model choice stays
  // monostate, so clean() skips its validators and the typed getters return nullopt.
  if (text.empty()) {
    if (f.required_) errors.push_back(kRequired);
    if (!f.required_ && (is_text_type(f.type_) || f.type_ == FieldType::Choice))
      return std::string();
    return {};
  }
  FieldValue value;
  switch (f.type_) {
    case FieldType::Integer:
      value = clean_integer(text, f.min_value_, f.max_value_, errors);
      break;
    case FieldType::Decimal:
      value =
          clean_decimal(text, f.max_digits_, f.decimal_places_, f.min_value_, f.max_value_, errors);
      break;
    case FieldType::Date:
      value = clean_date(text, errors);
      break;
    case FieldType::Choice:
      value = clean_choice(text, f.choices_, f.invalid_choice_message_, errors);
      break;
    case FieldType::ModelChoice:
      value = clean_model_choice(text, f.choices_, errors);
      break;
    case FieldType::Email:
      value = clean_email(text, errors);
      break;
    default:
      value = text;
  }
  // Length is checked only when type-specific cleaning raised no error, and on the stripped,
  // normalized text.
  if (errors.empty() && is_text_type(f.type_))
    check_length(text, f.max_length_, f.min_length_, errors);
  return value;
}

FieldValue Form::clean_field(const Field& f, Errors& errors) const {
  if (f.type_ == FieldType::File) return clean_file(f, errors);
  if (f.type_ == FieldType::Checkbox) {
    // A checkbox never stays monostate: an unticked box stores false, a ticked one true.
    bool checked = truthy(data_.value(html_name(f.name_)));
    if (f.required_ && !checked) errors.push_back(kRequired);
    return checked;
  }
  return clean_text(f, errors);
}

// cleaned_ is set even when the form is unbound. Fields are cleaned in the order they were added.
// Validators run only on a non-empty, error-free value and stop at the first message. Form checks
// run last, so they can read values and call add_error.
void Form::clean() {
  cleaned_ = true;
  if (!bound_) return;
  for (const Field& f : fields_) {
    Errors errors;
    FieldValue value = clean_field(f, errors);
    if (errors.empty() && !std::holds_alternative<std::monostate>(value)) {
      for (const auto& check : f.validators_) {
        if (auto message = check(value)) {
          errors.push_back(*message);
          break;
        }
      }
    }
    // Each field ends up in exactly one of values_ or field_errors_. add_error keeps this true by
    // erasing the stored value.
    if (errors.empty())
      values_[f.name_] = std::move(value);
    else
      field_errors_[f.name_] = std::move(errors);
  }
  for (const auto& check : checks_) check(*this);
}

// Cleans lazily, once per bind. Calling clean() again directly re-runs every check and form check.
bool Form::is_valid() {
  if (!bound_) return false;
  if (!cleaned_) clean();
  return !has_errors();
}

bool Form::has_errors() const {
  if (!non_field_errors_.empty()) return true;
  // A field entry holding an empty error list does not count as an error.
  return std::any_of(field_errors_.begin(), field_errors_.end(),
                     [](const auto& e) { return !e.second.empty(); });
}

void Form::add_error(std::string_view name, std::string message) {
  // An empty name or an unknown field name files the message as a non-field error.
  if (name.empty() || !find(name)) {
    non_field_errors_.push_back(std::move(message));
    return;
  }
  values_.erase(std::string(name));
  auto it = field_errors_.find(name);
  if (it == field_errors_.end())
    field_errors_.emplace(std::string(name), std::vector<std::string>{std::move(message)});
  else
    it->second.push_back(std::move(message));
}

const std::vector<std::string>& Form::errors(std::string_view name) const {
  // A static empty list lets fields without errors be returned by reference.
  static const std::vector<std::string> none;
  auto it = field_errors_.find(name);
  return it == field_errors_.end() ? none : it->second;
}

// Returns at the first field that differs. Any upload counts as a change. Checkboxes compare
// truthiness, and texts are compared trimmed; two decimal texts that parse to equal values count
// as unchanged.
bool Form::has_changed() const {
  if (!bound_) return false;
  for (const Field& f : fields_) {
    const std::string key = html_name(f.name_);
    if (f.type_ == FieldType::File) {
      if (std::any_of(files_.begin(), files_.end(),
                      [&](const UploadedFile& u) { return u.field_name == key; }))
        return true;
      continue;
    }
    if (f.type_ == FieldType::Checkbox) {
      if (truthy(data_.value(key)) != truthy(f.initial_)) return true;
      continue;
    }
    std::string posted = support::trim(data_.value(key));
    std::string initial = support::trim(f.initial_);
    if (posted == initial) continue;
    if (f.type_ == FieldType::Decimal) {
      auto a = parse_form_decimal(posted), b = parse_form_decimal(initial);
      if (a && b && *a == *b) continue;
    }
    return true;
  }
  return false;
}

const FieldValue& Form::value(std::string_view name) const {
  // A static monostate stands in for names with no stored value (unknown, erroneous or blank). The
  // getters below then return "", nullopt, false or nullptr.
  static const FieldValue empty;
  auto it = values_.find(name);
  return it == values_.end() ? empty : it->second;
}

std::string Form::text(std::string_view name) const {
  // Returns "" both when no value is stored and when the stored value is not a string.
  if (auto* s = std::get_if<std::string>(&value(name))) return *s;
  return {};
}

std::optional<std::int64_t> Form::integer(std::string_view name) const {
  if (auto* n = std::get_if<std::int64_t>(&value(name))) return *n;
  return std::nullopt;
}

std::optional<support::Decimal> Form::decimal(std::string_view name) const {
  if (auto* d = std::get_if<support::Decimal>(&value(name))) return *d;
  return std::nullopt;
}

std::optional<std::chrono::year_month_day> Form::date(std::string_view name) const {
  if (auto* d = std::get_if<std::chrono::year_month_day>(&value(name))) return *d;
  return std::nullopt;
}

bool Form::flag(std::string_view name) const {
  auto* b = std::get_if<bool>(&value(name));
  return b && *b;
}

const UploadedFile* Form::file(std::string_view name) const {
  return std::get_if<UploadedFile>(&value(name));
}

std::string Form::display_value(const Field& f) const {
  // Passwords and files are never echoed back into the rendered widget.
  if (f.type_ == FieldType::Password || f.type_ == FieldType::File) return {};
  if (bound_) {
    std::string posted = data_.value(html_name(f.name_));
    // A select can only mark the option the rewritten value names.
    if (f.normalizer_ && f.type_ == FieldType::Choice)
      return f.normalizer_(f.strip_ ? support::trim(posted) : posted);
    return posted;
  }
  return f.initial_;
}

// Builds one object per field, reachable both under its own name and in "fields" in declaration
// order, plus the form-wide non_field_errors, has_errors and is_bound.
TemplateData Form::to_template() const {
  TemplateData out = TemplateData::object();
  TemplateData& list = out["fields"] = TemplateData::list();
  for (const Field& f : fields_) {
    const std::string name = html_name(f.name_);
    const std::string id = "id_" + name;
    const std::string value = display_value(f);
    const bool checked =
        f.type_ == FieldType::Checkbox && (bound_ ? truthy(data_.value(name)) : truthy(f.initial_));
    const bool is_select = f.type_ == FieldType::Choice || f.type_ == FieldType::ModelChoice;
    // Default class by type; hidden inputs get no class at all.
    std::string cls = f.type_ == FieldType::Checkbox ? "form-check-input"
                      : f.type_ == FieldType::Hidden ? ""
                      : is_select                    ? "form-select"
                                                     : "form-control";
    std::string extra;
    for (const auto& [n, v] : f.attrs_) {
      // A "class" attribute replaces the default class. For selects it goes through
      // select_classes, so form-select is kept.
      if (n == "class")
        cls = is_select ? select_classes(v) : v;
      else
        extra += attr_html(n, v);
    }
    std::string common = attr_html("name", name) + attr_html("id", id);
    if (!cls.empty()) common += attr_html("class", cls);
    if (f.required_ && f.type_ != FieldType::Hidden) common += " required";
    // Selects carry no maxlength attribute, even when max_length is set.
    if (f.max_length_ && f.type_ != FieldType::Choice && f.type_ != FieldType::ModelChoice)
      common += attr_html("maxlength", std::to_string(*f.max_length_));
    std::string html;
    TemplateData choices = TemplateData::list();
    switch (f.type_) {
      case FieldType::Textarea:
        html = "<textarea" + common + extra + " rows=\"3\">" + escape_html(value) + "</textarea>";
        break;
      case FieldType::Choice:
      case FieldType::ModelChoice: {
        html = "<select" + common + extra + ">";
        if (f.type_ == FieldType::ModelChoice) {
          // Only a model choice gets a leading empty option, which is selected when there is no
          // value.
          html += "<option value=\"\"" + std::string(value.empty() ? " selected" : "") + ">" +
                  escape_html(f.empty_label_) + "</option>";
        }
        // A model choice offers rows of a table (a company's thousand
        // clients): its options are written into the widget only.
        const bool listed = f.type_ == FieldType::Choice;
        // Compared trimmed, matching how clean_text strips before it compares choices.
        const std::string chosen = support::trim(value);
        for (const Choice& c : f.choices_) {
          const bool selected = c.value == chosen;
          html += "<option";
          html += attr_html("value", c.value);
          if (selected) html += " selected";
          html += '>';
          html += escape_html(c.label);
          html += "</option>";
          // A model choice's "choices" list therefore stays empty in the template data.
          if (listed)
            choices.push_back(
                TemplateData{{"value", c.value}, {"label", c.label}, {"selected", selected}});
        }
        html += "</select>";
        break;
      }
      case FieldType::Checkbox:
        html = "<input type=\"checkbox\"" + common + extra + (checked ? " checked" : "") + ">";
        break;
      default: {
        std::string type = f.input_type_;
        // An explicit input_type wins. Otherwise Decimal falls through to "text" and gets
        // inputmode decimal from the line below rather than type number.
        if (type.empty()) {
          type = f.type_ == FieldType::Password  ? "password"
                 : f.type_ == FieldType::Email   ? "email"
                 : f.type_ == FieldType::Integer ? "number"
                 : f.type_ == FieldType::Date    ? "date"
                 : f.type_ == FieldType::File    ? "file"
                 : f.type_ == FieldType::Hidden  ? "hidden"
                                                 : "text";
        }
        // File inputs get no value attribute, and display_value is empty for them anyway.
        std::string value_attr = f.type_ == FieldType::File ? "" : attr_html("value", value);
        std::string mode = f.type_ == FieldType::Decimal ? " inputmode=\"decimal\"" : "";
        html = "<input" + attr_html("type", type) + common + value_attr + mode + extra + ">";
      }
    }
    TemplateData entry = TemplateData::object();
    entry["name"] = name;
    entry["id"] = id;
    entry["label"] = f.label_;
    entry["value"] = value;
    entry["html"] = html;
    TemplateData& errors = entry["errors"] = TemplateData::list();
    for (const std::string& e : this->errors(f.name_)) errors.push_back(e);
    entry["has_errors"] = errors.size() > 0;
    // When present, the first error is also given on its own so a template can show one message
    // per field.
    entry["first_error"] = errors.size() > 0 ? this->errors(f.name_).front() : std::string();
    entry["required"] = f.required_;
    entry["help_text"] = f.help_text_;
    // Indexed by the enum's underlying value, so this table must list names in FieldType's
    // enumerator order.
    static const char* type_names[] = {"text",         "password", "email",    "textarea",
                                       "integer",      "decimal",  "date",     "choice",
                                       "model_choice", "file",     "checkbox", "hidden"};
    entry["type"] = type_names[static_cast<int>(f.type_)];
    entry["is_checkbox"] = f.type_ == FieldType::Checkbox;
    entry["is_hidden"] = f.type_ == FieldType::Hidden;
    entry["checked"] = checked;
    entry["choices"] = std::move(choices);
    // The entry is copied under the field's name first and then moved into "fields", so each field
    // appears in both places.
    out[f.name_] = entry;
    list.push_back(std::move(entry));
  }
  TemplateData& nfe = out["non_field_errors"] = TemplateData::list();
  for (const std::string& e : non_field_errors_) nfe.push_back(e);
  out["has_errors"] = has_errors();
  out["is_bound"] = bound_;
  return out;
}

}  // namespace tarvelo::framework
