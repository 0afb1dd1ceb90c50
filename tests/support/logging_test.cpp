/*
 * Checks the logging layer: level names, the one-line record format and how it escapes message
 * text, and named loggers that take their level from the nearest ancestor with one and hand
 * records to their parents' handlers unless propagation is off. It also covers formatting that
 * runs only for records that pass, and a file handler that opens on first write, rotates by size
 * into numbered backups and keeps lines whole under several threads. Loggers are global and found
 * by name, so the fixture resets them around each test and gives each test an empty folder named
 * after it.
 */
#include "support/logging.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

namespace tarvelo::support {
namespace {

namespace fs = std::filesystem;

// The binary read keeps bytes unchanged; a file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits on newlines and drops them; a final newline adds no empty entry, so size() is the number
// of records written.
std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(slurp(p));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_logging();
    dir_ = fs::path(TARVELO_TEST_BUILD_DIR) / "test-homes" / "support" / "logging" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    close_all_log_handlers();
    reset_logging();
  }
  std::shared_ptr<RotatingFileHandler> file(const char* name, LogLevel level) {
    // 5242880 bytes is 5 × 1024 × 1024 per file, with five backups; no test here writes near that
    // much, so these handlers never rotate.
    return std::make_shared<RotatingFileHandler>(dir_ / name, 5242880, 5, level);
  }
  fs::path dir_;
};

// Only the five exact upper-case names parse; lower or mixed case, other level words, a leading
// space, an empty string and a number all give an empty result.
TEST(LogLevels, NamesAndParsing) {
  EXPECT_EQ(parse_log_level("DEBUG"), LogLevel::Debug);
  EXPECT_EQ(parse_log_level("INFO"), LogLevel::Info);
  EXPECT_EQ(parse_log_level("WARNING"), LogLevel::Warning);
  EXPECT_EQ(parse_log_level("ERROR"), LogLevel::Error);
  EXPECT_EQ(parse_log_level("CRITICAL"), LogLevel::Critical);
  for (const char* bad : {"info", "Warning", "WARN", "FATAL", "NOTSET", "", " INFO", "10"})
    EXPECT_FALSE(parse_log_level(bad)) << bad;
  EXPECT_EQ(level_name(LogLevel::Critical), "CRITICAL");
}

TEST(LogFormat, LocalTimeLevelNameMessage) {
  // TZ is saved, including whether it was set at all, so it can be put back afterwards; tzset
  // makes the C library read the new value.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Riga", 1);
  tzset();
  // 21:59 plus 1999 ms is 21:59:01.999 UTC; the expected line shows local time 23:59:01,999 in
  // that zone, with a comma before the three millisecond digits.
  auto when = std::chrono::sys_days{std::chrono::year{2024} / 3 / 4} + std::chrono::hours{21} +
              std::chrono::minutes{59} + std::chrono::milliseconds{1999};
  std::string line = format_log_line(when, LogLevel::Warning, "tarvelo.xml", "Rēķins saglabāts");
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(line, "2024-03-04 23:59:01,999 WARNING tarvelo.xml Rēķins saglabāts\n");
}

TEST(LogFormat, ControlCharactersAndBadBytesAreEscaped) {
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"Rīga ok", "Rīga ok"},
      {"two\nlines\r\tend", "two\\nlines\\r\\tend"},
      {std::string("evil\x1b[31m\x7f\0x", 12), "evil\\x1b[31m\\x7f\\x00x"},
      {"c1 \xc2\x9b"
       "2J and \xc2\xa0",
       "c1 \\u009b2J and \xc2\xa0"},
      {"bad \xff\xc3 \xe2\x82", "bad \\xff\\xc3 \\xe2\\x82"},
      {"€ \xf0\x9f\x98\x80", "€ \xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_log_text(out, c.text);
    EXPECT_EQ(out, c.logged) << c.text;
  }
  std::string line = format_log_line(std::chrono::system_clock::now(), LogLevel::Warning, "x",
                                     "Host 'a\nFAKE 2024 ERROR root forged'");
  // The only newline is the one ending the record, so text shaped like another record stays inside
  // this one line.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST_F(LoggingTest, DefaultRootWritesWarningsToStderrAsRoot) {
  Logger& root = root_logger();
  EXPECT_EQ(&get_logger(""), &root);
  EXPECT_EQ(&get_logger("root"), &root);
  EXPECT_EQ(root.name(), "root");
  EXPECT_EQ(root.effective_level(), LogLevel::Warning);
  ASSERT_EQ(root.handlers().size(), 1u);

  ::testing::internal::CaptureStderr();
  // Info is below the root's Warning and is dropped; the warning from a logger with no handlers of
  // its own reaches the root's handler but keeps its own name in the line.
  get_logger("tarvelo.early").info("not shown");
  get_logger("tarvelo.early").warning("early {}", 42);
  root.error("from root");
  std::string err = ::testing::internal::GetCapturedStderr();
  std::regex expected(
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2},\\d{3} WARNING tarvelo\\.early early 42\n"
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2},\\d{3} ERROR root from root\n");
  EXPECT_TRUE(std::regex_match(err, expected)) << err;
}

// The wiring of the application's four log files, built with this machinery.
TEST_F(LoggingTest, NamedLoggersWithOwnHandlersPassNothingOn) {
  auto web = file("web.log", LogLevel::Warning);
  auto errors = file("errors.log", LogLevel::Warning);
  auto backup = file("backup.log", LogLevel::Info);
  auto xml = file("xml_validation.log", LogLevel::Info);
  Logger& root = root_logger();
  root.clear_handlers();
  root.add_handler(web);
  root.add_handler(errors);
  root.set_level(LogLevel::Warning);
  // Each gets its own file plus the shared errors.log, a level of Info and no propagation, so its
  // records never reach the root's web.log.
  for (auto [name, own] : {std::pair{"tarvelo.backup", backup}, std::pair{"tarvelo.xml", xml}}) {
    Logger& l = get_logger(name);
    l.add_handler(own);
    l.add_handler(errors);
    l.set_level(LogLevel::Info);
    l.set_propagate(false);
  }
  Logger& error_logger = get_logger("tarvelo.error");
  error_logger.add_handler(errors);
  error_logger.set_level(LogLevel::Warning);
  error_logger.set_propagate(false);

  get_logger("tarvelo.backup").info("backup info");
  get_logger("tarvelo.backup").warning("backup warning");
  get_logger("tarvelo.backup").debug("backup debug");
  get_logger("tarvelo.backup.zip").info("child inherits INFO");  // no level of its own
  get_logger("tarvelo.xml").info("xml info");
  get_logger("tarvelo.error").info("error info");
  get_logger("tarvelo.error").error("error error");
  get_logger("tarvelo.invoices.pages").info("page info");
  get_logger("tarvelo.invoices.pages").error("page error");

  // substr(24) drops the timestamp and its space: 10 for the date, 1, 8 for the time, 1, 3 for
  // milliseconds, 1.
  auto messages = [&](const char* name) {
    std::vector<std::string> out;
    for (const auto& line : lines_of(dir_ / name)) out.push_back(line.substr(24));
    return out;
  };
  using V = std::vector<std::string>;
  // Debug is under tarvelo.backup's Info; tarvelo.backup.zip has no handlers, so its record goes
  // to its parent's handlers, where backup.log takes it and errors.log's Warning filter drops it.
  EXPECT_EQ(messages("backup.log"),
            (V{"INFO tarvelo.backup backup info", "WARNING tarvelo.backup backup warning",
               "INFO tarvelo.backup.zip child inherits INFO"}));
  EXPECT_EQ(messages("xml_validation.log"), (V{"INFO tarvelo.xml xml info"}));
  // errors.log is shared by three loggers yet holds each record once, because none of them
  // propagates to the root that also holds it.
  EXPECT_EQ(messages("errors.log"),
            (V{"WARNING tarvelo.backup backup warning", "ERROR tarvelo.error error error",
               "ERROR tarvelo.invoices.pages page error"}));
  // tarvelo.invoices.pages has no level below the root, so its info is dropped at Warning and its
  // error reaches both root handlers.
  EXPECT_EQ(messages("web.log"), (V{"ERROR tarvelo.invoices.pages page error"}));
}

TEST_F(LoggingTest, LevelsComeFromTheNearestAncestorAndEachHandler) {
  auto sink = file("all.log", LogLevel::Debug);
  auto picky = file("errors.log", LogLevel::Error);
  Logger& parent = get_logger("app");
  parent.add_handler(sink);
  parent.add_handler(picky);
  parent.set_propagate(false);
  Logger& child = get_logger("app.sub.leaf");
  EXPECT_EQ(child.effective_level(), LogLevel::Warning);  // from the root
  parent.set_level(LogLevel::Debug);
  EXPECT_EQ(child.effective_level(), LogLevel::Debug);
  get_logger("app.sub").set_level(LogLevel::Error);
  EXPECT_EQ(child.effective_level(), LogLevel::Error);
  // app.sub's Error stops this before any handler; the critical below passes it and both handlers,
  // one line each.
  child.warning("dropped by app.sub's level");
  child.critical("kept");
  get_logger("app.sub").reset_level();
  // With app.sub's level reset the nearest level is app's Debug; all.log takes this line and
  // errors.log's Error filter drops it, giving the two and one lines checked next.
  child.debug("debug passes now");
  EXPECT_EQ(lines_of(dir_ / "all.log").size(), 2u);
  EXPECT_EQ(lines_of(dir_ / "errors.log").size(), 1u);
  EXPECT_EQ(&get_logger("app.sub.leaf"), &child);
}

// Each time it is formatted it increments *count and prints the new value, so the counter tells
// how often formatting ran.
struct Counted {
  int* count;
};

}  // namespace
}  // namespace tarvelo::support

template <>
struct fmt::formatter<tarvelo::support::Counted> : fmt::formatter<int> {
  auto format(const tarvelo::support::Counted& c, format_context& ctx) const {
    return fmt::formatter<int>::format(++*c.count, ctx);
  }
};

namespace tarvelo::support {
namespace {

TEST_F(LoggingTest, FormatsOnlyRecordsThatPassTheLevel) {
  int formatted = 0;
  Logger& l = get_logger("lazy");
  l.add_handler(file("lazy.log", LogLevel::Debug));
  l.set_propagate(false);
  l.set_level(LogLevel::Info);
  // Below the logger's Info, so the argument is never formatted and the count stays 0.
  l.debug("skipped {}", Counted{&formatted});
  EXPECT_EQ(formatted, 0);
  l.info("written {} {}", Counted{&formatted}, "x");
  EXPECT_EQ(formatted, 1);
  l.info("literal {braces} stay");  // a lone text is the message as is
  auto lines = lines_of(dir_ / "lazy.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(24), "INFO lazy written 1 x");
  EXPECT_EQ(lines[1].substr(24), "INFO lazy literal {braces} stay");
}

TEST_F(LoggingTest, FileOpensAtFirstWriteAndReopensAfterClose) {
  auto handler = file("web.log", LogLevel::Debug);
  Logger& l = get_logger("files");
  l.add_handler(handler);
  l.set_propagate(false);
  l.set_level(LogLevel::Debug);
  l.debug("below the handler");
  handler->set_level(LogLevel::Info);
  l.debug("dropped");
  EXPECT_TRUE(fs::exists(dir_ / "web.log"));  // the first record opened it
  EXPECT_EQ(fs::status(dir_ / "web.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(dir_ / "web.log");

  auto lazy = file("later.log", LogLevel::Info);
  l.add_handler(lazy);
  l.debug("nothing for later.log");
  EXPECT_FALSE(fs::exists(dir_ / "later.log"));
  l.info("first");
  EXPECT_EQ(lines_of(dir_ / "later.log").size(), 1u);

  close_all_log_handlers();
  fs::remove(dir_ / "later.log");
  // After close_all_log_handlers the handler opens the file again on the next record, creating it
  // anew, so it holds just this line.
  l.info("after close");
  ASSERT_TRUE(fs::exists(dir_ / "later.log"));
  EXPECT_EQ(lines_of(dir_ / "later.log").size(), 1u);
}

TEST_F(LoggingTest, RotationKeepsNewestFirstAndTheCount) {
  // Each line is 24 + "INFO rot " + 3 digits + "\n" = 37 bytes; 80 bytes hold two.
  auto handler = std::make_shared<RotatingFileHandler>(dir_ / "web.log", 80, 2);
  Logger& l = get_logger("rot");
  l.add_handler(handler);
  l.set_propagate(false);
  l.set_level(LogLevel::Debug);
  // Two lines per file, two backups: 001 and 002 fill web.log; 003 would make 111 bytes, so they
  // move to web.log.1 and 003 starts anew; at 005 that file becomes web.log.2 and 003, 004 become
  // .1; at 007 the oldest pair is dropped and both shift again.
  for (int i = 1; i <= 7; ++i) l.info("{:03}", i);
  auto tail = [&](const char* name) {
    std::vector<std::string> out;
    // 33 is the 24-character timestamp plus "INFO rot ", leaving the three digits.
    for (const auto& line : lines_of(dir_ / name)) out.push_back(line.substr(33));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(tail("web.log"), (V{"007"}));
  EXPECT_EQ(tail("web.log.1"), (V{"005", "006"}));
  EXPECT_EQ(tail("web.log.2"), (V{"003", "004"}));
  EXPECT_FALSE(fs::exists(dir_ / "web.log.3"));
  EXPECT_LE(fs::file_size(dir_ / "web.log.1"), 80u);

  // A line longer than the limit still goes out whole, into a fresh file.
  l.info("{}", std::string(100, 'x'));
  // web.log held 007 (37 bytes); adding the 134-byte line would pass 80, so 007 rotates to
  // web.log.1 and the long line starts the fresh file.
  EXPECT_EQ(tail("web.log.1"), (V{"007"}));
  EXPECT_EQ(fs::file_size(dir_ / "web.log"), 24u + 9u + 100u + 1u);

  // No limit: never rotated.
  auto unlimited = std::make_shared<RotatingFileHandler>(dir_ / "big.log", 0, 3);
  l.clear_handlers();
  l.add_handler(unlimited);
  for (int i = 0; i < 20; ++i) l.info("{:03}", i);
  EXPECT_EQ(lines_of(dir_ / "big.log").size(), 20u);
  EXPECT_FALSE(fs::exists(dir_ / "big.log.1"));
}

TEST_F(LoggingTest, ConcurrentWritersNeverSplitALine) {
  // Each line is 24 + 13 ("INFO threads ") + 13 ("tN line NNNN ") + 20 + 1 = 71 bytes, so 1000
  // lines fill about 18 files of at most 56 lines; 100 backups keep them all, so every line is
  // still found.
  auto handler = std::make_shared<RotatingFileHandler>(dir_ / "web.log", 4000, 100);
  Logger& l = get_logger("threads");
  l.add_handler(handler);
  l.set_propagate(false);
  l.set_level(LogLevel::Info);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&l, t] {
      for (int i = 0; i < 250; ++i) l.info("t{} line {:04} {}", t, i, std::string(20, 'a' + t));
    });
  for (auto& th : threads) th.join();
  close_all_log_handlers();
  std::regex shape(
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2},\\d{3} INFO threads t(\\d) line \\d{4} ([a-d])+");
  size_t total = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_LE(fs::file_size(entry.path()), 4000u);
    for (const auto& line : lines_of(entry.path())) {
      EXPECT_TRUE(std::regex_match(line, shape)) << line;
      ++total;
    }
  }
  EXPECT_EQ(total, 1000u);
}

}  // namespace
}  // namespace tarvelo::support
