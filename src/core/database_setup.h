// The SQLite set-up applied at every start: WAL journal (which persists in the
// file), foreign keys and a busy timeout, on a connection of its own. A database
// that does not exist yet is left alone; a failure is only logged.
#pragma once

#include <filesystem>

namespace tarvelo::core {

void configure_sqlite_database(const std::filesystem::path& database_path);

}  // namespace tarvelo::core
