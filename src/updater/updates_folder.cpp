// The updates folder's plain files.
#include "updater/updates_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include <date/date.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/data_home.h"
#include "core/settings.h"
#include "support/clock.h"
#include "support/json_file.h"

namespace tarvelo::updater {
namespace fs = std::filesystem;

// The staging setting wins when it is non-empty; otherwise the folder is `updates` under the
// runtime base. It is created on every call, so any caller can write straight away, and a failed
// creation throws.
fs::path get_updates_dir() {
  fs::path dir = core::settings().update_staging_dir;
  if (dir.empty()) dir = core::settings().runtime_base_dir / "updates";
  fs::create_directories(dir);
  return dir;
}

// Each call resolves and creates the folder again, so a deleted folder is made again.
fs::path updates_file(std::string_view name) { return get_updates_dir() / fs::path(name); }

fs::path write_json(const fs::path& path, const Json& value) {
  // A bare file name has no parent, so no folder is created for it.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  support::write_json_file(path, value);
  return path;
}

Json read_json(const fs::path& path) {
  std::optional<std::string> bytes = support::read_file_bytes(path);
  if (!bytes) {
    // EIO stands in when errno is zero, so the thrown error never carries a zero code that would
    // read as success.
    throw fs::filesystem_error("cannot read file", path,
                               std::error_code(errno ? errno : EIO, std::generic_category()));
  }
  std::string_view text = *bytes;
  // The UTF-8 byte-order mark is removed before parsing; substr clamps, so text shorter than three
  // bytes is safe to test.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return Json::parse(text);
}

std::optional<Json> read_json_if_exists(const fs::path& path) {
  std::error_code ec;
  // With an error code, a failed existence check does not throw and counts as a missing file.
  if (!fs::exists(path, ec)) return std::nullopt;
  return read_json(path);
}

void append_update_log(std::string_view message) {
  // The function-local mutex serialises appends within this process. The line is built before
  // locking, so the lock covers only the file work.
  static std::mutex log_mutex;
  const fs::path path = updates_file(UPDATE_LOG_FILE);
  const std::string line = utc_now_iso() + " " + std::string(message) + "\n";
  std::lock_guard lock(log_mutex);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw fs::filesystem_error("cannot open update log", path,
                               std::error_code(errno, std::generic_category()));
  }
  bool written = support::write_all(fd, line);
  // errno is saved before close, which may overwrite it, so the thrown error reports the failed
  // write.
  int err = errno;
  ::close(fd);
  if (!written) {
    throw fs::filesystem_error("cannot write update log", path,
                               std::error_code(err, std::generic_category()));
  }
}

// Flooring to microseconds, then seconds, keeps the fraction non-negative even before the epoch.
// Example: 09:30:00.250 gives fraction 250000 and ".250000"; an exact second gets no fraction.
std::string iso_utc(std::chrono::system_clock::time_point when) {
  auto micros = std::chrono::floor<std::chrono::microseconds>(when);
  auto seconds = std::chrono::floor<std::chrono::seconds>(micros);
  long long fraction = (micros - seconds).count();
  std::string text = date::format("%Y-%m-%dT%H:%M:%S", seconds);
  if (fraction != 0) text += fmt::format(".{:06d}", fraction);
  return text + "+00:00";
}

std::string utc_now_iso() { return iso_utc(support::now_utc()); }

std::optional<std::chrono::system_clock::time_point> parse_iso_with_offset(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)
  if (text.size() < 20) return std::nullopt;
  auto digits = [&](std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  if (!digits(0, 4, y) || text[4] != '-' || !digits(5, 2, mo) || text[7] != '-' ||
      !digits(8, 2, d) || (text[10] != 'T' && text[10] != ' ') || !digits(11, 2, h) ||
      text[13] != ':' || !digits(14, 2, mi) || text[16] != ':' || !digits(17, 2, s))
    return std::nullopt;
  std::size_t at = 19;
  long long micros = 0;
  // Digits past the sixth are consumed but dropped, and fewer digits are padded. Example: ".25"
  // reads 25, is multiplied by 10 four times, and gives 250000 microseconds.
  if (at < text.size() && text[at] == '.') {
    ++at;
    int count = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (count < 6) micros = micros * 10 + (text[at] - '0');
      ++count;
      ++at;
    }
    if (count == 0) return std::nullopt;
    for (int i = count; i < 6; ++i) micros *= 10;
  }
  int offset_minutes = 0;
  // "Z" must be the last character, and an offset must be exactly ±HH:MM at the end; any other
  // trailing text rejects the whole string.
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) {
    offset_minutes = 0;
  } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
    int oh, om;
    if (!digits(at + 1, 2, oh) || !digits(at + 4, 2, om)) return std::nullopt;
    // The offset is subtracted to reach UTC. "10:00+02:00" becomes 08:00; "-05:30" gives -330
    // minutes, so 330 minutes are added.
    offset_minutes = (oh * 60 + om) * (text[at] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                           date::day{static_cast<unsigned>(d)}};
  // ymd.ok() rejects dates such as February 30, and s > 59 rejects a leap second of 60.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  auto when = date::sys_days{ymd} + std::chrono::hours{h} + std::chrono::minutes{mi} +
              std::chrono::seconds{s} + std::chrono::microseconds{micros} -
              std::chrono::minutes{offset_minutes};
  // The clock counts nanoseconds in 64 bits (about the years 1678 to 2261); a
  // time outside that is no time this program can hold or compare.
  using Clock = std::chrono::system_clock;
  // The clock's limits are rounded inward to microseconds so the comparison runs in the same unit
  // as `when`.
  const auto earliest = std::chrono::ceil<std::chrono::microseconds>(Clock::time_point::min());
  const auto latest = std::chrono::floor<std::chrono::microseconds>(Clock::time_point::max());
  if (when < earliest || when > latest) return std::nullopt;
  return std::chrono::time_point_cast<Clock::duration>(when);
}

// If making the path absolute fails, the expanded path is kept. weakly_canonical resolves links
// for the part that exists; if it fails, the result is only normalised lexically.
fs::path resolve_path(const fs::path& path) {
  fs::path expanded = core::expand_user(path.string());
  std::error_code ec;
  fs::path absolute = fs::absolute(expanded, ec);
  if (ec) absolute = expanded;
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : resolved;
}

// The paths are compared by component, not as strings, so "/data/updates2" is not inside
// "/data/updates". Empty components, such as the one a trailing slash leaves, are dropped, and
// equal paths count as inside.
bool is_inside(const fs::path& path, const fs::path& folder) {
  auto parts = [](const fs::path& p) {
    std::vector<fs::path> out;
    for (const fs::path& part : resolve_path(p))
      if (!part.empty()) out.push_back(part);
    return out;
  };
  std::vector<fs::path> p = parts(path);
  std::vector<fs::path> f = parts(folder);
  return f.size() <= p.size() && std::equal(f.begin(), f.end(), p.begin());
}

}  // namespace tarvelo::updater
