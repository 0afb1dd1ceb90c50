// A fresh, migrated data home for running management commands through the
// real executable, with small helpers to prepare files and rows and to count
// rows afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "run_process.h"
#include "test_dirs.h"

namespace tarvelo::testing {

const std::string kTarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";

class ManageHome : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_test_dir(
        "manage/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    home_ = root_ / "home";
    ASSERT_EQ(manage({"migrate"}).status, 0);
  }
  ProcessResult manage(std::vector<std::string> args) {
    args.insert(args.begin(), {kTarvelo, "--manage"});
    std::map<std::string, std::optional<std::string>> env = {{"TARVELO_DATA_HOME", home_.string()},
                                                             {"TARVELO_DESKTOP_RUNTIME", "1"},
                                                             {"LOG_LEVEL", "CRITICAL"}};
    for (const auto& [name, value] : extra_env_) env[name] = value;
    return run_process(args, env);
  }
  void touch(const std::filesystem::path& file, int days_old) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * days_old));
  }
  void sql(const std::string& script) {
    auto conn = db::Connection::open(home_ / "data/db.sqlite3", {.foreign_keys = false});
    conn.execute_script(script);
  }
  std::int64_t count(const std::string& table) {
    auto conn = db::Connection::open(home_ / "data/db.sqlite3");
    return conn.query_one("SELECT COUNT(*) FROM " + table)->get_int(0);
  }
  std::filesystem::path root_, home_;
  // Set for the runs of one test (e.g. another application folder).
  std::map<std::string, std::optional<std::string>> extra_env_;
};

}  // namespace tarvelo::testing
