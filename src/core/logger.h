// The application's log set-up: the four log files in the logs folder, the
// console, and the named application loggers.
//
// configure_logging() replaces the handlers of the loggers it knows; call it once
// per process start (tests may call it again). The loggers are thread-safe.
#pragma once

#include <filesystem>
#include <string>

#include "support/logging.h"

namespace tarvelo::core {

struct LoggingConfig {
  std::filesystem::path logs_dir;
  long long max_bytes = 5242880;
  long long backup_count = 5;
  std::string level = "WARNING";        // console and web.log
  std::string audit_level = "INFO";     // backup.log and xml_validation.log
  std::string error_level = "WARNING";  // errors.log
};

// Wires the handlers and levels. An unknown level name is a ConfigurationError.
void configure_logging(const LoggingConfig& config);

// The files of the file handlers, in the logs folder.
inline constexpr const char* LOG_FILE_NAMES[] = {"web.log", "errors.log", "backup.log",
                                                 "xml_validation.log"};

support::Logger& application_logger();     // tarvelo.application
support::Logger& backup_logger();          // tarvelo.backup
support::Logger& xml_validation_logger();  // tarvelo.xml
support::Logger& error_logger();           // tarvelo.error

// Writes to tarvelo.application; the text is formatted only when it is written.
template <class... A>
void log_info(fmt::format_string<A...> format, A&&... args) {
  auto& logger = application_logger();
  if (logger.is_enabled_for(support::LogLevel::Info))
    logger.log(support::LogLevel::Info, fmt::format(format, std::forward<A>(args)...));
}
template <class... A>
void log_warning(fmt::format_string<A...> format, A&&... args) {
  auto& logger = application_logger();
  if (logger.is_enabled_for(support::LogLevel::Warning))
    logger.log(support::LogLevel::Warning, fmt::format(format, std::forward<A>(args)...));
}
template <class... A>
void log_error(fmt::format_string<A...> format, A&&... args) {
  auto& logger = application_logger();
  if (logger.is_enabled_for(support::LogLevel::Error))
    logger.log(support::LogLevel::Error, fmt::format(format, std::forward<A>(args)...));
}

}  // namespace tarvelo::core
