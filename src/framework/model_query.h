// Plain data access from a model descriptor: get by id, filtered and ordered
// lists, counts, insert, update of named columns, and deletion that honours
// each reference's rule (cascade / protect / set-null) and tells what blocks it.
//
//   auto rows = list(client_model, Query()
//                                      .where("is_active", true)
//                                      .where("name", Op::Contains, "50%")
//                                      .order_by({"-created_at"})
//                                      .limit(100));
//
// Paths name a column ("name"), the id ("id") or a column of a referenced row
// ("client.name", "invoice.client.name"); references are followed with LEFT
// JOINs through the model registry. Every value is a bound parameter; texts
// for Contains have their LIKE wildcards escaped; a path that names nothing
// throws std::invalid_argument, so only known columns ever reach SQL.
//
// Every function uses this thread's connection (db::connection()); writes run
// inside a WriteTransaction, so they join one the caller has open. Errors:
// db::DatabaseError; delete_row throws ProtectedError when a protecting
// reference blocks it (and then changes nothing).
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/model.h"

namespace tarvelo::framework {

enum class Op {
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Contains,  // text contains the value (LIKE, ASCII letters in either case)
  IsNull,    // no value needed
  NotNull,
  In,  // one of `values`
};

// A value as SQL stores it: flags as 0/1, numbers, texts.
inline db::Value sql_value(const db::Value& v) { return v; }
inline db::Value sql_value(std::nullptr_t) { return nullptr; }
inline db::Value sql_value(bool v) { return std::int64_t{v ? 1 : 0}; }
template <std::integral T>
requires(!std::same_as<T, bool>) db::Value sql_value(T v) { return static_cast<std::int64_t>(v); }
inline db::Value sql_value(std::string_view v) { return std::string(v); }
inline db::Value sql_value(const std::string& v) { return v; }
inline db::Value sql_value(const char* v) { return std::string(v); }

struct Condition {
  std::string path;
  Op op = Op::Eq;
  db::Value value;
  std::vector<db::Value> values;  // for In

  template <class V>
  static Condition of(std::string path, Op op, V&& v) {
    return Condition{std::move(path), op, sql_value(std::forward<V>(v)), {}};
  }
};

class Query {
 public:
  // path = value.
  template <class V>
  Query& where(std::string path, V&& value) {
    return where(Condition::of(std::move(path), Op::Eq, std::forward<V>(value)));
  }
  template <class V>
  Query& where(std::string path, Op op, V&& value) {
    return where(Condition::of(std::move(path), op, std::forward<V>(value)));
  }
  Query& where(std::string path, Op op) { return where(Condition{std::move(path), op, {}, {}}); }
  Query& where(Condition condition);
  Query& where_in(std::string path, std::vector<db::Value> values);
  // At least one of `alternatives` must hold (e.g. a search term over several
  // columns); each call adds one such group.
  Query& any_of(std::vector<Condition> alternatives);
  // Paths, "-" first for descending. Empty: the model's ordering. The id
  // always ends the order.
  Query& order_by(std::vector<std::string> paths);
  Query& limit(std::size_t n);
  Query& offset(std::size_t n);

  const std::vector<Condition>& conditions() const { return conditions_; }
  const std::vector<std::vector<Condition>>& groups() const { return groups_; }
  const std::vector<std::string>& ordering() const { return ordering_; }
  std::optional<std::size_t> row_limit() const { return limit_; }
  std::size_t row_offset() const { return offset_; }

 private:
  std::vector<Condition> conditions_;
  std::vector<std::vector<Condition>> groups_;
  std::vector<std::string> ordering_;
  std::optional<std::size_t> limit_;
  std::size_t offset_ = 0;
};

// True when `path` names something of `model` (a column, "id", or a column
// of a referenced model).
bool is_valid_path(const ModelDescriptor& model, std::string_view path);
// The column a path ends at (null for "id" or an unknown path).
const Column* column_at(const ModelDescriptor& model, std::string_view path);

std::optional<RowData> get(const ModelDescriptor& model, std::int64_t id);
std::vector<RowData> list(const ModelDescriptor& model, const Query& query = {});
// The rows of list() as read: the id first, then the model's columns in the
// order of columns() (for typed records that skip the named values).
db::Rows list_rows(const ModelDescriptor& model, const Query& query = {});
std::size_t count(const ModelDescriptor& model, const Query& query = {});
bool exists(const ModelDescriptor& model, std::int64_t id);

// Inserts the row: the columns it carries, the default of every column it
// lacks, and now for auto_now / auto_now_add columns. Sets the row's id and
// the filled-in values on `row` and returns the id.
std::int64_t insert(const ModelDescriptor& model, RowData& row);
// Writes `columns` of `row` (all columns when empty) to the row with
// row.id(), and sets the auto_now columns to now (also on `row`). False when
// no row has that id.
bool update(const ModelDescriptor& model, RowData& row,
            const std::vector<std::string>& columns = {});
// Inserts a row without an id, updates (all columns) a row with one.
std::int64_t save(const ModelDescriptor& model, RowData& row);

// What deleting a row would do.
struct DeletePlan {
  struct Item {
    const ModelDescriptor* model;
    std::int64_t id;
    std::string text;  // the row's display text
  };
  std::vector<Item> deleted;       // the row first, then every row its deletion removes
  std::vector<Item> protected_by;  // rows whose protecting reference blocks it
  std::vector<Item> set_null;      // rows whose reference would become empty
  bool allowed() const { return protected_by.empty(); }
};

class ProtectedError : public std::runtime_error {
 public:
  explicit ProtectedError(DeletePlan plan);
  const DeletePlan& plan() const { return plan_; }

 private:
  DeletePlan plan_;
};

// The plan for deleting the row `id` (an empty plan when there is no such row).
DeletePlan plan_delete(const ModelDescriptor& model, std::int64_t id);
// Deletes the row and what cascades from it, empties set-null references,
// all in one transaction. Throws ProtectedError (nothing changed) when
// protected; returns the plan that was carried out.
DeletePlan delete_row(const ModelDescriptor& model, std::int64_t id);

// Display texts of the rows `ids` of `model`, by id (one query).
std::map<std::int64_t, std::string> display_texts(const ModelDescriptor& model,
                                                  const std::vector<std::int64_t>& ids);

// The value at `path` for each of `rows` (rows of `model`), following
// references with one query per step; NULL where a reference is empty.
std::vector<db::Value> path_values(const ModelDescriptor& model, const std::vector<RowData>& rows,
                                   std::string_view path);
// The distinct non-NULL values at `path` over the whole table, in order, at
// most `limit` of them.
std::vector<db::Value> distinct_values(const ModelDescriptor& model, std::string_view path,
                                       std::size_t limit);

// LIKE pattern text with '%', '_' and the escape character '\' escaped.
std::string escape_like(std::string_view text);

}  // namespace tarvelo::framework
