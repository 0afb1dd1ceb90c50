// Row readers with SQLite's conversions between storage classes.
#include "db/row.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

namespace tarvelo::db {

namespace {

// For "12abc", strtod stops after "12" and from_chars reads 12 ending at the same place, giving
// 12. For "1.5e3", from_chars stops at '.', before strtod's end, so the double 1500 is used. For
// "abc", nothing parses and the result is 0.
std::int64_t text_to_int(const std::string& text) {
  // SQLite reads the leading numeric part of a text ("12abc" -> 12, "abc" -> 0).
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') ++begin;
  char* end = nullptr;
  const double as_double = std::strtod(begin, &end);
  std::int64_t as_int = 0;
  auto [ptr, ec] = std::from_chars(begin, text.c_str() + text.size(), as_int);
  // from_chars wins when it consumed at least as much as strtod. This keeps integers beyond a
  // double's exact range exact, such as "9007199254740993".
  if (ec == std::errc() && ptr >= end) return as_int;
  if (end == begin || std::isnan(as_double)) return 0;
  // Out-of-range values saturate instead of being cast, because casting a double beyond int64 is
  // undefined. The bound is 2^63.
  if (as_double >= 9.2233720368547758e18) return INT64_MAX;
  if (as_double <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<std::int64_t>(as_double);
}

}  // namespace

Row::Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
    : names_(std::move(names)), values_(std::move(values)) {}

const Value& Row::value(int i) const {
  if (i < 0 || i >= column_count()) {
    throw std::out_of_range(
        fmt::format("column index {} out of range ({} columns)", i, column_count()));
  }
  return values_[static_cast<std::size_t>(i)];
}

const std::string& Row::column_name(int i) const {
  // value(i) is called only for its range check, so a bad index throws the same out_of_range as
  // the readers.
  value(i);
  return names_->at(static_cast<std::size_t>(i));
}

int Row::column_index(std::string_view name) const {
  // The scan is linear. With duplicate result column names, the first one wins.
  for (std::size_t i = 0; i < names_->size(); ++i) {
    if ((*names_)[i] == name) return static_cast<int>(i);
  }
  throw std::out_of_range(fmt::format("no result column named '{}'", name));
}

bool Row::is_null(int i) const { return std::holds_alternative<std::nullptr_t>(value(i)); }

std::int64_t Row::get_int(int i) const {
  const Value& v = value(i);
  if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
  // Reals truncate toward zero: 2.9 reads as 2, and -2.9 reads as -2.
  if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return text_to_int(*s);
  // NULL reads as 0 here, and as 0.0 or "" in the readers below.
  return 0;
}

double Row::get_double(int i) const {
  const Value& v = value(i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
  // strtod reads the leading numeric part of the text, so "3.5kg" reads as 3.5 and "abc" as 0.0.
  if (const auto* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
  return 0.0;
}

std::string Row::get_text(int i) const {
  const Value& v = value(i);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  // fmt prints the shortest text that reads back as the same double, so 0.1 becomes "0.1".
  if (const auto* d = std::get_if<double>(&v)) return fmt::format("{}", *d);
  return {};
}

std::optional<std::int64_t> Row::get_optional_int(int i) const {
  if (is_null(i)) return std::nullopt;
  return get_int(i);
}

std::optional<double> Row::get_optional_double(int i) const {
  if (is_null(i)) return std::nullopt;
  return get_double(i);
}

std::optional<std::string> Row::get_optional_text(int i) const {
  if (is_null(i)) return std::nullopt;
  return get_text(i);
}

}  // namespace tarvelo::db
