// The process's default database and the per-thread connections to it.
//
// Each thread gets its own Connection to the default path, opened on its first
// connection() call. The returned reference stays valid for the thread's whole
// life: a reopen (after the path changed or close_all_connections) replaces the
// connection inside the same object. A thread never reopens while a transaction is
// open on its connection; that waits for its next call outside the transaction.
//
// Threads: every function may be called from any thread. close_all_connections
// closes the calling thread's connection at once and makes every other thread
// reopen on its next connection() call (a generation counter); connections of
// threads that have ended are closed with the thread.
#pragma once

#include <filesystem>

#include "db/connection.h"

namespace tarvelo::db {

// Sets the database file that connection() opens; all threads reopen on next use.
void set_default_database_path(std::filesystem::path path, ConnectionOptions options = {});
// The current default (empty path when none was set).
std::filesystem::path default_database_path();
ConnectionOptions default_connection_options();

// This thread's connection to the default database. Throws DatabaseError when no
// default path is set or the file cannot be opened.
Connection& connection();

// Closes this thread's connection (the next connection() call reopens it).
void close_thread_connection();
// Closes this thread's connection and marks every other thread's to be reopened.
void close_all_connections();

}  // namespace tarvelo::db
