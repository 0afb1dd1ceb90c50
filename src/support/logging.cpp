// Loggers, handlers and the process-wide logger registry.
#include "support/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>

#include "support/json_file.h"
#include "support/text.h"

namespace tarvelo::support {
namespace fs = std::filesystem;

// Owns every logger; loggers are never destroyed, so references stay valid.
class LoggerRegistry {
 public:
  // Keeps one process-wide tree of named loggers, with the root at the top and each dot in a name
  // marking a parent. A logged message walks from its logger up through its parents; it is
  // formatted once into a line and handed to each handler that accepts its level. Each logger
  // stores its level as an int, 0 meaning unset, and the effective level is the first set one up
  // the chain. Handlers serialise output with their own mutex, and RotatingFileHandler opens its
  // file lazily and shifts backups before a write that would pass the size limit.
  static LoggerRegistry& instance() {
    static LoggerRegistry* registry =
        new LoggerRegistry();  // never destroyed: late logging is safe
    return *registry;
  }

  Logger& root() { return *root_; }

  Logger& get(std::string_view name) {
    // Empty and "root" both name the root, which is not stored in the map and needs no lock.
    if (name.empty() || name == "root") return *root_;
    std::lock_guard lock(mu_);
    // The std::less<> comparator lets a string_view be looked up without building a std::string.
    if (auto it = loggers_.find(name); it != loggers_.end()) return *it->second;
    // Create the missing ancestors too, so each logger's parent is fixed at
    // creation and a level set later on "a" reaches "a.b.c".
    Logger* parent = root_;
    size_t from = 0;
    while (true) {
      size_t dot = name.find('.', from);
      // For "a.b.c" the prefixes are "a", "a.b" and "a.b.c", each the parent of the next; an empty
      // prefix, which only a leading dot produces, is skipped and keeps the current parent.
      std::string_view prefix = name.substr(0, dot);
      if (!prefix.empty()) {
        auto it = loggers_.find(prefix);
        if (it == loggers_.end())
          it = loggers_.emplace(std::string(prefix), new Logger(std::string(prefix), parent)).first;
        parent = it->second;
      }
      // After the last prefix, parent is the logger for the full name.
      if (dot == std::string_view::npos) return *parent;
      from = dot + 1;
    }
  }

  std::vector<Logger*> all() {
    std::lock_guard lock(mu_);
    // A snapshot; the pointers stay valid after the lock is released because loggers are never
    // deleted.
    std::vector<Logger*> out{root_};
    for (auto& [name, logger] : loggers_) out.push_back(logger);
    return out;
  }

  static void set_defaults(Logger& root) {
    root.set_level(LogLevel::Warning);
    root.clear_handlers();
    // The root's Warning level gates the output, while the stderr handler itself accepts
    // everything from Debug up.
    root.add_handler(std::make_shared<StreamHandler>(stderr, LogLevel::Debug));
  }

 private:
  LoggerRegistry() : root_(new Logger("root", nullptr)) { set_defaults(*root_); }

  std::mutex mu_;
  Logger* const root_;
  std::map<std::string, Logger*, std::less<>> loggers_;
};



namespace {

// Where the UTF-8 sequence at `i` ends, or `i` when it is not well formed.
std::size_t utf8_end(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // Lead bytes below 0xC2 (continuation bytes and overlong two-byte starts) and above 0xF4 start
  // no sequence; the others give its length, which is_valid_utf8 then checks.
  const std::size_t n = c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
  if (n == 0 || i + n > text.size() || !is_valid_utf8(text.substr(i, n))) return i;
  return i + n;
}

}  // namespace

void append_log_text(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Printable ASCII passes unchanged; control bytes are escaped so that each message stays on
    // one log line.
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c == '\n') {
      out += "\\n";
      ++i;
    } else if (c == '\r') {
      out += "\\r";
      ++i;
    } else if (c == '\t') {
      out += "\\t";
      ++i;
    } else if (c < 0x80) {
      out += fmt::format("\\x{:02x}", c);
      ++i;
    } else if (std::size_t end = utf8_end(text, i); end == i) {
      out += fmt::format("\\x{:02x}", c);  // not UTF-8
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));  // C1 control
      i = end;
    } else {
      out.append(text.substr(i, end - i));
      i = end;
    }
  }
}

std::optional<LogLevel> parse_log_level(std::string_view name) {
  for (LogLevel level :
       {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Critical})
    if (level_name(level) == name) return level;
  return std::nullopt;
}

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warning:
      return "WARNING";
    case LogLevel::Error:
      return "ERROR";
    case LogLevel::Critical:
      return "CRITICAL";
  }
  return "UNKNOWN";
}

std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level,
                            std::string_view logger_name, std::string_view message) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  auto secs = ms / 1000;
  auto millis = ms % 1000;
  // C++ % truncates toward zero, so -1 ms gives millis -1; this turns it into second -1 and millis
  // 999.
  if (millis < 0) {  // instants before 1970
    millis += 1000;
    secs -= 1;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  // localtime_r fills the caller's tm, so concurrent loggers do not share a static buffer.
  localtime_r(&t, &tm);
  std::string line = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02},{:03} {} {} ",
                                 tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                 tm.tm_min, tm.tm_sec, millis, level_name(level), logger_name);
  append_log_text(line, message);
  line.push_back('\n');
  return line;
}

// ---- handlers

void Handler::handle(LogLevel level, std::string_view line) {
  // The level is checked before the lock, so a rejected line takes no lock; emit always runs under
  // mu_.
  if (!accepts(level)) return;
  std::lock_guard lock(mu_);
  emit(line);
}

void Handler::close() {
  std::lock_guard lock(mu_);
  close_locked();
}

void StreamHandler::emit(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream_);
  // Flushed after every line so that output is not held in the stdio buffer.
  std::fflush(stream_);
}

RotatingFileHandler::RotatingFileHandler(fs::path path, std::uint64_t max_bytes, int backup_count,
                                         LogLevel level)
    : Handler(level), path_(std::move(path)), max_bytes_(max_bytes), backup_count_(backup_count) {}

RotatingFileHandler::~RotatingFileHandler() { close_locked(); }

bool RotatingFileHandler::open_locked() {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  return fd_ >= 0;
}

void RotatingFileHandler::close_locked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RotatingFileHandler::rotate_locked() {
  close_locked();
  auto numbered = [&](int i) { return fs::path(path_.string() + "." + std::to_string(i)); };
  std::error_code ec;
  // Errors go to ec and are ignored, so a missing backup or failed rename never stops logging.
  // With backup_count 3, .3 is removed, .2 becomes .3, .1 becomes .2 and the current file becomes
  // .1.
  fs::remove(numbered(backup_count_), ec);
  for (int i = backup_count_ - 1; i >= 1; --i) {
    fs::path from = numbered(i);
    if (fs::exists(from, ec)) fs::rename(from, numbered(i + 1), ec);
  }
  fs::rename(path_, numbered(1), ec);
}

void RotatingFileHandler::emit(std::string_view line) {
  // If the file cannot be opened the line is dropped, and the next emit tries to open it again.
  if (fd_ < 0 && !open_locked()) return;
  // Rotation needs both a positive limit and at least one backup; otherwise the file only grows.
  if (max_bytes_ > 0 && backup_count_ > 0) {
    struct stat st {};
    // An empty file is never rotated: a line longer than the limit is
    // written whole rather than leaving empty backups.
    if (::fstat(fd_, &st) == 0 && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) + line.size() > max_bytes_) {
      rotate_locked();
      if (!open_locked()) return;
    }
  }
  write_all(fd_, line);
}

// ---- loggers

void Logger::reset_level() { level_ = parent_ ? 0 : static_cast<int>(LogLevel::Warning); }

std::optional<LogLevel> Logger::level() const {
  int level = level_.load();
  if (level == 0) return std::nullopt;
  return static_cast<LogLevel>(level);
}

LogLevel Logger::effective_level() const {
  // Walks toward the root; Warning is returned only when no logger on the chain has a level set.
  for (const Logger* l = this; l; l = l->parent_) {
    int level = l->level_.load();
    if (level != 0) return static_cast<LogLevel>(level);
  }
  return LogLevel::Warning;
}

void Logger::add_handler(std::shared_ptr<Handler> handler) {
  if (!handler) return;
  std::lock_guard lock(mu_);
  // Handlers are compared by pointer, so adding the same handler twice changes nothing.
  for (const auto& h : handlers_)
    if (h == handler) return;
  handlers_.push_back(std::move(handler));
}

void Logger::remove_handler(const std::shared_ptr<Handler>& handler) {
  std::lock_guard lock(mu_);
  std::erase(handlers_, handler);
}

void Logger::clear_handlers() {
  std::lock_guard lock(mu_);
  handlers_.clear();
}

std::vector<std::shared_ptr<Handler>> Logger::handlers() const {
  std::lock_guard lock(mu_);
  return handlers_;
}

void Logger::log(LogLevel level, std::string_view message) {
  if (!is_enabled_for(level)) return;
  auto now = std::chrono::system_clock::now();
  std::string line;
  for (const Logger* l = this; l; l = l->parent_) {
    // handlers() returns a copy, so no logger lock is held while writing, and a handler removed
    // meanwhile still gets this line.
    for (const auto& handler : l->handlers()) {
      if (!handler->accepts(level)) continue;
      // The line is formatted at the first accepting handler, so nothing is formatted when no
      // handler takes the level.
      if (line.empty()) line = format_log_line(now, level, name_, message);
      handler->handle(level, line);
    }
    // A logger with propagate off ends the walk after its own handlers.
    if (!l->propagate_) break;
  }
}

Logger& get_logger(std::string_view name) { return LoggerRegistry::instance().get(name); }

Logger& root_logger() { return LoggerRegistry::instance().root(); }

void close_all_log_handlers() {
  // A handler attached to several loggers is closed only once.
  std::vector<std::shared_ptr<Handler>> seen;
  for (Logger* logger : LoggerRegistry::instance().all())
    for (auto& handler : logger->handlers())
      if (std::find(seen.begin(), seen.end(), handler) == seen.end()) seen.push_back(handler);
  for (auto& handler : seen) handler->close();
}

void reset_logging() {
  auto& registry = LoggerRegistry::instance();
  for (Logger* logger : registry.all()) {
    logger->reset_level();
    logger->clear_handlers();
    logger->set_propagate(true);
  }
  // reset_level has already set the root to Warning; this gives it back its stderr handler.
  LoggerRegistry::set_defaults(registry.root());
}

}  // namespace tarvelo::support
