// The names of the document writers' temporary files.
#include "core/temporary_files.h"

#include <unistd.h>

#include <regex>

#include "support/crypto.h"

namespace tarvelo::core {
namespace {

// Pieces of the names, as the writers print them: a process id and a
// counter in decimal without leading zeros, random parts in lower-case hex.
#define SAFE_NAME "[A-Za-z0-9._-]+"
// A process id of 1 to 10 decimal digits, the first not zero. It is captured, so with_pid can read
// it as group 1.
#define PID "([1-9][0-9]{0,9})"
// Zero alone, or up to 10 digits with no leading zero. It is not captured.
#define COUNTER "(?:0|[1-9][0-9]{0,9})"

const std::regex& pdf_write() {
  static const std::regex re("^" SAFE_NAME "\\.pdf\\.tmp-" PID "-" COUNTER "$");
  return re;
}
const std::regex& atomic_write() {
  // The final hex part is "0" or 1 to 16 lower-case hex digits with no leading zero.
  static const std::regex re("^\\." SAFE_NAME "\\." PID "\\." COUNTER
                             "\\.(?:0|[1-9a-f][0-9a-f]{0,15})\\.tmp$");
  return re;
}
const std::regex& copy_part() {
  static const std::regex re("^\\." SAFE_NAME "\\.(?:pdf|xml)\\." PID "\\.[0-9a-f]{16}\\.part$");
  return re;
}
const std::regex& unnamed_copy_part() {
  static const std::regex re("^\\." SAFE_NAME "\\.(?:pdf|xml)\\.[0-9a-f]{16}\\.part$");
  return re;
}
const std::regex& placing_marker() {
  // Group 1 is the placed file's name with its extension and group 2 the process id. That order is
  // why this pattern is matched directly in match_temporary_file instead of through with_pid.
  static const std::regex re("^\\.(" SAFE_NAME "\\.(?:pdf|xml))\\." PID "\\.placing$");
  return re;
}
const std::regex& write_test() {
  static const std::regex re("^\\.tarvelo-write-test-" PID "-[0-9a-f]{16}$");
  return re;
}
const std::regex& unnamed_write_test() {
  static const std::regex re("^\\.tarvelo-write-test-[0-9a-f]{16}$");
  return re;
}

#undef SAFE_NAME
#undef PID
#undef COUNTER

// Takes the process id from group 1, so it is only called with patterns whose first capture is
// PID.
std::optional<TemporaryFileName> with_pid(const std::string& name, const std::regex& pattern) {
  std::smatch match;
  if (!std::regex_match(name, match, pattern)) return std::nullopt;
  return TemporaryFileName{std::stol(match[1].str()), {}};
}

std::string random_part() { return support::hex_encode(support::random_bytes(8)); }

}  // namespace

// The PDF pattern is tried in both folders. Exports then accept only the marker and atomic writes.
// Documents accept atomic writes, copy parts and write tests, and last the names without a process
// id.
std::optional<TemporaryFileName> match_temporary_file(std::string_view file_name,
                                                      TemporaryFolder folder) {
  const std::string name(file_name);
  if (auto pdf = with_pid(name, pdf_write())) return pdf;
  if (folder == TemporaryFolder::exports) {
    std::smatch match;
    if (std::regex_match(name, match, placing_marker()))
      return TemporaryFileName{std::stol(match[2].str()), match[1].str()};
    return with_pid(name, atomic_write());
  }
  if (auto copy = with_pid(name, atomic_write())) return copy;
  if (auto part = with_pid(name, copy_part())) return part;
  if (auto probe = with_pid(name, write_test())) return probe;
  if (std::regex_match(name, unnamed_copy_part()) || std::regex_match(name, unnamed_write_test()))
    return TemporaryFileName{};
  return std::nullopt;
}

std::string placing_marker_name(std::string_view target_name) {
  // Uses this process's id. The result matches placing_marker only when target_name is a safe name
  // ending in .pdf or .xml.
  return "." + std::string(target_name) + "." + std::to_string(::getpid()) + ".placing";
}

namespace {
constexpr std::string_view kMarkerLine = "tarvelo placing marker 1\n";
}  // namespace

std::string placing_marker_content(std::string_view bytes) {
  // The result is the fixed first line, then 64 lower-case hex digits and a line feed.
  return std::string(kMarkerLine) + support::sha256_hex(bytes) + "\n";
}

std::optional<std::string> placed_file_digest(std::string_view marker_content) {
  if (!marker_content.starts_with(kMarkerLine)) return std::nullopt;
  std::string_view digest = marker_content.substr(kMarkerLine.size());
  // 65 is the 64 hex digits of a SHA-256 plus the closing line feed. Any extra text or a missing
  // line feed fails, and upper-case hex is refused by the loop below.
  if (digest.size() != 65 || digest.back() != '\n') return std::nullopt;
  digest.remove_suffix(1);
  for (char c : digest)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return std::string(digest);
}

std::string write_test_file_name() {
  // 8 random bytes give the 16 hex characters that write_test expects.
  return ".tarvelo-write-test-" + std::to_string(::getpid()) + "-" + random_part();
}

}  // namespace tarvelo::core
