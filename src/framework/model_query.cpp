// SQL built from model descriptors: identifiers come only from descriptors,
// values only as bound parameters.
#include "framework/model_query.h"

#include <algorithm>
#include <set>

#include "db/database.h"
#include "db/transaction.h"
#include "framework/model_registry.h"
#include "framework/timestamps.h"
#include "support/clock.h"

namespace tarvelo::framework {
namespace {

// Wraps a descriptor-given name in double quotes so SQL reads it as an identifier.
std::string ident(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Prepares the statement through this thread's connection's statement cache. Values are bound to
// the ? marks in order, and every row is returned.
db::Rows run(std::string_view sql, const std::vector<db::Value>& params) {
  db::Statement stmt = db::connection().prepare_cached(sql);
  stmt.bind_values(params);
  return stmt.fetch_all();
}

// Steps until the statement is done, then returns the connection's changes() count. update uses it
// to tell whether any row matched.
std::int64_t run_write(std::string_view sql, const std::vector<db::Value>& params) {
  db::Connection& conn = db::connection();
  db::Statement stmt = conn.prepare_cached(sql);
  stmt.bind_values(params);
  while (stmt.step()) {
  }
  return conn.changes();
}

// Splits on every dot and keeps empty segments. "client.city" gives {"client", "city"}, and ""
// gives {""}. The result always has at least one element, so callers may use back() and [0].
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = path.find('.', start);
    parts.emplace_back(path.substr(start, dot == std::string_view::npos ? path.npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Walks a path through the references. On success `last` is the model the
// final segment belongs to and `column` the column (null for "id").
bool walk(const ModelDescriptor& model, std::string_view path,
          std::vector<std::pair<const ModelDescriptor*, const Column*>>* hops,
          const ModelDescriptor** last, const Column** column) {
  // Each segment except the last must be a reference to a model that find_model knows. The last
  // segment may be "id", which leaves column null. For example, "client.name" hops through client
  // and ends on the referenced model's name column.
  std::vector<std::string> parts = split_path(path);
  const ModelDescriptor* current = &model;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const Column* c = current->column(parts[i]);
    if (!c || c->type() != ColumnType::ForeignKey) return false;
    const ModelDescriptor* target = find_model(c->target_table());
    if (!target) return false;
    if (hops) hops->emplace_back(current, c);
    current = target;
  }
  const std::string& name = parts.back();
  const Column* c = nullptr;
  if (name != "id") {
    c = current->column(name);
    if (!c) return false;
  }
  *last = current;
  *column = c;
  return true;
}

// FROM with the joins a query's paths need, and the parameters in order.
class SqlBuilder {
 public:
  // Expressions are built against alias "t" for the model's own table. Each distinct reference
  // prefix gets exactly one LEFT JOIN, which every path through it shares.
  explicit SqlBuilder(const ModelDescriptor& model) : model_(model) {}

  // "alias"."column" of the path; throws std::invalid_argument when unknown.
  std::string expr(std::string_view path) {
    // "client.city" and "client.name" both reuse j1, keyed by the prefix "client.", while
    // "client.country.code" adds j2 joined on j1's country column. Left joins keep rows whose
    // reference is NULL, so the joined columns read NULL instead of dropping the row.
    std::vector<std::string> parts = split_path(path);
    const ModelDescriptor* current = &model_;
    std::string alias = "t";
    std::string prefix;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      const Column* c = current->column(parts[i]);
      if (!c || c->type() != ColumnType::ForeignKey) bad(path);
      const ModelDescriptor* target = find_model(c->target_table());
      if (!target) bad(path);
      prefix += parts[i] + ".";
      auto it = aliases_.find(prefix);
      if (it == aliases_.end()) {
        // Aliases are numbered from the count of joins so far. The order of expr calls therefore
        // decides which join is j1, j2 and so on.
        std::string next = "j" + std::to_string(aliases_.size() + 1);
        joins_ += " LEFT JOIN " + ident(target->table_name()) + " " + next + " ON " + next +
                  ".id = " + alias + "." + ident(c->sql_name());
        it = aliases_.emplace(prefix, next).first;
      }
      alias = it->second;
      current = target;
    }
    const std::string& name = parts.back();
    // "id" is not a descriptor column, so it maps straight to the alias's id.
    if (name == "id") return alias + ".id";
    const Column* c = current->column(name);
    if (!c) bad(path);
    return alias + "." + ident(c->sql_name());
  }

  std::string condition(const Condition& cond) {
    std::string e = expr(cond.path);
    switch (cond.op) {
      case Op::Eq:
        // "= NULL" never matches in SQL, so a NULL value turns Eq into IS NULL.
        if (std::holds_alternative<std::nullptr_t>(cond.value)) return e + " IS NULL";
        return binary(e, " = ", cond.value);
      case Op::Ne:
        if (std::holds_alternative<std::nullptr_t>(cond.value)) return e + " IS NOT NULL";
        // The explicit IS NULL keeps rows whose value is NULL. "<> ?" alone would leave them out.
        return "(" + e + " IS NULL OR " + binary(e, " <> ", cond.value) + ")";
      case Op::Lt:
        return binary(e, " < ", cond.value);
      case Op::Le:
        return binary(e, " <= ", cond.value);
      case Op::Gt:
        return binary(e, " > ", cond.value);
      case Op::Ge:
        return binary(e, " >= ", cond.value);
      case Op::Contains: {
        std::string text;
        if (auto* s = std::get_if<std::string>(&cond.value)) text = *s;
        // The text is LIKE-escaped and wrapped in %, so it matches as a plain substring. A
        // non-text value searches for "", which matches every non-NULL value.
        params_.emplace_back("%" + escape_like(text) + "%");
        return e + " LIKE ? ESCAPE '\\'";
      }
      case Op::IsNull:
        return e + " IS NULL";
      case Op::NotNull:
        return e + " IS NOT NULL";
      case Op::In: {
        // An empty IN list becomes "0", a condition that is always false. No row matches, and the
        // SQL stays valid.
        if (cond.values.empty()) return "0";
        std::string sql = e + " IN (";
        for (std::size_t i = 0; i < cond.values.size(); ++i) {
          sql += i ? ", ?" : "?";
          params_.push_back(cond.values[i]);
        }
        return sql + ")";
      }
    }
    // Only an op outside the enum reaches this line; "0" makes such a condition match nothing.
    return "0";
  }

  // WHERE clause (with its leading blank) for the query's conditions.
  std::string where(const Query& query) {
    // Plain conditions are joined with AND. Each any_of group becomes one parenthesised OR, and an
    // empty group is skipped instead of matching nothing. Parameters are appended in the same
    // order as their ? marks.
    std::vector<std::string> parts;
    for (const Condition& c : query.conditions()) parts.push_back(condition(c));
    for (const auto& group : query.groups()) {
      if (group.empty()) continue;
      std::string alt;
      for (const Condition& c : group) alt += (alt.empty() ? "" : " OR ") + condition(c);
      parts.push_back("(" + alt + ")");
    }
    std::string sql;
    for (const std::string& p : parts) sql += (sql.empty() ? " WHERE " : " AND ") + p;
    return sql;
  }

  // `reversed` flips every direction (the id's too), so the rows come in
  // exactly the opposite order.
  std::string order(const Query& query, bool reversed = false) {
    // A query's own ordering replaces the model's default rather than extending it. For example,
    // ["-date"] gives ORDER BY t."date" DESC, t.id ASC, and reversed gives t."date" ASC, t.id
    // DESC.
    const std::vector<std::string>& paths =
        query.ordering().empty() ? model_.default_ordering() : query.ordering();
    std::string sql;
    bool has_id = false;
    for (const std::string& p : paths) {
      bool desc = !p.empty() && p.front() == '-';
      std::string path = desc ? p.substr(1) : p;
      std::string e = expr(path);
      // Only a bare "id" path yields t.id. "client.id" yields j1.id, so the tiebreak is still
      // added.
      has_id = has_id || e == "t.id";
      sql += (sql.empty() ? " ORDER BY " : ", ") + e + (desc != reversed ? " DESC" : " ASC");
    }
    const char* id_order = reversed ? "t.id DESC" : "t.id ASC";
    if (!has_id) sql += (sql.empty() ? " ORDER BY " : ", ") + std::string(id_order);
    return sql;
  }

  // Call it after every expr, so joins_ already holds each join the expressions use.
  std::string from() const { return " FROM " + ident(model_.table_name()) + " t" + joins_; }
  std::vector<db::Value>& params() { return params_; }

 private:
  [[noreturn]] void bad(std::string_view path) const {
    throw std::invalid_argument("unknown path " + std::string(path) + " of " + model_.table_name());
  }
  std::string binary(const std::string& e, const char* op, const db::Value& v) {
    params_.push_back(v);
    return e + op + "?";
  }

  const ModelDescriptor& model_;
  std::string joins_;
  std::map<std::string, std::string> aliases_;
  std::vector<db::Value> params_;
};

// The id comes first, then the columns in descriptor order. row_from reads them back by this same
// position.
std::string select_columns(const ModelDescriptor& model) {
  std::string sql = "SELECT t.id";
  for (const Column& c : model.columns()) sql += ", t." + ident(c.sql_name());
  return sql;
}

// Result column i + 1 is the model's i-th column. It is stored under the column name, not
// <name>_id.
RowData row_from(const ModelDescriptor& model, const db::Row& row) {
  RowData out;
  out.set_id(row.get_int(0));
  int i = 1;
  for (const Column& c : model.columns()) out.set(c.name(), row.value(i++));
  return out;
}

// The current UTC time as timestamp text, used for auto_now and auto_now_add columns.
std::string now_text() { return utc_timestamp_text(support::now_utc()); }

}  // namespace

// ---- Query -------------------------------------------------------------------

Query& Query::where(Condition condition) {
  conditions_.push_back(std::move(condition));
  return *this;
}
Query& Query::where_in(std::string path, std::vector<db::Value> values) {
  // An IN condition carries its list in `values` and leaves the single value empty.
  conditions_.push_back(Condition{std::move(path), Op::In, {}, std::move(values)});
  return *this;
}
Query& Query::any_of(std::vector<Condition> alternatives) {
  groups_.push_back(std::move(alternatives));
  return *this;
}
Query& Query::order_by(std::vector<std::string> paths) {
  ordering_ = std::move(paths);
  return *this;
}
Query& Query::limit(std::size_t n) {
  limit_ = n;
  return *this;
}
Query& Query::offset(std::size_t n) {
  offset_ = n;
  return *this;
}

// Puts a backslash before %, _ and the backslash itself, matching ESCAPE '\' in the LIKE clause.
// For example, "10%_off" becomes "10\%\_off".
std::string escape_like(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Resolves the path without building SQL. column_at also returns null for a path that ends in
// "id".
bool is_valid_path(const ModelDescriptor& model, std::string_view path) {
  const ModelDescriptor* last = nullptr;
  const Column* column = nullptr;
  return walk(model, path, nullptr, &last, &column);
}

const Column* column_at(const ModelDescriptor& model, std::string_view path) {
  const ModelDescriptor* last = nullptr;
  const Column* column = nullptr;
  return walk(model, path, nullptr, &last, &column) ? column : nullptr;
}

// ---- reading -----------------------------------------------------------------

db::Rows list_rows(const ModelDescriptor& model, const Query& query) {
  // A page beyond the middle is read from the other end: sorting for a small
  // LIMIT without OFFSET keeps only that many rows, so the last page of a
  // long list costs what the first does.
  std::size_t offset = query.row_offset();
  bool from_end = false;
  std::size_t total = 0;
  // Only a limited query with an offset pays for the extra COUNT. Example: total 1000, offset 900,
  // limit 50. Since 900 > 500 the page is read from the end, with end = 950, LIMIT 50 and OFFSET
  // 50 (1000 − 950) on the reversed order. Reversing the result then restores rows 900 to 949.
  if (query.row_limit() && offset > 0) {
    total = count(model, query);
    from_end = offset > total / 2;
  }
  SqlBuilder b(model);
  std::string where = b.where(query);
  std::string order = b.order(query, from_end);
  std::string sql = select_columns(model) + b.from() + where + order;
  if (from_end) {
    std::size_t end = std::min(total, offset + *query.row_limit());
    // An offset at or past the last row returns no rows without querying.
    if (end <= offset) return db::Rows{};
    sql += " LIMIT ? OFFSET ?";
    b.params().emplace_back(static_cast<std::int64_t>(end - offset));
    b.params().emplace_back(static_cast<std::int64_t>(total - end));
  } else if (query.row_limit() || offset) {
    sql += " LIMIT ? OFFSET ?";
    // SQLite needs a LIMIT before OFFSET, and a negative LIMIT means no limit.
    b.params().emplace_back(query.row_limit() ? static_cast<std::int64_t>(*query.row_limit())
                                              : std::int64_t{-1});
    b.params().emplace_back(static_cast<std::int64_t>(offset));
  }
  db::Rows rows = run(sql, b.params());
  if (from_end) rows.reverse();
  return rows;
}

std::vector<RowData> list(const ModelDescriptor& model, const Query& query) {
  std::vector<RowData> out;
  for (const db::Row& row : list_rows(model, query)) out.push_back(row_from(model, row));
  return out;
}

std::size_t count(const ModelDescriptor& model, const Query& query) {
  SqlBuilder b(model);
  std::string where = b.where(query);
  db::Rows rows = run("SELECT COUNT(*)" + b.from() + where, b.params());
  // COUNT(*) without GROUP BY yields exactly one row, so front() always has a row to read.
  return static_cast<std::size_t>(rows.front().get_int(0));
}

std::optional<RowData> get(const ModelDescriptor& model, std::int64_t id) {
  // Goes through list, so a single row has the same shape as rows in lists.
  auto rows = list(model, Query().where("id", id));
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

bool exists(const ModelDescriptor& model, std::int64_t id) {
  // Queries the table directly, without joins or columns.
  return !run("SELECT 1 FROM " + ident(model.table_name()) + " WHERE id = ?", {id}).empty();
}

std::map<std::int64_t, std::string> display_texts(const ModelDescriptor& model,
                                                  const std::vector<std::int64_t>& ids) {
  std::map<std::int64_t, std::string> out;
  // Ids are sorted and deduplicated, then queried in IN lists of at most 500. Ids with no row get
  // no entry in the result.
  std::vector<std::int64_t> unique(ids);
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  constexpr std::size_t kChunk = 500;
  for (std::size_t i = 0; i < unique.size(); i += kChunk) {
    std::vector<db::Value> values;
    for (std::size_t j = i; j < std::min(unique.size(), i + kChunk); ++j)
      values.emplace_back(unique[j]);
    for (const RowData& row : list(model, Query().where_in("id", std::move(values))))
      out[row.id()] = model.display_text(row);
  }
  return out;
}

std::vector<db::Value> path_values(const ModelDescriptor& model, const std::vector<RowData>& rows,
                                   std::string_view path) {
  // Resolves a path for many rows with one query per hop, not one per row. For "client.city", each
  // row's client id is collected, those clients are loaded with one IN query, and each one's city
  // is taken. A NULL or missing reference yields NULL. The result keeps the order and length of
  // `rows`.
  std::vector<std::string> parts = split_path(path);
  std::vector<db::Value> values;
  values.reserve(rows.size());
  for (const RowData& row : rows)
    values.push_back(parts[0] == "id" ? db::Value(row.id()) : row.get(parts[0]));
  const ModelDescriptor* current = &model;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const Column* c = current->column(parts[i - 1]);
    if (!c || c->type() != ColumnType::ForeignKey) throw std::invalid_argument("unknown path");
    current = &model_for_table(c->target_table());
    std::vector<db::Value> ids;
    for (const db::Value& v : values)
      if (std::holds_alternative<std::int64_t>(v)) ids.push_back(v);
    std::map<std::int64_t, RowData> targets;
    if (!ids.empty())
      for (RowData& r : list(*current, Query().where_in("id", std::move(ids))))
        targets.emplace(r.id(), std::move(r));
    for (db::Value& v : values) {
      auto* id = std::get_if<std::int64_t>(&v);
      auto it = id ? targets.find(*id) : targets.end();
      if (it == targets.end())
        v = nullptr;
      else
        v = parts[i] == "id" ? db::Value(it->first) : it->second.get(parts[i]);
    }
  }
  return values;
}

std::vector<db::Value> distinct_values(const ModelDescriptor& model, std::string_view path,
                                       std::size_t limit) {
  SqlBuilder b(model);
  std::string e = b.expr(path);
  std::string sql =
      "SELECT DISTINCT " + e + b.from() + " WHERE " + e + " IS NOT NULL ORDER BY " + e + " LIMIT ?";
  b.params().emplace_back(static_cast<std::int64_t>(limit));
  std::vector<db::Value> out;
  for (const db::Row& row : run(sql, b.params())) out.push_back(row.value(0));
  return out;
}

// ---- writing -----------------------------------------------------------------

std::int64_t insert(const ModelDescriptor& model, RowData& row) {
  // Uses one timestamp for every auto column of this insert. Auto columns are always overwritten,
  // while defaults only fill absent columns. Columns still absent are left out of the INSERT. The
  // caller's row is changed, so afterwards it holds the defaults, the timestamps and the new id.
  const std::string now = now_text();
  std::string names, marks;
  std::vector<db::Value> params;
  for (const Column& c : model.columns()) {
    if (c.is_auto_now() || c.is_auto_now_add())
      row.set(c.name(), now);
    else if (!row.has(c.name()) && c.has_default())
      row.set(c.name(), c.make_default());
    if (!row.has(c.name())) continue;
    names += (names.empty() ? "" : ", ") + ident(c.sql_name());
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(row.get(c.name()));
  }
  // If no column is given, DEFAULT VALUES inserts a row with only its id.
  std::string sql = "INSERT INTO " + ident(model.table_name()) +
                    (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")");
  db::Connection& conn = db::connection();
  // Runs the insert and reads last_insert_rowid inside one write transaction on the same
  // connection.
  return db::write_transaction(conn, [&] {
    run_write(sql, params);
    row.set_id(conn.last_insert_rowid());
    return row.id();
  });
}

// With no columns named, every column except auto_now_add ones is written, so creation times are
// never rewritten. An auto_now column is always set to now and written, even when not named.
// Unknown names are rejected before anything changes.
bool update(const ModelDescriptor& model, RowData& row, const std::vector<std::string>& columns) {
  for (const std::string& name : columns)
    if (!model.column(name)) throw std::invalid_argument("unknown column " + name);
  const std::string now = now_text();
  std::string sets;
  std::vector<db::Value> params;
  for (const Column& c : model.columns()) {
    bool named = columns.empty()
                     ? !c.is_auto_now_add()
                     : std::find(columns.begin(), columns.end(), c.name()) != columns.end();
    if (c.is_auto_now()) {
      row.set(c.name(), now);
      named = true;
    }
    if (!named) continue;
    sets += (sets.empty() ? "" : ", ") + ident(c.sql_name()) + " = ?";
    params.push_back(row.get(c.name()));
  }
  // With nothing to set, the result is whether the row exists.
  if (sets.empty()) return exists(model, row.id());
  params.emplace_back(row.id());
  return db::write_transaction(db::connection(), [&] {
    // Returns true when the WHERE id = ? matched a row.
    return run_write("UPDATE " + ident(model.table_name()) + " SET " + sets + " WHERE id = ?",
                     params) > 0;
  });
}

// An id of 0 inserts; any other id updates every column. The row's id is returned either way.
std::int64_t save(const ModelDescriptor& model, RowData& row) {
  if (row.id() == 0) return insert(model, row);
  update(model, row);
  return row.id();
}

// ---- deletion ----------------------------------------------------------------

ProtectedError::ProtectedError(DeletePlan plan)
    : std::runtime_error("deletion blocked by protecting references"), plan_(std::move(plan)) {}

namespace {

// Besides the plan, it records the exact referencing column of each row to be nulled. The
// DeletePlan items do not record that column.
struct PlanWork {
  DeletePlan plan;
  // (model, column, id) of rows whose reference is emptied.
  std::vector<std::tuple<const ModelDescriptor*, const Column*, std::int64_t>> nulls;
};

// Fetches display texts once per model through display_texts, then gives each item its own. An id
// whose row is not found gets "".
void fill_texts(std::vector<DeletePlan::Item>& items) {
  std::map<const ModelDescriptor*, std::vector<std::int64_t>> by_model;
  for (const auto& item : items) by_model[item.model].push_back(item.id);
  std::map<const ModelDescriptor*, std::map<std::int64_t, std::string>> texts;
  for (const auto& [model, ids] : by_model) texts[model] = display_texts(*model, ids);
  for (auto& item : items) item.text = texts[item.model][item.id];
}

PlanWork make_plan(const ModelDescriptor& model, std::int64_t id) {
  PlanWork work;
  // A missing row gives an empty plan.
  if (!exists(model, id)) return work;
  std::set<std::pair<const ModelDescriptor*, std::int64_t>> doomed{{&model, id}};
  work.plan.deleted.push_back({&model, id, {}});
  std::vector<std::pair<const ModelDescriptor*, std::int64_t>> blockers;
  // Breadth-first: plan.deleted grows while it is walked, so cascaded rows are searched for their
  // own referencing rows. doomed keeps a row from being added twice, which also ends reference
  // cycles.
  for (std::size_t i = 0; i < work.plan.deleted.size(); ++i) {
    // Copied rather than referenced, because push_back on plan.deleted may reallocate the vector.
    const DeletePlan::Item current = work.plan.deleted[i];
    for (const ModelReference& ref : references_to(current.model->table_name())) {
      db::Rows rows = run("SELECT id FROM " + ident(ref.model->table_name()) + " WHERE " +
                              ident(ref.column->sql_name()) + " = ? ORDER BY id",
                          {current.id});
      for (const db::Row& r : rows) {
        std::int64_t rid = r.get_int(0);
        switch (ref.column->on_delete()) {
          case OnDelete::Cascade:
            if (doomed.insert({ref.model, rid}).second)
              work.plan.deleted.push_back({ref.model, rid, {}});
            break;
          case OnDelete::Protect:
            blockers.emplace_back(ref.model, rid);
            break;
          case OnDelete::SetNull:
            work.nulls.emplace_back(ref.model, ref.column, rid);
            break;
        }
      }
    }
  }
  // A row that goes anyway neither blocks nor needs its reference emptied.
  std::set<std::pair<const ModelDescriptor*, std::int64_t>> seen;
  // A row that protects one deleted row but is itself cascaded does not block. Blockers and
  // set-null rows are listed once per (model, id), since one row can reference several deleted
  // rows.
  for (const auto& b : blockers)
    if (!doomed.count(b) && seen.insert(b).second)
      work.plan.protected_by.push_back({b.first, b.second, {}});
  std::erase_if(work.nulls, [&](const auto& n) {
    return doomed.count({std::get<0>(n), std::get<2>(n)}) > 0;
  });
  seen.clear();
  // work.nulls keeps every (row, column) pair so each referencing column is emptied. set_null
  // lists each row once.
  for (const auto& [m, c, rid] : work.nulls)
    if (seen.insert({m, rid}).second) work.plan.set_null.push_back({m, rid, {}});
  fill_texts(work.plan.deleted);
  fill_texts(work.plan.protected_by);
  fill_texts(work.plan.set_null);
  return work;
}

}  // namespace

DeletePlan plan_delete(const ModelDescriptor& model, std::int64_t id) {
  return make_plan(model, id).plan;
}

DeletePlan delete_row(const ModelDescriptor& model, std::int64_t id) {
  db::Connection& conn = db::connection();
  return db::write_transaction(conn, [&] {
    PlanWork work = make_plan(model, id);
    // The plan is made inside the write transaction, so the rows it finds are the ones written.
    // Any protecting row stops the deletion before any change is made and throws ProtectedError
    // with the plan.
    if (!work.plan.allowed()) throw ProtectedError(std::move(work.plan));
    // The rows go in any order; references are checked when the whole
    // deletion commits.
    conn.execute("PRAGMA defer_foreign_keys = ON");
    // References are emptied first. Rows are then deleted in reverse discovery order, so cascaded
    // rows go before the rows they reference.
    for (const auto& [m, c, rid] : work.nulls)
      run_write("UPDATE " + ident(m->table_name()) + " SET " + ident(c->sql_name()) +
                    " = NULL WHERE id = ?",
                {rid});
    for (auto it = work.plan.deleted.rbegin(); it != work.plan.deleted.rend(); ++it)
      run_write("DELETE FROM " + ident(it->model->table_name()) + " WHERE id = ?", {it->id});
    return work.plan;
  });
}

}  // namespace tarvelo::framework
