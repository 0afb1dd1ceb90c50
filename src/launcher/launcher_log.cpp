// Writing the launcher log.
#include "launcher/launcher_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace tarvelo::launcher {
namespace fs = std::filesystem;

fs::path get_launcher_log_path(const core::Environment* env) {
  // The launcher log lives in the "logs" entry of the runtime directories of env.
  return core::get_runtime_directories({}, env).at("logs") / "launcher.log";
}

std::string launcher_log_line(std::string_view message,
                              std::chrono::system_clock::time_point when) {
  // localtime_r is used rather than localtime so that the conversion does not share a static
  // buffer. The stamp is always 19 characters, which fits the 32-byte buffer.
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = stamp;
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

void append_launcher_log(const fs::path& log, std::string_view text) {
  fs::create_directories(log.parent_path());
  // The 0600 mode applies only when the file is created; an existing log keeps its own
  // permissions.
  int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw fs::filesystem_error("Cannot open the launcher log", log,
                               std::error_code(errno, std::generic_category()));
  }
  // O_APPEND keeps one write whole among the children's output.
  ssize_t written = ::write(fd, text.data(), text.size());
  // errno is saved before close, because close could overwrite it. A short write with no errno to
  // report is raised as EIO, so any partial write throws.
  int error = errno;
  ::close(fd);
  if (written != static_cast<ssize_t>(text.size())) {
    throw fs::filesystem_error("Cannot write the launcher log", log,
                               std::error_code(written < 0 ? error : EIO, std::generic_category()));
  }
}

void write_launcher_log(std::string_view message, const core::Environment* env) {
  append_launcher_log(get_launcher_log_path(env),
                      launcher_log_line(message, std::chrono::system_clock::now()));
}

}  // namespace tarvelo::launcher
