// Model descriptors: each table of the application described once.
//
// A ModelDescriptor names the table (`<app>_<model>`), its columns with their
// type, label, choices, null/blank rules, default, maximum length and decimal
// scale, references with their deletion rule, the display names, the default
// ordering, the text of a row and the model's own validation (`clean`). From
// that one description come the plain data access (framework/model_query.h),
// the model form (framework/model_form.h) and the admin pages
// (framework/admin_site.h). framework/model_record.h binds a record struct to
// a descriptor for typed access.
//
// Every table has `id INTEGER PRIMARY KEY`; it is not a column here.
// Values travel as RowData in storage form (see ColumnType).
//
// Descriptors are built once (usually in a function-local static) and are
// read-only afterwards; reading them is thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/row.h"
#include "framework/choice.h"
#include "support/decimal.h"

namespace tarvelo::framework {

// How a column is stored:
//   Text        TEXT
//   Integer     INTEGER
//   Decimal     INTEGER in minor units (value x 10^scale), so SQL sums stay exact
//   Boolean     INTEGER 0 / 1
//   Date        TEXT "YYYY-MM-DD"
//   DateTime    TEXT "YYYY-MM-DD HH:MM:SS", UTC
//   ForeignKey  INTEGER id of the referenced row, in the SQL column `<name>_id`
enum class ColumnType { Text, Integer, Decimal, Boolean, Date, DateTime, ForeignKey };

// What deleting a referenced row does to the rows that reference it.
enum class OnDelete {
  Cascade,  // they are deleted too
  Protect,  // the deletion is refused while they exist
  SetNull,  // their reference becomes NULL (the column must be null())
};

// How a text column is edited.
enum class TextWidget { Line, Multiline, Email };

class Column {
 public:
  static Column text(std::string name);
  static Column integer(std::string name);
  // `scale` digits after the point, stored as INTEGER minor units.
  static Column decimal(std::string name, int scale);
  static Column boolean(std::string name);
  static Column date(std::string name);
  static Column datetime(std::string name);
  // A reference to a row of `target_table` (a registered model's table).
  static Column foreign_key(std::string name, std::string target_table, OnDelete on_delete);

  Column& label(std::string text);
  Column& help_text(std::string text);
  // Allowed stored values with their (Latvian) labels, in display order.
  Column& choices(std::vector<Choice> choices);
  // NULL allowed in the database; an empty form value is stored as NULL.
  Column& null(bool on = true);
  // May be left empty in forms (the stored value is then "" or NULL).
  Column& blank(bool on = true);
  // The value a new row gets when none is given, in storage form.
  Column& default_value(db::Value value);
  Column& default_value(const char* text) { return default_value(db::Value(std::string(text))); }
  Column& default_value(bool flag);
  Column& default_value(const support::Decimal& value);  // a decimal column's default
  // A default computed for each new row (e.g. today's date), in storage form.
  Column& default_fn(std::function<db::Value()> make);
  Column& max_length(std::size_t n);  // characters, for text columns
  Column& max_digits(int n);          // decimal columns: digits in total
  Column& widget(TextWidget widget);
  // Not offered by forms; the admin shows it read-only.
  Column& editable(bool on);
  // Date-time set to now when the row is created (and not editable).
  Column& auto_now_add();
  // Date-time set to now whenever the row is saved (and not editable).
  Column& auto_now();

  const std::string& name() const { return name_; }
  // The SQL column: the name, or `<name>_id` for a reference.
  const std::string& sql_name() const { return sql_name_; }
  ColumnType type() const { return type_; }
  const std::string& label_text() const { return label_; }
  const std::string& help() const { return help_text_; }
  const std::vector<Choice>& choice_list() const { return choices_; }
  // The label of a stored choice value (the value itself when unknown).
  std::string choice_label(std::string_view value) const;
  bool is_null() const { return null_; }
  bool is_blank() const { return blank_; }
  bool is_editable() const { return editable_ && !auto_now_ && !auto_now_add_; }
  bool is_auto_now() const { return auto_now_; }
  bool is_auto_now_add() const { return auto_now_add_; }
  bool has_default() const { return default_.has_value() || static_cast<bool>(default_fn_); }
  // The default in storage form (NULL when there is none).
  db::Value make_default() const;
  std::optional<std::size_t> max_length_value() const { return max_length_; }
  std::optional<int> max_digits_value() const { return max_digits_; }
  int scale() const { return scale_; }
  TextWidget text_widget() const { return widget_; }
  const std::string& target_table() const { return target_table_; }
  OnDelete on_delete() const { return on_delete_; }

 private:
  Column(ColumnType type, std::string name);

  ColumnType type_;
  std::string name_;
  std::string sql_name_;
  std::string label_;
  std::string help_text_;
  std::vector<Choice> choices_;
  bool null_ = false;
  bool blank_ = false;
  bool editable_ = true;
  bool auto_now_ = false;
  bool auto_now_add_ = false;
  std::optional<db::Value> default_;
  std::function<db::Value()> default_fn_;
  std::optional<std::size_t> max_length_;
  std::optional<int> max_digits_;
  int scale_ = 0;
  TextWidget widget_ = TextWidget::Line;
  std::string target_table_;
  OnDelete on_delete_ = OnDelete::Protect;
};

// One row's values by column name (references under their column name, not
// `<name>_id`), in storage form; "id" holds the row's id once it has one.
class RowData {
 public:
  RowData() = default;

  std::int64_t id() const;  // 0 when not set
  void set_id(std::int64_t id) { set("id", id); }

  bool has(std::string_view name) const { return values_.find(name) != values_.end(); }
  // The value, or NULL when absent.
  const db::Value& get(std::string_view name) const;
  void set(std::string_view name, db::Value value);
  void set(std::string_view name, const char* text) { set(name, db::Value(std::string(text))); }
  void set(std::string_view name, bool flag) { set(name, db::Value(std::int64_t{flag ? 1 : 0})); }
  void set(std::string_view name, int number) { set(name, db::Value(std::int64_t{number})); }
  void set(std::string_view name, std::int64_t number) { set(name, db::Value(number)); }
  void set(std::string_view name, std::string text) { set(name, db::Value(std::move(text))); }
  void erase(std::string_view name);

  bool is_null(std::string_view name) const;
  std::string text(std::string_view name) const;  // "" for NULL
  std::optional<std::int64_t> integer(std::string_view name) const;
  bool flag(std::string_view name) const;

  const std::map<std::string, db::Value, std::less<>>& values() const { return values_; }
  bool operator==(const RowData&) const = default;

 private:
  std::map<std::string, db::Value, std::less<>> values_;
};

// Messages of a failed validation: by column name, "" for the whole row.
class ValidationErrors {
 public:
  void add(std::string field, std::string message);
  bool empty() const { return entries_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
  // The messages of one column ("" for the whole row).
  std::vector<std::string> messages(std::string_view field) const;
  // Every message, joined with blanks (for flashes and logs).
  std::string joined() const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// A row that its model refuses; services throw it, pages show the messages.
class ModelValidationError : public std::runtime_error {
 public:
  explicit ModelValidationError(ValidationErrors errors);
  const ValidationErrors& errors() const { return errors_; }

 private:
  ValidationErrors errors_;
};

class ModelDescriptor {
 public:
  using CleanHook = std::function<void(RowData& row, ValidationErrors& errors)>;
  using DisplayHook = std::function<std::string(const RowData& row)>;

  // The table is `<app_label>_<model_name>`.
  ModelDescriptor(std::string app_label, std::string model_name);

  ModelDescriptor& table(std::string name);  // another table name
  ModelDescriptor& verbose_name(std::string singular, std::string plural);
  ModelDescriptor& add(Column column);
  // Default order of lists: column names, "-" first for descending. The id
  // always ends the order, so lists are stable.
  ModelDescriptor& ordering(std::vector<std::string> columns);
  // The text of a row (lists, choices, confirmations). Default: the singular
  // display name and the id.
  ModelDescriptor& display(DisplayHook hook);
  // The model's own validation, run after the column rules on every full
  // validation (the model form, the admin, validate_row). It may change the
  // row (normalise values) and adds its messages to `errors`.
  ModelDescriptor& clean(CleanHook hook);

  const std::string& app_label() const { return app_label_; }
  const std::string& model_name() const { return model_name_; }
  const std::string& table_name() const { return table_; }
  const std::string& singular() const { return singular_; }
  const std::string& plural() const { return plural_; }
  const std::vector<Column>& columns() const { return columns_; }
  // The column called `name`, or null.
  const Column* column(std::string_view name) const;
  const std::vector<std::string>& default_ordering() const { return ordering_; }
  std::string display_text(const RowData& row) const;
  const CleanHook& clean_hook() const { return clean_; }

 private:
  std::string app_label_;
  std::string model_name_;
  std::string table_;
  std::string singular_;
  std::string plural_;
  std::vector<Column> columns_;
  std::vector<std::string> ordering_;
  DisplayHook display_;
  CleanHook clean_;
};

// The column rules (required unless blank, maximum length, known choice,
// decimal digits) and then the model's clean. Empty when the row is valid.
ValidationErrors validate_row(const ModelDescriptor& model, RowData& row);
// validate_row, throwing ModelValidationError when anything fails.
void full_clean(const ModelDescriptor& model, RowData& row);

// Storage <-> typed values for a column.
support::Decimal decimal_value(const Column& column, const db::Value& value);
db::Value decimal_storage(const Column& column, const support::Decimal& value);

}  // namespace tarvelo::framework
