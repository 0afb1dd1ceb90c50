// Materialised result rows, as returned by Connection::query.
//
// A Row keeps copies of its values, so it outlives the statement that produced
// it. Columns are read by 0-based index or by result column name. Readers follow
// SQLite's own conversions: NULL reads as 0 or the empty text, integers and reals
// convert into each other, numeric text reads as a number. Use is_null or the
// get_optional_* readers where NULL matters. Decimal columns are INTEGER minor
// units: read them with get_int and convert with support::Decimal::from_minor.
//
// An unknown column name or an index out of range throws std::out_of_range.
// Rows and Row are plain values; they may be moved between threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvelo::db {

// One column value in SQLite's storage classes (BLOBs are kept as bytes in a string).
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values);

  int column_count() const noexcept { return static_cast<int>(values_.size()); }
  const std::string& column_name(int i) const;
  // Index of the result column called `name`; throws std::out_of_range when absent.
  int column_index(std::string_view name) const;

  bool is_null(int i) const;
  std::int64_t get_int(int i) const;
  double get_double(int i) const;
  std::string get_text(int i) const;
  bool get_bool(int i) const { return get_int(i) != 0; }
  std::optional<std::int64_t> get_optional_int(int i) const;
  std::optional<double> get_optional_double(int i) const;
  std::optional<std::string> get_optional_text(int i) const;
  const Value& value(int i) const;

  bool is_null(std::string_view name) const { return is_null(column_index(name)); }
  std::int64_t get_int(std::string_view name) const { return get_int(column_index(name)); }
  double get_double(std::string_view name) const { return get_double(column_index(name)); }
  std::string get_text(std::string_view name) const { return get_text(column_index(name)); }
  bool get_bool(std::string_view name) const { return get_bool(column_index(name)); }
  std::optional<std::int64_t> get_optional_int(std::string_view name) const {
    return get_optional_int(column_index(name));
  }
  std::optional<double> get_optional_double(std::string_view name) const {
    return get_optional_double(column_index(name));
  }
  std::optional<std::string> get_optional_text(std::string_view name) const {
    return get_optional_text(column_index(name));
  }

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<Value> values_;
};

class Rows {
 public:
  using const_iterator = std::vector<Row>::const_iterator;

  Rows() = default;
  explicit Rows(std::vector<Row> rows) : rows_(std::move(rows)) {}

  bool empty() const noexcept { return rows_.empty(); }
  std::size_t size() const noexcept { return rows_.size(); }
  const Row& operator[](std::size_t i) const { return rows_.at(i); }
  const Row& front() const { return rows_.at(0); }
  const_iterator begin() const noexcept { return rows_.begin(); }
  const_iterator end() const noexcept { return rows_.end(); }
  // Turns the order of the rows around (a page read from the other end).
  void reverse() { std::reverse(rows_.begin(), rows_.end()); }

 private:
  std::vector<Row> rows_;
};

}  // namespace tarvelo::db
