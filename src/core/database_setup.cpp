// The SQLite stability pragmas of every start.
#include "core/database_setup.h"

#include "core/logger.h"
#include "db/connection.h"

namespace tarvelo::core {

void configure_sqlite_database(const std::filesystem::path& database_path) {
  std::error_code ec;
  if (!std::filesystem::exists(database_path, ec)) return;
  try {
    db::ConnectionOptions options;
    options.create = false;
    options.foreign_keys = false;  // set below, in the order the pragmas are given
    options.busy_timeout_ms = 0;
    db::Connection connection = db::Connection::open(database_path, options);
    connection.query("PRAGMA journal_mode=WAL;");
    connection.execute_script("PRAGMA foreign_keys=ON; PRAGMA busy_timeout=5000;");
  } catch (const std::exception& e) {
    log_warning("SQLite stability pragmas could not be applied: {}", e.what());
  }
}

}  // namespace tarvelo::core
