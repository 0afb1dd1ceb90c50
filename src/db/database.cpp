// The default database path and each thread's connection to it.
#include "db/database.h"

#include <atomic>
#include <mutex>

namespace tarvelo::db {

namespace {

struct DefaultDatabase {
  std::mutex mutex;
  std::filesystem::path path;
  ConnectionOptions options;
};

DefaultDatabase& default_database() {
  static DefaultDatabase instance;
  return instance;
}

// Raised whenever every thread must reopen: a new default or close_all_connections.
std::atomic<unsigned long> generation{1};

struct ThreadConnection {
  Connection conn;
  std::filesystem::path path;
  unsigned long generation = 0;
};

ThreadConnection& thread_connection() {
  thread_local ThreadConnection instance;
  return instance;
}

}  // namespace

void set_default_database_path(std::filesystem::path path, ConnectionOptions options) {
  DefaultDatabase& d = default_database();
  {
    std::lock_guard lock(d.mutex);
    d.path = std::move(path);
    d.options = options;
  }
  ++generation;
}

std::filesystem::path default_database_path() {
  DefaultDatabase& d = default_database();
  std::lock_guard lock(d.mutex);
  return d.path;
}

ConnectionOptions default_connection_options() {
  DefaultDatabase& d = default_database();
  std::lock_guard lock(d.mutex);
  return d.options;
}

Connection& connection() {
  ThreadConnection& t = thread_connection();
  const unsigned long current = generation.load();
  if (t.conn.is_open() && t.generation == current) return t.conn;
  // Never pull a connection away from under an open transaction.
  if (t.conn.is_open() && t.conn.in_transaction()) return t.conn;

  std::filesystem::path path;
  ConnectionOptions options;
  {
    DefaultDatabase& d = default_database();
    std::lock_guard lock(d.mutex);
    path = d.path;
    options = d.options;
  }
  if (path.empty()) throw DatabaseError("no default database path is set");
  t.conn.close();
  // Assigning into the same object keeps references held by callers valid.
  t.conn = Connection::open(path, options);
  t.path = path;
  t.generation = current;
  return t.conn;
}

void close_thread_connection() { thread_connection().conn.close(); }

void close_all_connections() {
  ++generation;
  close_thread_connection();
}

}  // namespace tarvelo::db
