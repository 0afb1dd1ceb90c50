// Wiring of the log files, the console and the application loggers.
#include "core/logger.h"

#include <memory>

#include "core/env.h"

namespace tarvelo::core {

using support::LogLevel;

// Looks the name up with support::parse_log_level; an unknown name throws ConfigurationError that
// names the setting passed as `variable`, so a bad audit level is reported as LOG_AUDIT_LEVEL and
// not as LOG_LEVEL.
static LogLevel level_from(const std::string& name, const char* variable) {
  auto level = support::parse_log_level(name);
  if (!level) {
    throw ConfigurationError(std::string(variable) +
                             " must be one of DEBUG, INFO, WARNING, ERROR, CRITICAL.");
  }
  return *level;
}

support::Logger& application_logger() { return support::get_logger("tarvelo.application"); }
support::Logger& backup_logger() { return support::get_logger("tarvelo.backup"); }
support::Logger& xml_validation_logger() { return support::get_logger("tarvelo.xml"); }
support::Logger& error_logger() { return support::get_logger("tarvelo.error"); }

void configure_logging(const LoggingConfig& config) {
  const LogLevel level = level_from(config.level, "LOG_LEVEL");
  const LogLevel audit = level_from(config.audit_level, "LOG_AUDIT_LEVEL");
  const LogLevel errors = level_from(config.error_level, "LOG_ERROR_LEVEL");
  // Negative sizes and counts are clamped to zero before the unsigned cast; without the clamp, -1
  // would turn into a huge maximum size.
  const auto max_bytes = static_cast<std::uint64_t>(config.max_bytes < 0 ? 0 : config.max_bytes);
  const int backups = static_cast<int>(config.backup_count < 0 ? 0 : config.backup_count);
  // Each file handler is made once here and shared by pointer among the loggers that list it, so
  // all five loggers write errors.log through the same handler.
  auto file = [&](const char* name, LogLevel file_level) {
    return std::make_shared<support::RotatingFileHandler>(config.logs_dir / name, max_bytes,
                                                          backups, file_level);
  };
  auto general = file("web.log", level);
  auto error_log = file("errors.log", errors);
  auto backup_log = file("backup.log", audit);
  auto xml_log = file("xml_validation.log", audit);
  auto console = std::make_shared<support::StreamHandler>(stderr, level);

  // Old handlers are cleared first, so a second configure_logging call does not write every record
  // twice. With propagate false, a named logger's records do not also reach the root's console and
  // web.log.
  auto wire = [](support::Logger& logger, LogLevel logger_level, bool propagate,
                 std::initializer_list<std::shared_ptr<support::Handler>> handlers) {
    logger.clear_handlers();
    for (const auto& handler : handlers) logger.add_handler(handler);
    logger.set_level(logger_level);
    logger.set_propagate(propagate);
  };
  // Only the root logger writes to the console; application records reach web.log through their
  // own copy of the general handler.
  wire(support::root_logger(), level, true, {console, general, error_log});
  wire(application_logger(), level, false, {general, error_log});
  wire(backup_logger(), audit, false, {backup_log, error_log});
  wire(xml_validation_logger(), audit, false, {xml_log, error_log});
  wire(error_logger(), errors, false, {error_log});
  // Only the level of the "vips" logger is set; its handlers and propagation are left as they are.
  support::get_logger("vips").set_level(LogLevel::Info);
}

}  // namespace tarvelo::core
