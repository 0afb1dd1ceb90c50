/*
 * Tests for the logging setup. configure_logging takes a log folder, two numbers and three level
 * names, and records are then routed by logger to backup.log, errors.log and web.log. The first
 * test writes through the backup logger and the application helpers, closes every handler, and
 * then reads the files back to check which records landed where. The second test checks that an
 * unknown level name makes configure_logging throw ConfigurationError.
 */
#include "core/logger.h"

#include <gtest/gtest.h>

#include "core/env.h"
#include "support/json_file.h"
#include "test_dirs.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;

using tarvelo::testing::read_file;

TEST(Logger, RoutesRecordsToTheirFiles) {
  fs::path logs = testing::fresh_test_dir("logger-routes");
  // The numbers and level names here fix what the checks below expect: an INFO record reaches
  // backup.log, a WARNING reaches errors.log too, and log_info does not reach web.log.
  configure_logging({logs, 5242880, 5, "WARNING", "INFO", "WARNING"});
  backup_logger().info("backup started");
  EXPECT_TRUE(fs::exists(logs / "backup.log"));
  EXPECT_FALSE(fs::exists(logs / "errors.log"));  // opened only at the first write
  backup_logger().warning("backup slow");
  log_warning("pragmas failed: {}", "locked");
  log_info("not written at WARNING");
  // The handlers are closed before any file is read back, so the reads see everything the loggers
  // wrote.
  support::close_all_log_handlers();

  std::string backup = read_file(logs / "backup.log");
  // Each record contains " LEVEL logger-name message" and ends with a newline, so these searches
  // also pin the logger names tarvelo.backup and tarvelo.application.
  EXPECT_NE(backup.find(" INFO tarvelo.backup backup started\n"), std::string::npos);
  EXPECT_NE(backup.find(" WARNING tarvelo.backup backup slow\n"), std::string::npos);
  std::string errors = read_file(logs / "errors.log");
  EXPECT_EQ(errors.find("backup started"), std::string::npos);
  EXPECT_NE(errors.find("backup slow"), std::string::npos);
  std::string web = read_file(logs / "web.log");
  // Backup records never reach web.log, even at WARNING.
  EXPECT_EQ(web.find("backup"), std::string::npos);
  EXPECT_NE(web.find(" WARNING tarvelo.application pragmas failed: locked\n"), std::string::npos);
  EXPECT_EQ(web.find("not written"), std::string::npos);
}

TEST(Logger, UnknownLevelStopsTheStart) {
  fs::path logs = testing::fresh_test_dir("logger-level");
  // "LOUD" is not a level name, so configure_logging throws before any logging is set up.
  EXPECT_THROW(configure_logging({logs, 1000, 1, "LOUD", "INFO", "WARNING"}), ConfigurationError);
}

}  // namespace
}  // namespace tarvelo::core
