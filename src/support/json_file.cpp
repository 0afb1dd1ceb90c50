// JSON settings files and atomic replacement of files.
#include "support/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace tarvelo::support {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Reads files whole through POSIX descriptors and writes them by creating a temporary file,
// writing it, syncing it, renaming it over the target and syncing the folder. The JSON readers and
// writers sit on top of these two paths. write_file_atomic builds a unique temporary name and
// writes through write_all. Each failing system call becomes a filesystem_error via fail, after
// any temporary file it created is removed. Readers turn every failure into an empty optional, and
// read_json_object also turns a non-object into an empty object. The only shared state is the name
// counter and a per-thread random generator.
[[noreturn]] void fail(const char* what, const fs::path& path, int err) {
  throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

// A name beside `path` that no other writer picks: pid, a counter and
// random bits, with O_EXCL as the final guard.
fs::path temporary_name(const fs::path& path) {
  // Shared by all threads; the atomic increment gives each caller in the process a distinct value
  // even when their random bits collide.
  static std::atomic<unsigned> counter{0};
  // Seeded once per thread, so calling rng() needs no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return path.parent_path() / fmt::format(".{}.{}.{}.{:x}.tmp", path.filename().string(),
                                          static_cast<long>(::getpid()), counter++, rng());
}


// Makes the rename itself durable; a failure here loses nothing already written.
void sync_folder(const fs::path& folder) {
  // An empty parent (a bare file name) means the current folder; errors from open or fsync are
  // ignored.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::optional<std::string> read_file_bytes(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[1 << 14];
  while (true) {
    // Reads in 16 KiB pieces until read returns 0 at end of file; EINTR repeats the same read.
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<ordered_json> read_json_value(const fs::path& path) {
  std::optional<std::string> text = read_file_bytes(path);
  if (!text) return std::nullopt;
  std::string_view s = *text;
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  // With allow_exceptions false, a parse error yields a discarded value instead of throwing.
  ordered_json value = ordered_json::parse(s, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

ordered_json read_json_object(const fs::path& path) {
  std::optional<ordered_json> value = read_json_value(path);
  if (!value || !value->is_object()) return ordered_json::object();
  return std::move(*value);
}

std::string dump_json(const ordered_json& value) {
  return value.dump(2, ' ', /*ensure_ascii=*/false);
}

void write_json_file(const fs::path& path, const ordered_json& value, bool trailing_newline) {
  std::string text = dump_json(value);
  if (trailing_newline) text.push_back('\n');
  write_file_atomic(path, text);
}

void write_file_atomic(const fs::path& path, std::string_view bytes, fs::perms perms) {
  // Only the permission bits of perms reach open and fchmod; the default is 0644.
  const auto mode = static_cast<mode_t>(perms & fs::perms::mask);
  fs::path tmp = temporary_name(path);
  // O_EXCL fails rather than open an existing file, so a name collision becomes an error instead
  // of a shared file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) fail("cannot create temporary file", tmp, errno);
  // The umask can only have narrowed the mode; set it exactly.
  if (::fchmod(fd, mode) != 0 || !write_all(fd, bytes) || ::fsync(fd) != 0) {
    // errno is saved first because close and unlink may overwrite it.
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    fail("cannot write temporary file", tmp, err);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    fail("cannot write temporary file", tmp, err);
  }
  // rename replaces the target in one step only within one file system, which is why the temporary
  // file lives beside path.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    fail("cannot replace file", path, err);
  }
  sync_folder(path.parent_path());
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A short write drops only the bytes written, and the loop continues with the rest.
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace tarvelo::support
