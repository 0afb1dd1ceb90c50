#include "db/migrate_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_dirs.h"

namespace tarvelo::db {
namespace {

TEST(MigrateCommandTest, PrintsOneLinePerMigrationThenNothingToApply) {
  const auto db_path = tarvelo::testing::fresh_test_dir("db") / "data" / "db.sqlite3";
  std::filesystem::create_directories(db_path.parent_path());
  MigrationRegistry registry;
  registry.add("clients", "0001_initial", "CREATE TABLE clients_client (id INTEGER PRIMARY KEY)");
  registry.add("clients", "0002_name", "ALTER TABLE clients_client ADD COLUMN name TEXT");

  std::ostringstream first;
  EXPECT_EQ(run_migrate_command(registry, db_path, "clients", "0001_initial", first), 0);
  EXPECT_EQ(first.str(), "  Applying clients.0001_initial... OK\n");
  EXPECT_TRUE(std::filesystem::exists(db_path));

  std::ostringstream second;
  EXPECT_EQ(run_migrate_command(registry, db_path, std::nullopt, std::nullopt, second), 0);
  EXPECT_EQ(second.str(), "  Applying clients.0002_name... OK\n");

  std::ostringstream third;
  EXPECT_EQ(run_migrate_command(registry, db_path, std::nullopt, std::nullopt, third), 0);
  EXPECT_EQ(third.str(), "No migrations to apply.\n");
}

}  // namespace
}  // namespace tarvelo::db
