// Formsets: a list of like forms posted together, with the conventional field
// names: `<prefix>-TOTAL_FORMS`, `-INITIAL_FORMS`, `-MIN_NUM_FORMS`,
// `-MAX_NUM_FORMS` (the management form), `<prefix>-<i>-<field>`,
// `<prefix>-<i>-id` and `<prefix>-<i>-DELETE`.
//
// The first initial_count() forms stand for existing rows (each has a hidden
// `id`); the others are extra forms. When bound, an extra form whose data did
// not change from its initial values counts as empty: it is not validated and
// pages skip it (is_empty). A form marked DELETE is not validated either.
//
// Template data: `management_form` (hidden inputs, insert raw), `forms`
// (each a form's data plus `index`, `delete_html`), `empty_form` (with
// `__prefix__` as index, for adding rows in a page script),
// `non_form_errors`, `total_form_count`, `prefix`.
//
// A plain value; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/forms.h"

namespace tarvelo::framework {

class Formset {
 public:
  // `make_form` builds one form with its fields (no prefix, no id field).
  Formset(std::string prefix, std::function<Form()> make_form);

  Formset& extra(int count);       // extra empty forms when unbound (default 1)
  Formset& min_num(int count);     // default 0
  Formset& max_num(int count);     // default 1000
  Formset& validate_min(bool on);  // refuse fewer than min_num filled forms
  Formset& validate_max(bool on);  // refuse more than max_num
  Formset& can_delete(bool on);    // offer DELETE check boxes

  // The existing rows: each map holds field name -> initial text; the key
  // "id" holds the row's id. Call before bind().
  void set_initial(std::vector<std::map<std::string, std::string>> rows);

  void bind(const Request& request);
  void bind(const QueryDict& data, const std::vector<UploadedFile>& files = {});
  bool is_bound() const { return bound_; }

  bool is_valid();
  const std::vector<std::string>& non_form_errors() const { return non_form_errors_; }
  void add_non_form_error(std::string message);

  std::size_t size() const { return forms_.size(); }
  Form& form(std::size_t i) { return forms_.at(i); }
  const Form& form(std::size_t i) const { return forms_.at(i); }
  std::size_t initial_count() const { return initial_count_; }
  // The posted id of form i (initial forms), or none.
  std::optional<std::int64_t> id_of(std::size_t i) const;
  bool is_deleted(std::size_t i) const;
  // An extra form left as it was.
  bool is_empty(std::size_t i) const;

  TemplateData to_template() const;

 private:
  Form build_form(std::size_t index, const std::map<std::string, std::string>* initial) const;
  std::string field_name(std::string_view name) const { return prefix_ + "-" + std::string(name); }

  std::string prefix_;
  std::function<Form()> make_form_;
  int extra_ = 1, min_num_ = 0, max_num_ = 1000;
  bool validate_min_ = false, validate_max_ = false, can_delete_ = false;
  std::vector<std::map<std::string, std::string>> initial_;
  bool bound_ = false;
  bool management_ok_ = true;
  std::size_t initial_count_ = 0;
  QueryDict data_;
  std::vector<Form> forms_;
  std::vector<std::string> non_form_errors_;
};

}  // namespace tarvelo::framework
