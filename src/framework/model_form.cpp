// Form fields from columns, and rows from cleaned forms.
#include "framework/model_form.h"

#include "framework/model_query.h"
#include "framework/model_registry.h"
#include "framework/model_values.h"
#include "support/clock.h"

namespace tarvelo::framework {
namespace {

// True when `name` is one of the form's fields; is_valid uses it to decide whether a message from
// validate_row goes on that field or on the form as a whole.
bool in(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Choices take precedence over the column type. An integer or reference column with choices
// therefore becomes a choice field, which returns text that storage_from_form converts back. The
// column's label, help text and required flag are applied after the kind is chosen.
Field model_field(const Column& c) {
  Field f = Field::text(c.name());
  if (!c.choice_list().empty()) {
    std::vector<Choice> choices;
    // The empty "---------" option is offered when the column may be blank or has no default. A
    // required column with a default therefore starts on a real choice.
    if (c.is_blank() || !c.has_default()) choices.push_back(Choice{"", "---------"});
    for (const Choice& choice : c.choice_list()) choices.push_back(choice);
    f = Field::choice(c.name(), std::move(choices));
  } else {
    switch (c.type()) {
      case ColumnType::Text:
        f = c.text_widget() == TextWidget::Multiline ? Field::textarea(c.name())
            : c.text_widget() == TextWidget::Email   ? Field::email(c.name())
                                                     : Field::text(c.name());
        if (c.max_length_value()) f.max_length(*c.max_length_value());
        break;
      case ColumnType::Integer:
        f = Field::integer(c.name());
        break;
      case ColumnType::Decimal:
        f = Field::decimal(c.name());
        f.decimal_places(c.scale());
        if (c.max_digits_value()) f.max_digits(*c.max_digits_value());
        break;
      case ColumnType::Boolean:
        f = Field::checkbox(c.name());
        break;
      case ColumnType::Date:
        f = Field::date(c.name());
        break;
      case ColumnType::DateTime:
        f = Field::text(c.name());
        f.attr("placeholder", "GGGG-MM-DD hh:mm");
        // Accepts empty text, which the required flag checks separately, and any text
        // riga_input_to_utc_text can convert. storage_from_form relies on this validator when it
        // dereferences the conversion.
        f.validator([](const FieldValue& v) -> std::optional<std::string> {
          const std::string& text = std::get<std::string>(v);
          if (text.empty() || riga_input_to_utc_text(text)) return std::nullopt;
          return "Ievadiet derīgu datumu un laiku.";
        });
        break;
      case ColumnType::ForeignKey: {
        std::vector<std::pair<std::int64_t, std::string>> rows;
        // The options are every row that list(target) returns, with their display texts. Each call
        // builds the list through this thread's connection.
        const ModelDescriptor& target = model_for_table(c.target_table());
        for (const RowData& row : list(target))
          rows.emplace_back(row.id(), target.display_text(row));
        f = Field::model_choice(c.name(), std::move(rows));
        break;
      }
    }
  }
  f.label(c.label_text());
  if (!c.help().empty()) f.help_text(c.help());
  // A check box is never required, because unticked means false rather than missing.
  if (c.type() != ColumnType::Boolean) f.required(!c.is_blank());
  return f;
}

db::Value storage_from_form(const Column& c, const Form& form) {
  const FieldValue& v = form.value(c.name());
  // No cleaned value becomes NULL for a null column and "" otherwise.
  if (std::holds_alternative<std::monostate>(v))
    return c.is_null() ? db::Value(nullptr) : db::Value(std::string());
  if (auto* s = std::get_if<std::string>(&v)) {
    if (s->empty() && c.is_null()) return nullptr;
    if (c.type() == ColumnType::DateTime) {
      if (s->empty()) return std::string();
      // The field's validator has already rejected any non-empty text that this conversion cannot
      // handle.
      return *riga_input_to_utc_text(*s);
    }
    // Only choice fields reach this branch, because plain integer fields clean to int64. Empty
    // text becomes NULL here even without null().
    if (c.type() == ColumnType::Integer || c.type() == ColumnType::ForeignKey) {
      // A choice column of integers.
      return s->empty() ? db::Value(nullptr) : db::Value(std::stoll(*s));
    }
    return *s;
  }
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (auto* d = std::get_if<support::Decimal>(&v)) return decimal_storage(c, *d);
  if (auto* ymd = std::get_if<std::chrono::year_month_day>(&v))
    return support::format_iso_date(*ymd);
  if (auto* b = std::get_if<bool>(&v)) return std::int64_t{*b ? 1 : 0};
  return nullptr;
}

// instance_ is the given row, or an empty row with id 0 when adding. Initial values come from the
// instance when one was given, otherwise from each column's default, and are converted to form
// text.
ModelForm::ModelForm(const ModelDescriptor& model, std::optional<RowData> instance,
                     std::vector<std::string> fields)
    : model_(&model), instance_(instance.value_or(RowData())), fields_(std::move(fields)) {
  // With no fields named, every editable column is used in declaration order. Columns set by
  // auto_now or auto_now_add are therefore never offered.
  if (fields_.empty())
    for (const Column& c : model.columns())
      if (c.is_editable()) fields_.push_back(c.name());
  for (const std::string& name : fields_) {
    const Column* c = model.column(name);
    if (!c) throw std::invalid_argument("unknown column " + name + " of " + model.table_name());
    Field f = model_field(*c);
    db::Value initial = instance ? instance_.get(name) : c->make_default();
    f.initial(form_text(*c, initial));
    form_.add(std::move(f));
  }
}

bool ModelForm::is_valid() {
  if (!form_.is_valid()) return false;
  // Starting from the instance keeps the id and any columns outside the form, so validate_row and
  // save see the whole row.
  row_ = instance_;
  for (const std::string& name : fields_)
    row_.set(name, storage_from_form(*model_->column(name), form_));
  ValidationErrors errors = validate_row(*model_, row_);
  // Messages for a column that is not in the form, or for the whole row (""), go on the form
  // itself.
  for (const auto& [field, message] : errors.entries())
    form_.add_error(in(fields_, field) ? field : std::string(), message);
  return !form_.has_errors();
}

// Relies on row_, which only is_valid fills. Id 0 means a new row, and insert writes the new id
// into row_. Any other id updates the row.
std::int64_t ModelForm::save() {
  if (row_.id() == 0) return insert(*model_, row_);
  update(*model_, row_);
  return row_.id();
}

}  // namespace tarvelo::framework
