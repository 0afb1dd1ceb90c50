// Model descriptors, row values and the column rules of a full validation.
#include "framework/model.h"

#include <cstdlib>

namespace tarvelo::framework {
namespace {

// Counts every byte that is not a continuation byte (10xxxxxx), so each code point counts once:
// "ļoti" is 5 bytes but 4 characters.
std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// RowData::get returns a reference, so a missing name needs a null value that outlives the call.
const db::Value kNull = nullptr;

// Only null and the empty string count as empty; 0 and 0.0 are values.
bool is_empty_value(const db::Value& value) {
  if (std::holds_alternative<std::nullptr_t>(value)) return true;
  if (auto* s = std::get_if<std::string>(&value)) return s->empty();
  return false;
}

// Doubles go through std::to_string and so carry six decimals (1.5 gives "1.500000"); any other
// alternative gives "".
std::string storage_text(const db::Value& value) {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto* n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
  if (auto* d = std::get_if<double>(&value)) return std::to_string(*d);
  return {};
}

}  // namespace

// ---- Column ------------------------------------------------------------------

Column::Column(ColumnType type, std::string name)
    : type_(type), name_(std::move(name)), sql_name_(name_), label_(name_) {}

Column Column::text(std::string name) { return Column(ColumnType::Text, std::move(name)); }
Column Column::integer(std::string name) { return Column(ColumnType::Integer, std::move(name)); }
// The scale is capped at 18, the largest power of ten an int64 holds, so values can be stored as
// whole minor units.
Column Column::decimal(std::string name, int scale) {
  if (scale < 0 || scale > 18) throw std::invalid_argument("decimal scale out of range");
  Column c(ColumnType::Decimal, std::move(name));
  c.scale_ = scale;
  return c;
}
Column Column::boolean(std::string name) {
  Column c(ColumnType::Boolean, std::move(name));
  c.blank_ = true;  // an unticked box is a value, not a missing one
  return c;
}
Column Column::date(std::string name) { return Column(ColumnType::Date, std::move(name)); }
Column Column::datetime(std::string name) { return Column(ColumnType::DateTime, std::move(name)); }
// The SQL column takes an "_id" suffix (author becomes author_id), while the column keeps its
// plain name.
Column Column::foreign_key(std::string name, std::string target_table, OnDelete on_delete) {
  Column c(ColumnType::ForeignKey, std::move(name));
  c.sql_name_ = c.name_ + "_id";
  c.target_table_ = std::move(target_table);
  c.on_delete_ = on_delete;
  return c;
}

Column& Column::label(std::string text) {
  label_ = std::move(text);
  return *this;
}
Column& Column::help_text(std::string text) {
  help_text_ = std::move(text);
  return *this;
}
Column& Column::choices(std::vector<Choice> choices) {
  choices_ = std::move(choices);
  return *this;
}
Column& Column::null(bool on) {
  null_ = on;
  return *this;
}
Column& Column::blank(bool on) {
  blank_ = on;
  return *this;
}
Column& Column::default_value(db::Value value) {
  default_ = std::move(value);
  return *this;
}
// Booleans are stored as int64 1 or 0, which RowData::flag reads back.
Column& Column::default_value(bool flag) {
  return default_value(db::Value(std::int64_t{flag ? 1 : 0}));
}
// Converted with this column's scale, so call it after Column::decimal has set that scale; extra
// digits throw rather than round.
Column& Column::default_value(const support::Decimal& value) {
  return default_value(decimal_storage(*this, value));
}
Column& Column::default_fn(std::function<db::Value()> make) {
  default_fn_ = std::move(make);
  return *this;
}
Column& Column::max_length(std::size_t n) {
  max_length_ = n;
  return *this;
}
Column& Column::max_digits(int n) {
  max_digits_ = n;
  return *this;
}
Column& Column::widget(TextWidget widget) {
  widget_ = widget;
  return *this;
}
Column& Column::editable(bool on) {
  editable_ = on;
  return *this;
}
// Marking the column blank means an empty form value is not reported as missing.
Column& Column::auto_now_add() {
  auto_now_add_ = true;
  blank_ = true;
  return *this;
}
Column& Column::auto_now() {
  auto_now_ = true;
  blank_ = true;
  return *this;
}

// A value with no matching choice is shown as it is.
std::string Column::choice_label(std::string_view value) const {
  for (const Choice& c : choices_)
    if (c.value == value) return c.label;
  return std::string(value);
}

// default_fn_ wins over a fixed default; with neither, the default is null.
db::Value Column::make_default() const {
  if (default_fn_) return default_fn_();
  if (default_) return *default_;
  return nullptr;
}

// An int64 holds minor units at the column's scale: 1234 at scale 2 reads as 12.34.
support::Decimal decimal_value(const Column& column, const db::Value& value) {
  if (auto* n = std::get_if<std::int64_t>(&value))
    return support::Decimal::from_minor(*n, column.scale());
  if (auto* s = std::get_if<std::string>(&value)) {
    // A value written by hand-made SQL as text: read it as units as well.
    if (auto d = support::Decimal::try_parse(*s)) return d->quantize(0, support::Rounding::HalfUp);
  }
  // Any other type, or text that does not parse, reads as zero at the column's scale.
  return support::Decimal::from_minor(0, column.scale());
}

// The reverse of decimal_value: 12.34 at scale 2 is stored as 1234.
db::Value decimal_storage(const Column& column, const support::Decimal& value) {
  // Exact: a value with more digits than the column keeps is a caller's fault
  // (DecimalError), never rounded silently.
  return db::Value(value.to_minor(column.scale()));
}

// ---- RowData -----------------------------------------------------------------

std::int64_t RowData::id() const { return integer("id").value_or(0); }

// A missing name reads as null rather than throwing.
const db::Value& RowData::get(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? kNull : it->second;
}

// Looks up by string_view first, so a std::string key is built only when the name is new.
void RowData::set(std::string_view name, db::Value value) {
  auto it = values_.find(name);
  if (it == values_.end())
    values_.emplace(std::string(name), std::move(value));
  else
    it->second = std::move(value);
}

// Erasing a name that is absent does nothing.
void RowData::erase(std::string_view name) {
  auto it = values_.find(name);
  if (it != values_.end()) values_.erase(it);
}

// A name the row lacks also counts as null.
bool RowData::is_null(std::string_view name) const {
  return std::holds_alternative<std::nullptr_t>(get(name));
}

std::string RowData::text(std::string_view name) const { return storage_text(get(name)); }

// Text is accepted only when all of it parses as base-10: "12" gives 12, while "12a" and "" give
// no value; doubles give none either.
std::optional<std::int64_t> RowData::integer(std::string_view name) const {
  const db::Value& v = get(name);
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (auto* s = std::get_if<std::string>(&v)) {
    char* end = nullptr;
    long long n = std::strtoll(s->c_str(), &end, 10);
    if (!s->empty() && end && *end == '\0') return n;
  }
  return std::nullopt;
}

// Missing, null and non-numeric values all count as false.
bool RowData::flag(std::string_view name) const { return integer(name).value_or(0) != 0; }

// ---- ValidationErrors --------------------------------------------------------

void ValidationErrors::add(std::string field, std::string message) {
  // Keeps the order of adding, and repeats as well, so a field may carry several messages.
  entries_.emplace_back(std::move(field), std::move(message));
}

// Returns this field's messages in the order they were added; empty when it has none.
std::vector<std::string> ValidationErrors::messages(std::string_view field) const {
  std::vector<std::string> out;
  for (const auto& [f, m] : entries_)
    if (f == field) out.push_back(m);
  return out;
}

// Joins every message with single spaces, whatever its field.
std::string ValidationErrors::joined() const {
  std::string out;
  for (const auto& entry : entries_) {
    if (!out.empty()) out += ' ';
    out += entry.second;
  }
  return out;
}

// The base class is built first, so joined() reads the errors before they are moved into errors_.
ModelValidationError::ModelValidationError(ValidationErrors errors)
    : std::runtime_error(errors.joined()), errors_(std::move(errors)) {}

// ---- ModelDescriptor ---------------------------------------------------------

ModelDescriptor::ModelDescriptor(std::string app_label, std::string model_name)
    : app_label_(std::move(app_label)),
      model_name_(std::move(model_name)),
      table_(app_label_ + "_" + model_name_),
      singular_(model_name_),
      plural_(model_name_) {}

ModelDescriptor& ModelDescriptor::table(std::string name) {
  table_ = std::move(name);
  return *this;
}
ModelDescriptor& ModelDescriptor::verbose_name(std::string singular, std::string plural) {
  singular_ = std::move(singular);
  plural_ = std::move(plural);
  return *this;
}
// "id" is refused because RowData::id reads that name; a name already present is refused as well,
// and the message names the table.
ModelDescriptor& ModelDescriptor::add(Column column) {
  if (column.name() == "id" || this->column(column.name()))
    throw std::invalid_argument("duplicate column " + column.name() + " in " + table_);
  columns_.push_back(std::move(column));
  return *this;
}
ModelDescriptor& ModelDescriptor::ordering(std::vector<std::string> columns) {
  ordering_ = std::move(columns);
  return *this;
}
ModelDescriptor& ModelDescriptor::display(DisplayHook hook) {
  display_ = std::move(hook);
  return *this;
}
ModelDescriptor& ModelDescriptor::clean(CleanHook hook) {
  clean_ = std::move(hook);
  return *this;
}

// A linear search; the pointer points into columns_ and is invalidated by a later add().
const Column* ModelDescriptor::column(std::string_view name) const {
  for (const Column& c : columns_)
    if (c.name() == name) return &c;
  return nullptr;
}

// Without a display hook a row shows as its singular name and id, e.g. "book (7)"; a row without
// an id shows 0.
std::string ModelDescriptor::display_text(const RowData& row) const {
  if (display_) return display_(row);
  return singular_ + " (" + std::to_string(row.id()) + ")";
}

// ---- validation --------------------------------------------------------------

ValidationErrors validate_row(const ModelDescriptor& model, RowData& row) {
  ValidationErrors errors;
  for (const Column& c : model.columns()) {
    // Filled in when the row is saved.
    if (c.is_auto_now() || c.is_auto_now_add()) continue;
    // Only a column the row leaves out is skipped for its default; a key that is present but empty
    // is still checked.
    if (!row.has(c.name()) && c.has_default()) continue;
    const db::Value& value = row.get(c.name());
    // An empty value gets no further checks; it is an error only for a non-blank column that is
    // not a boolean, so a boolean made non-blank is never required.
    if (is_empty_value(value)) {
      if (!c.is_blank() && c.type() != ColumnType::Boolean)
        errors.add(c.name(), "Šis lauks ir obligāts.");
      continue;
    }
    // Length is checked in characters, not bytes, so multi-byte letters count once.
    if (c.type() == ColumnType::Text) {
      std::string text = storage_text(value);
      std::size_t n = utf8_length(text);
      if (c.max_length_value() && n > *c.max_length_value())
        errors.add(c.name(), "Pārliecinieties, ka vērtībā ir ne vairāk kā " +
                                 std::to_string(*c.max_length_value()) + " rakstzīmes (tagad ir " +
                                 std::to_string(n) + ").");
    }
    // Choices are compared as storage text, so the integer 3 matches a choice value "3".
    if (!c.choice_list().empty()) {
      std::string text = storage_text(value);
      bool known = false;
      for (const Choice& choice : c.choice_list()) known = known || choice.value == text;
      if (!known) errors.add(c.name(), "Vērtība '" + text + "' nav derīga izvēle.");
    }
    // Counts digits before the point against max_digits minus scale: with max_digits 5 and scale
    // 2, 1234.56 has 4 whole digits against 3 allowed and fails, while 0.5 counts 0.
    if (c.type() == ColumnType::Decimal && c.max_digits_value()) {
      std::string whole = decimal_value(c, value).abs().to_string();
      whole = whole.substr(0, whole.find('.'));
      int count = whole == "0" ? 0 : static_cast<int>(whole.size());
      if (count > *c.max_digits_value() - c.scale())
        errors.add(c.name(), "Pārliecinieties, ka pirms komata nav vairāk par " +
                                 std::to_string(*c.max_digits_value() - c.scale()) + " cipariem.");
    }
  }
  // Runs after the column checks on the same row and errors, so the hook can add errors or change
  // the row.
  if (model.clean_hook()) model.clean_hook()(row, errors);
  return errors;
}

// Throws only when at least one error was collected; otherwise the row may have been changed by
// the clean hook.
void full_clean(const ModelDescriptor& model, RowData& row) {
  ValidationErrors errors = validate_row(model, row);
  if (!errors.empty()) throw ModelValidationError(std::move(errors));
}

}  // namespace tarvelo::framework
