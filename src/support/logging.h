// A small logging facility: leveled records, hierarchical named loggers,
// a stderr handler and a size-rotating UTF-8 file handler.
//
// Loggers are named with dots ("tarvelo.backup"); "" and "root" name the root
// logger. A logger without its own level uses its nearest ancestor's. A
// record passes the logger's effective level, then goes to the handlers of
// the logger and, while each logger on the way propagates, of its
// ancestors; each handler applies its own level. Every line reads
// "YYYY-MM-DD HH:MM:SS,mmm LEVEL name message\n" in the computer's local time.
//
// Before any configuration the root logger has level WARNING and one stderr
// handler, so early messages are not lost.
//
// Lifetime: loggers live for the whole process (get_logger returns a stable
// reference). Handlers are shared and may be attached to several loggers.
// Thread safety: every member may be called from any thread; one handler
// writes one whole line at a time. Logging never throws: write failures are
// dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace tarvelo::support {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// Only the names DEBUG, INFO, WARNING, ERROR, CRITICAL (upper case).
std::optional<LogLevel> parse_log_level(std::string_view name);
std::string_view level_name(LogLevel level);

// Appends `text` with every control character escaped (line feed, CR and tab
// as \n \r \t, other C0 bytes and DEL as \xNN, C1 controls as \u00NN) and
// bytes that are not UTF-8 as \xNN: texts from outside (a Host header, a
// path) can neither forge log lines nor reach a terminal as escape sequences.
void append_log_text(std::string& out, std::string_view text);

// "2024-03-05 14:07:09,042 INFO tarvelo.backup message\n" with `when` in the
// process's local time zone (milliseconds truncated). The message goes through
// append_log_text, so one record is always one line.
std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level,
                            std::string_view logger_name, std::string_view message);

class Handler {
 public:
  explicit Handler(LogLevel level) : level_(static_cast<int>(level)) {}
  virtual ~Handler() = default;
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  LogLevel level() const { return static_cast<LogLevel>(level_.load()); }
  void set_level(LogLevel level) { level_ = static_cast<int>(level); }
  bool accepts(LogLevel level) const { return static_cast<int>(level) >= level_.load(); }

  // Writes one formatted line when `level` passes this handler's level.
  void handle(LogLevel level, std::string_view line);
  // Releases the underlying resource (a file); a later write reopens it.
  void close();

 protected:
  // Called with mu_ held.
  virtual void emit(std::string_view line) = 0;
  virtual void close_locked() {}

 private:
  std::mutex mu_;
  std::atomic<int> level_;
};

// Writes to a stdio stream (stderr by default) and flushes each line. The
// stream must outlive the handler.
class StreamHandler final : public Handler {
 public:
  explicit StreamHandler(std::FILE* stream = stderr, LogLevel level = LogLevel::Debug)
      : Handler(level), stream_(stream) {}

 protected:
  void emit(std::string_view line) override;

 private:
  std::FILE* stream_;
};

// Appends to `path` (its folder must exist), creating it readable and writable
// by its owner only (logs carry what users typed). The file is opened only at the
// first write. When a write would take the file past `max_bytes`, the file
// becomes `path.1` (older ones move to .2 ... and the oldest beyond
// `backup_count` is dropped) and a new file is started. `max_bytes` 0 or
// `backup_count` 0 means the file is never rotated.
class RotatingFileHandler final : public Handler {
 public:
  RotatingFileHandler(std::filesystem::path path, std::uint64_t max_bytes, int backup_count,
                      LogLevel level = LogLevel::Debug);
  ~RotatingFileHandler() override;

  const std::filesystem::path& path() const { return path_; }

 protected:
  void emit(std::string_view line) override;
  void close_locked() override;

 private:
  bool open_locked();
  void rotate_locked();

  const std::filesystem::path path_;
  const std::uint64_t max_bytes_;
  const int backup_count_;
  int fd_ = -1;
};

class Logger {
 public:
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // "root" for the root logger.
  const std::string& name() const { return name_; }

  void set_level(LogLevel level) { level_ = static_cast<int>(level); }
  // Back to "no level of its own" (the root logger goes back to WARNING).
  void reset_level();
  std::optional<LogLevel> level() const;
  LogLevel effective_level() const;
  bool is_enabled_for(LogLevel level) const {
    return static_cast<int>(level) >= static_cast<int>(effective_level());
  }

  void add_handler(std::shared_ptr<Handler> handler);
  void remove_handler(const std::shared_ptr<Handler>& handler);
  void clear_handlers();
  std::vector<std::shared_ptr<Handler>> handlers() const;

  // Whether records also go to the ancestors' handlers (default true).
  void set_propagate(bool propagate) { propagate_ = propagate; }
  bool propagate() const { return propagate_; }

  void log(LogLevel level, std::string_view message);
  void debug(std::string_view message) { log(LogLevel::Debug, message); }
  void info(std::string_view message) { log(LogLevel::Info, message); }
  void warning(std::string_view message) { log(LogLevel::Warning, message); }
  void error(std::string_view message) { log(LogLevel::Error, message); }
  void critical(std::string_view message) { log(LogLevel::Critical, message); }

  // Formatted forms: the text is formatted only when the record passes the
  // logger's effective level. (A single argument is always the message.)
  template <class A0, class... A>
  void logf(LogLevel level, fmt::format_string<A0, A...> format, A0&& a0, A&&... args) {
    if (is_enabled_for(level))
      log(level, fmt::format(format, std::forward<A0>(a0), std::forward<A>(args)...));
  }
  template <class A0, class... A>
  void debug(fmt::format_string<A0, A...> f, A0&& a0, A&&... a) {
    logf(LogLevel::Debug, f, std::forward<A0>(a0), std::forward<A>(a)...);
  }
  template <class A0, class... A>
  void info(fmt::format_string<A0, A...> f, A0&& a0, A&&... a) {
    logf(LogLevel::Info, f, std::forward<A0>(a0), std::forward<A>(a)...);
  }
  template <class A0, class... A>
  void warning(fmt::format_string<A0, A...> f, A0&& a0, A&&... a) {
    logf(LogLevel::Warning, f, std::forward<A0>(a0), std::forward<A>(a)...);
  }
  template <class A0, class... A>
  void error(fmt::format_string<A0, A...> f, A0&& a0, A&&... a) {
    logf(LogLevel::Error, f, std::forward<A0>(a0), std::forward<A>(a)...);
  }
  template <class A0, class... A>
  void critical(fmt::format_string<A0, A...> f, A0&& a0, A&&... a) {
    logf(LogLevel::Critical, f, std::forward<A0>(a0), std::forward<A>(a)...);
  }

 private:
  friend class LoggerRegistry;
  Logger(std::string name, Logger* parent) : name_(std::move(name)), parent_(parent) {}

  const std::string name_;
  Logger* const parent_;       // null for the root
  std::atomic<int> level_{0};  // 0: none of its own
  std::atomic<bool> propagate_{true};
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Handler>> handlers_;
};

// The logger of that name, created (with its ancestors) on first use.
Logger& get_logger(std::string_view name);
Logger& root_logger();

// Closes every handler attached to any logger (files are reopened by a
// later write).
void close_all_log_handlers();

// Back to the state before any configuration: every logger loses its level
// and handlers and propagates; the root has WARNING and a stderr handler.
void reset_logging();

}  // namespace tarvelo::support
