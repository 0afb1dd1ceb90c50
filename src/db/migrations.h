// Schema migrations: ordered SQL scripts per app, recorded in a history table.
//
// Modules add their migrations to a MigrationRegistry at start-up; the order of
// the registry is the order of application across all modules. MigrationRunner
// applies the pending ones, each in its own BEGIN IMMEDIATE transaction together
// with its row in `db_migrations`, so a migration is either fully applied and
// recorded or not at all. A failing migration rolls back only itself (earlier ones
// stay applied) and throws MigrationError naming it, with the failure nested
// (std::throw_with_nested), so a full disk can be told apart.
//
// Foreign-key enforcement is switched off while a migration runs (so table
// rebuilds can drop and rename tables) and the whole database is checked with
// PRAGMA foreign_key_check before the migration commits; violations fail it.
//
// Migration SQL is trusted text written by the developers; it must not contain
// its own BEGIN/COMMIT. Threads: a runner uses its connection from one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "db/connection.h"

namespace tarvelo::db {

struct Migration {
  std::string app;   // e.g. "clients"
  std::string name;  // e.g. "0001_initial"
  std::string sql;   // run with Connection::execute_script; may be empty
  // Optional code step, run after `sql` in the same transaction. A migration that
  // must check data before changing the schema leaves `sql` empty and does both here.
  // Throwing fails the migration (the message is kept in the MigrationError).
  std::function<void(Connection&)> run;

  std::string label() const { return app + "." + name; }
};

class MigrationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  MigrationError(const std::string& message, std::string migration)
      : std::runtime_error(message), migration_(std::move(migration)) {}
  // The label of the migration that failed and was rolled back ("" when the
  // failure came before any was applied).
  const std::string& migration() const noexcept { return migration_; }

 private:
  std::string migration_;
};

class MigrationRegistry {
 public:
  // Appends a migration; a second one with the same app and name throws MigrationError.
  // Pointers returned by find/pending stay valid until the next add.
  void add(Migration migration);
  void add(std::string app, std::string name, std::string sql);

  const std::vector<Migration>& all() const noexcept { return migrations_; }
  const Migration* find(const std::string& app, const std::string& name) const;
  bool has_app(const std::string& app) const;

 private:
  std::vector<Migration> migrations_;
};

struct AppliedMigration {
  std::string app;
  std::string name;
  std::string applied_at;  // UTC, "YYYY-MM-DD HH:MM:SS.SSS"
};

class MigrationRunner {
 public:
  // Creates the history table when missing. Both arguments must outlive the runner.
  MigrationRunner(Connection& conn, const MigrationRegistry& registry);

  // The history in order of application.
  std::vector<AppliedMigration> applied();
  // Registered migrations without a history row, in registry order.
  std::vector<const Migration*> pending();

  // Applies pending migrations in registry order and returns those applied.
  // With `app` only: stops after the last migration of that app. With `app` and
  // `stop_at_name`: stops after that migration (earlier ones of any app it needs
  // first are applied too). An unknown app or name, or a name without an app,
  // throws MigrationError before anything is applied. `on_applied` is called after
  // each migration has committed.
  std::vector<const Migration*> migrate(std::optional<std::string> app = std::nullopt,
                                        std::optional<std::string> stop_at_name = std::nullopt,
                                        std::function<void(const Migration&)> on_applied = {});

 private:
  void apply(const Migration& migration);

  Connection& conn_;
  const MigrationRegistry& registry_;
};

}  // namespace tarvelo::db
