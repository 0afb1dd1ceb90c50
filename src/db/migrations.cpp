// The migration registry and the runner that applies and records migrations.
#include "db/migrations.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "db/transaction.h"

namespace tarvelo::db {

void MigrationRegistry::add(Migration migration) {
  // The lookup is linear, so each add scans the whole registry. Insertion order is the application
  // order.
  if (find(migration.app, migration.name) != nullptr) {
    throw MigrationError(fmt::format("Duplicate migration {}.", migration.label()));
  }
  // push_back may reallocate the vector, which is why pointers from find and pending go stale
  // after the next add.
  migrations_.push_back(std::move(migration));
}

void MigrationRegistry::add(std::string app, std::string name, std::string sql) {
  add(Migration{std::move(app), std::move(name), std::move(sql), {}});
}

const Migration* MigrationRegistry::find(const std::string& app, const std::string& name) const {
  for (const Migration& m : migrations_) {
    if (m.app == app && m.name == name) return &m;
  }
  return nullptr;
}

bool MigrationRegistry::has_app(const std::string& app) const {
  return std::any_of(migrations_.begin(), migrations_.end(),
                     [&](const Migration& m) { return m.app == app; });
}

MigrationRunner::MigrationRunner(Connection& conn, const MigrationRegistry& registry)
    : conn_(conn), registry_(registry) {
  // UNIQUE(app, name) makes a second history row for the same migration fail inside apply's
  // transaction.
  conn_.execute_script(
      "CREATE TABLE IF NOT EXISTS db_migrations ("
      "id INTEGER PRIMARY KEY, app TEXT NOT NULL, name TEXT NOT NULL, "
      "applied_at TEXT NOT NULL, UNIQUE(app, name))");
}

std::vector<AppliedMigration> MigrationRunner::applied() {
  std::vector<AppliedMigration> result;
  for (const Row& row :
       conn_.query("SELECT app, name, applied_at FROM db_migrations ORDER BY id")) {
    result.push_back({row.get_text(0), row.get_text(1), row.get_text(2)});
  }
  return result;
}

std::vector<const Migration*> MigrationRunner::pending() {
  std::set<std::pair<std::string, std::string>> done;
  // History rows whose app and name are no longer registered are simply ignored.
  for (AppliedMigration& m : applied()) done.emplace(std::move(m.app), std::move(m.name));
  std::vector<const Migration*> result;
  for (const Migration& m : registry_.all()) {
    if (!done.count({m.app, m.name})) result.push_back(&m);
  }
  return result;
}

std::vector<const Migration*> MigrationRunner::migrate(
    std::optional<std::string> app, std::optional<std::string> stop_at_name,
    std::function<void(const Migration&)> on_applied) {
  // The last migration to apply, in registry order; null means all of them.
  const Migration* target = nullptr;
  // All argument checks run before pending(), so a bad app or name throws before anything is
  // applied.
  if (stop_at_name && !app) {
    throw MigrationError(
        fmt::format("Unknown migration '{}': an app must be named with it.", *stop_at_name));
  }
  if (app) {
    if (!registry_.has_app(*app)) {
      throw MigrationError(fmt::format("Unknown migration app '{}'.", *app));
    }
    if (stop_at_name) {
      target = registry_.find(*app, *stop_at_name);
      if (target == nullptr) {
        throw MigrationError(fmt::format("Unknown migration '{}.{}'.", *app, *stop_at_name));
      }
    } else {
      // The last match in registry order wins. For example, with registry a.1, b.1, a.2 and app
      // "a", the target is a.2, so b.1 is applied as well.
      for (const Migration& m : registry_.all()) {
        if (m.app == *app) target = &m;
      }
    }
  }

  std::vector<const Migration*> todo = pending();
  if (target != nullptr) {
    // Both point into the registry's vector, so address order is registry order.
    auto past =
        std::find_if(todo.begin(), todo.end(), [&](const Migration* m) { return m > target; });
    todo.erase(past, todo.end());
  }

  std::vector<const Migration*> done;
  for (const Migration* m : todo) {
    // apply throws on failure, so later migrations never run, and `done` and on_applied only see
    // committed ones.
    apply(*m);
    done.push_back(m);
    if (on_applied) on_applied(*m);
  }
  return done;
}

void MigrationRunner::apply(const Migration& migration) {
  // Foreign keys can only be switched outside a transaction; table rebuilds need
  // them off, and the check before the commit keeps the data consistent anyway.
  const bool foreign_keys = conn_.query_one("PRAGMA foreign_keys")->get_bool(0);
  if (foreign_keys) conn_.execute_script("PRAGMA foreign_keys=OFF");
  try {
    WriteTransaction tx(conn_);
    if (!migration.sql.empty()) conn_.execute_script(migration.sql);
    if (migration.run) migration.run(conn_);
    if (!conn_.query("PRAGMA foreign_key_check").empty()) {
      throw MigrationError("it leaves rows that break foreign key constraints");
    }
    // The history row is written in the same transaction, so the schema change and its record
    // commit together or not at all.
    conn_.execute(
        "INSERT INTO db_migrations (app, name, applied_at) "
        "VALUES (?, ?, strftime('%Y-%m-%d %H:%M:%f', 'now'))",
        migration.app, migration.name);
    tx.commit();
  } catch (const std::exception& e) {
    // Enforcement is restored before rethrowing, so the connection is left as it was found even
    // after a failure.
    if (foreign_keys) conn_.execute_script("PRAGMA foreign_keys=ON");
    // The original exception stays nested, so is_disk_full_error can still find it. The label lets
    // the migrate command name the migration that failed.
    std::throw_with_nested(MigrationError(
        fmt::format("Migration {} failed: {}", migration.label(), e.what()), migration.label()));
  }
  if (foreign_keys) conn_.execute_script("PRAGMA foreign_keys=ON");
}

}  // namespace tarvelo::db
