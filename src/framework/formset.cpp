// Formsets: the management form, the prefixed forms and which of them count.
#include "framework/formset.h"

#include <algorithm>
#include <charconv>

#include "framework/templates.h"

namespace tarvelo::framework {
namespace {

// Accepts only a whole non-negative decimal number that fits an int: "3" gives 3, while "", "3a",
// "-1" or an overlong number give no value. bind() treats any of these as damaged management data.
std::optional<int> parse_count(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  int value = 0;
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (text->empty() || ec != std::errc() || ptr != text->data() + text->size() || value < 0)
    return std::nullopt;
  return value;
}

// Both the name and the value are HTML-escaped, and the id is "id_" plus the name, so the result
// can be inserted into a page as raw HTML.
std::string hidden_input(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + escape_html(name) + "\" value=\"" + escape_html(value) +
         "\" id=\"id_" + escape_html(name) + "\">";
}

// "1 formu", "2 formas", "21 formu", "11 formas": a count ending in one
// (but not in eleven) takes the singular.
std::string forms(int count) {
  // For 111, 111 % 10 is 1 but 111 % 100 is 11, so the plural "111 formas" is used.
  const bool singular = count % 10 == 1 && count % 100 != 11;
  return std::to_string(count) + (singular ? " formu" : " formas");
}

}  // namespace

Formset::Formset(std::string prefix, std::function<Form()> make_form)
    : prefix_(std::move(prefix)), make_form_(std::move(make_form)) {}

// Negative counts are clamped to zero here and in min_num and max_num, because later code casts
// these ints to std::size_t, where a negative value would wrap to a huge count.
Formset& Formset::extra(int count) {
  extra_ = std::max(0, count);
  return *this;
}
Formset& Formset::min_num(int count) {
  min_num_ = std::max(0, count);
  return *this;
}
Formset& Formset::max_num(int count) {
  max_num_ = std::max(0, count);
  return *this;
}
Formset& Formset::validate_min(bool on) {
  validate_min_ = on;
  return *this;
}
Formset& Formset::validate_max(bool on) {
  validate_max_ = on;
  return *this;
}
Formset& Formset::can_delete(bool on) {
  can_delete_ = on;
  return *this;
}

// On an unbound formset the forms are rebuilt at once. The total is max(rows, min_num) + extra,
// capped at max(rows, max_num). For example, 2 rows with the defaults give 3 forms, and with
// max_num 2 they give 2 forms; rows themselves are never cut. On a bound formset the rows are only
// stored, for later use as initial values.
void Formset::set_initial(std::vector<std::map<std::string, std::string>> rows) {
  initial_ = std::move(rows);
  if (!bound_) {
    initial_count_ = initial_.size();
    forms_.clear();
    std::size_t total =
        std::max<std::size_t>(initial_count_, static_cast<std::size_t>(min_num_)) + extra_;
    total =
        std::min(total, std::max<std::size_t>(initial_count_, static_cast<std::size_t>(max_num_)));
    for (std::size_t i = 0; i < total; ++i)
      forms_.push_back(build_form(i, i < initial_.size() ? &initial_[i] : nullptr));
  }
}

Form Formset::build_form(std::size_t index,
                         const std::map<std::string, std::string>* initial) const {
  Form form = make_form_();
  form.set_prefix(prefix_ + "-" + std::to_string(index));
  // Only forms below initial_count_ get the optional hidden id field, so extra forms never post an
  // id.
  if (index < initial_count_) form.add(Field::hidden("id").optional());
  if (can_delete_) form.add(Field::checkbox("DELETE").label("Dzēst"));
  // Each key of the row map is applied as that field's initial value, including "id" for an
  // existing row.
  if (initial)
    for (const auto& [name, value] : *initial) form.set_initial(name, value);
  return form;
}

void Formset::bind(const Request& request) { bind(request.form, request.files); }

// Everything is rebuilt from the posted counts. Here initial_count_ comes from INITIAL_FORMS, not
// from the number of rows given to set_initial.
void Formset::bind(const QueryDict& data, const std::vector<UploadedFile>& files) {
  bound_ = true;
  data_ = data;
  forms_.clear();
  non_form_errors_.clear();
  auto total = parse_count(data.get(field_name("TOTAL_FORMS")));
  auto initial = parse_count(data.get(field_name("INITIAL_FORMS")));
  // With a missing or malformed count, forms_ stays empty and management_ok_ is false, so
  // is_valid() returns false and to_template() shows no forms.
  if (!total || !initial) {
    management_ok_ = false;
    non_form_errors_.emplace_back("Trūkst formu kopas pārvaldības datu, vai tie ir bojāti.");
    return;
  }
  management_ok_ = true;
  // The number of forms built is capped at max_num_ + 1000. With the default of 1000, a
  // TOTAL_FORMS of 1000000 builds only 2000 forms, which bounds memory for a forged post.
  std::size_t count = std::min<std::size_t>(*total, static_cast<std::size_t>(max_num_) + 1000);
  // INITIAL_FORMS is clipped to the number of built forms, so later index checks against
  // initial_count_ stay within forms_.
  initial_count_ = std::min<std::size_t>(*initial, count);
  for (std::size_t i = 0; i < count; ++i) {
    // Each form gets the initial row of the same index, so its has_changed() compares the posted
    // data against that row.
    Form form = build_form(i, i < initial_.size() ? &initial_[i] : nullptr);
    form.bind(data, files);
    forms_.push_back(std::move(form));
  }
}

// When bound, the id comes from the posted "id" field. When unbound, it comes from the "id" key of
// the row given to set_initial. The id must be a whole number: "42" gives 42, while "42x" or ""
// gives none.
std::optional<std::int64_t> Formset::id_of(std::size_t i) const {
  if (i >= initial_count_ || i >= forms_.size()) return std::nullopt;
  std::string text = forms_[i].raw("id");
  if (!bound_) {
    auto it = i < initial_.size() ? initial_[i].find("id")
                                  : std::map<std::string, std::string>::const_iterator();
    if (i < initial_.size() && it != initial_[i].end()) text = it->second;
  }
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Any posted DELETE text other than "", "false", "0" or "off" counts as deleted, so the "on" of a
// checked box deletes the row.
bool Formset::is_deleted(std::size_t i) const {
  if (!can_delete_ || !bound_ || i >= forms_.size()) return false;
  std::string v = forms_[i].raw("DELETE");
  return !(v.empty() || v == "false" || v == "0" || v == "off");
}

// Only the extra forms of a bound formset can be empty. An initial form left untouched still
// counts as filled and is validated.
bool Formset::is_empty(std::size_t i) const {
  return bound_ && i >= initial_count_ && i < forms_.size() && !forms_[i].has_changed();
}

void Formset::add_non_form_error(std::string message) {
  non_form_errors_.push_back(std::move(message));
}

// Deleted and empty forms are neither counted nor validated. Messages from add_non_form_error also
// make the result false.
bool Formset::is_valid() {
  if (!bound_ || !management_ok_) return false;
  bool valid = true;
  int filled = 0;
  for (std::size_t i = 0; i < forms_.size(); ++i) {
    if (is_deleted(i) || is_empty(i)) continue;
    ++filled;
    // There is no early exit, so every filled form is cleaned and can show its errors on
    // redisplay.
    if (!forms_[i].is_valid()) valid = false;
  }
  // For example, with validate_max on, max_num 3 and 4 filled forms, this adds "Iesniedziet ne
  // vairāk kā 3 formas.".
  if (validate_max_ && filled > max_num_) {
    non_form_errors_.push_back("Iesniedziet ne vairāk kā " + forms(max_num_) + ".");
  }
  if (validate_min_ && filled < min_num_) {
    non_form_errors_.push_back("Iesniedziet vismaz " + forms(min_num_) + ".");
  }
  return valid && non_form_errors_.empty();
}

TemplateData Formset::to_template() const {
  TemplateData out = TemplateData::object();
  // Unbound formsets that were never given initial rows still show their extra forms.
  std::vector<Form> shown;
  const std::vector<Form>* forms = &forms_;
  // The fallback applies only to an unbound formset that has no forms and no rows. It shows
  // min_num + extra forms capped at max_num, which is 1 form with the defaults.
  if (!bound_ && forms_.empty() && initial_.empty()) {
    std::size_t total = std::min<std::size_t>(std::max(0, min_num_) + extra_, max_num_);
    for (std::size_t i = 0; i < total; ++i) shown.push_back(build_form(i, nullptr));
    forms = &shown;
  }
  // TOTAL_FORMS reports the forms actually shown and INITIAL_FORMS reports initial_count_, so
  // posting the page back reproduces the same split into existing and extra rows.
  out["management_form"] =
      hidden_input(field_name("TOTAL_FORMS"), std::to_string(forms->size())) +
      hidden_input(field_name("INITIAL_FORMS"), std::to_string(initial_count_)) +
      hidden_input(field_name("MIN_NUM_FORMS"), std::to_string(min_num_)) +
      hidden_input(field_name("MAX_NUM_FORMS"), std::to_string(max_num_));
  TemplateData& list = out["forms"] = TemplateData::list();
  for (std::size_t i = 0; i < forms->size(); ++i) {
    TemplateData entry = (*forms)[i].to_template();
    entry["index"] = i;
    // delete_html holds the DELETE widget's html, and is empty when can_delete is off because the
    // entry then has no DELETE field.
    const TemplateData* del = entry.find("DELETE");
    entry["delete_html"] =
        del && del->find("html") ? del->find("html")->as_string() : std::string();
    list.push_back(std::move(entry));
  }
  // The template form has no id field and uses "__prefix__" as its index, so a page script can
  // replace that text with the next free index.
  Form empty = make_form_();
  empty.set_prefix(prefix_ + "-__prefix__");
  if (can_delete_) empty.add(Field::checkbox("DELETE").label("Dzēst"));
  out["empty_form"] = empty.to_template();
  TemplateData& errors = out["non_form_errors"] = TemplateData::list();
  for (const std::string& e : non_form_errors_) errors.push_back(e);
  out["total_form_count"] = forms->size();
  out["prefix"] = prefix_;
  return out;
}

}  // namespace tarvelo::framework
