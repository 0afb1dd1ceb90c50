// Model<T>: a model descriptor bound to a record struct, for typed access.
//
// A module declares its record struct and the descriptor side by side
// (clients/client.h); each column is bound to a member, whose type gives the
// conversion to and from storage:
//   std::string                      text, date ("YYYY-MM-DD"), date-time (UTC text)
//   std::optional<std::string>       the same, NULL as no value
//   std::int64_t / int, optional     integer; a reference's id (0 / none for NULL)
//   bool                             boolean
//   support::Decimal, optional       decimal (exact minor units of the column's scale)
//   std::chrono::year_month_day, optional   date
//   std::chrono::sys_seconds, optional      date-time
//
// The typed calls (get, list, insert, update, remove) are the descriptor's
// data access (framework/model_query.h) with conversions; their contract
// (this thread's connection, transactions, errors) is the same.
//
// A Model is cheap to copy (shared state); build it once in a function-local
// static and register its descriptor (register_model). Thread-safe to read.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/model.h"
#include "framework/model_query.h"
#include "framework/timestamps.h"
#include "support/clock.h"

namespace tarvelo::framework {

namespace model_detail {

template <class M>
struct Codec;

inline std::string as_text(const db::Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  return {};
}
inline std::int64_t as_int(const db::Value& v) {
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
  return 0;
}

template <>
struct Codec<std::string> {
  static db::Value store(const Column&, const std::string& v) { return v; }
  static std::string load(const Column&, const db::Value& v) { return as_text(v); }
};
template <>
struct Codec<std::int64_t> {
  static db::Value store(const Column& c, std::int64_t v) {
    // A reference of 0 is no reference.
    if (c.type() == ColumnType::ForeignKey && v == 0) return nullptr;
    return v;
  }
  static std::int64_t load(const Column&, const db::Value& v) { return as_int(v); }
};
template <>
struct Codec<int> {
  static db::Value store(const Column& c, int v) { return Codec<std::int64_t>::store(c, v); }
  static int load(const Column&, const db::Value& v) { return static_cast<int>(as_int(v)); }
};
template <>
struct Codec<bool> {
  static db::Value store(const Column&, bool v) { return std::int64_t{v ? 1 : 0}; }
  static bool load(const Column&, const db::Value& v) { return as_int(v) != 0; }
};
template <>
struct Codec<support::Decimal> {
  static db::Value store(const Column& c, const support::Decimal& v) {
    return decimal_storage(c, v);
  }
  static support::Decimal load(const Column& c, const db::Value& v) { return decimal_value(c, v); }
};
template <>
struct Codec<std::chrono::year_month_day> {
  static db::Value store(const Column&, const std::chrono::year_month_day& v) {
    return support::format_iso_date(v);
  }
  static std::chrono::year_month_day load(const Column&, const db::Value& v) {
    return support::parse_iso_date(as_text(v)).value_or(std::chrono::year_month_day{});
  }
};
template <>
struct Codec<std::chrono::sys_seconds> {
  static db::Value store(const Column&, const std::chrono::sys_seconds& v) {
    return utc_timestamp_text(v);
  }
  static std::chrono::sys_seconds load(const Column&, const db::Value& v) {
    return parse_utc_timestamp_text(as_text(v)).value_or(std::chrono::sys_seconds{});
  }
};
template <class M>
struct Codec<std::optional<M>> {
  static db::Value store(const Column& c, const std::optional<M>& v) {
    return v ? Codec<M>::store(c, *v) : db::Value(nullptr);
  }
  static std::optional<M> load(const Column& c, const db::Value& v) {
    if (std::holds_alternative<std::nullptr_t>(v)) return std::nullopt;
    return Codec<M>::load(c, v);
  }
};

}  // namespace model_detail

template <class T>
class Model {
 public:
  using Clean = std::function<void(T& record, ValidationErrors& errors)>;

  // `id` is the record's id member.
  Model(std::string app_label, std::string model_name, std::int64_t T::*id)
      : state_(std::make_shared<State>(std::move(app_label), std::move(model_name), id)) {}

  // Adds `column`, bound to `member`.
  template <class M>
  Model& column(Column column, M T::*member) {
    Binding b;
    b.name = column.name();
    b.store = [member](const Column& c, const T& record) {
      return model_detail::Codec<M>::store(c, record.*member);
    };
    b.load = [member](const Column& c, T& record, const db::Value& v) {
      record.*member = model_detail::Codec<M>::load(c, v);
    };
    state_->descriptor.add(std::move(column));
    state_->bindings.push_back(std::move(b));
    return *this;
  }
  Model& verbose_name(std::string singular, std::string plural) {
    state_->descriptor.verbose_name(std::move(singular), std::move(plural));
    return *this;
  }
  Model& ordering(std::vector<std::string> columns) {
    state_->descriptor.ordering(std::move(columns));
    return *this;
  }
  Model& table(std::string name) {
    state_->descriptor.table(std::move(name));
    return *this;
  }
  // The text of a record (lists, choices, confirmations).
  Model& display(std::function<std::string(const T&)> text) {
    std::weak_ptr<State> weak = state_;
    state_->descriptor.display([weak, text = std::move(text)](const RowData& row) {
      auto state = weak.lock();
      return text(from_row_with(*state, row));
    });
    return *this;
  }
  // The model's own validation on the typed record; changes it makes to the
  // record are kept.
  Model& clean(Clean hook) {
    std::weak_ptr<State> weak = state_;
    state_->descriptor.clean([weak, hook = std::move(hook)](RowData& row, ValidationErrors& e) {
      auto state = weak.lock();
      T record = from_row_with(*state, row);
      hook(record, e);
      RowData cleaned = to_row_with(*state, record);
      for (const auto& [name, value] : cleaned.values()) row.set(name, value);
    });
    return *this;
  }

  const ModelDescriptor& descriptor() const { return state_->descriptor; }
  operator const ModelDescriptor&() const { return state_->descriptor; }

  T from_row(const RowData& row) const { return from_row_with(*state_, row); }
  RowData to_row(const T& record) const { return to_row_with(*state_, record); }

  std::optional<T> get(std::int64_t id) const {
    const db::Rows rows = framework::list_rows(descriptor(), Query().where("id", id));
    if (rows.empty()) return std::nullopt;
    return from_columns(*state_, rows.front());
  }
  std::vector<T> list(const Query& query = {}) const {
    const db::Rows rows = framework::list_rows(descriptor(), query);
    std::vector<T> out;
    out.reserve(rows.size());
    for (const db::Row& row : rows) out.push_back(from_columns(*state_, row));
    return out;
  }
  std::size_t count(const Query& query = {}) const { return framework::count(descriptor(), query); }
  // Inserts the record; sets its id and the filled-in values (defaults are
  // not applied: every bound member is written, except auto date-times).
  void insert(T& record) const {
    RowData row = to_row(record);
    row.erase("id");
    framework::insert(descriptor(), row);
    record = from_row(row);
  }
  // Writes `columns` (all when empty) and refreshes auto_now members.
  bool update(T& record, const std::vector<std::string>& columns = {}) const {
    RowData row = to_row(record);
    bool found = framework::update(descriptor(), row, columns);
    record = from_row(row);
    return found;
  }
  DeletePlan remove(std::int64_t id) const { return delete_row(descriptor(), id); }
  // The column rules and clean; throws ModelValidationError. Keeps clean's
  // changes on the record.
  void full_clean(T& record) const {
    RowData row = to_row(record);
    framework::full_clean(descriptor(), row);
    record = from_row(row);
  }

 private:
  struct Binding {
    std::string name;
    std::function<db::Value(const Column&, const T&)> store;
    std::function<void(const Column&, T&, const db::Value&)> load;
  };
  struct State {
    State(std::string app, std::string model, std::int64_t T::*id_member)
        : descriptor(std::move(app), std::move(model)), id(id_member) {}
    ModelDescriptor descriptor;
    std::int64_t T::*id;
    std::vector<Binding> bindings;
  };

  static T from_row_with(const State& state, const RowData& row) {
    T record{};
    record.*(state.id) = row.id();
    for (const Binding& b : state.bindings)
      if (row.has(b.name)) b.load(*state.descriptor.column(b.name), record, row.get(b.name));
    return record;
  }
  // A row of list_rows: the id, then one value per column, in the order the
  // columns were bound (every column of the descriptor is bound).
  static T from_columns(const State& state, const db::Row& row) {
    T record{};
    record.*(state.id) = row.get_int(0);
    const std::vector<Column>& columns = state.descriptor.columns();
    for (std::size_t i = 0; i < state.bindings.size(); ++i)
      state.bindings[i].load(columns[i], record, row.value(static_cast<int>(i + 1)));
    return record;
  }
  static RowData to_row_with(const State& state, const T& record) {
    RowData row;
    if (record.*(state.id) != 0) row.set_id(record.*(state.id));
    for (const Binding& b : state.bindings)
      row.set(b.name, b.store(*state.descriptor.column(b.name), record));
    return row;
  }

  std::shared_ptr<State> state_;
};

}  // namespace tarvelo::framework
