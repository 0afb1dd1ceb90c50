// The path guards.
#include "core/path_guards.h"

#include <cctype>

#include "core/data_home.h"
#include "support/text.h"

namespace tarvelo::core {
namespace fs = std::filesystem;

namespace {

// A letter followed by a colon is a drive, with or without a separator after it; a leading slash
// or backslash is a root or a UNC share.
bool has_windows_drive_or_root(std::string_view text) {
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
    return true;  // C:x.pdf, C:\x
  }
  return !text.empty() && (text[0] == '/' || text[0] == '\\');  // root, UNC share
}

}  // namespace

std::vector<std::string> safe_relative_path(std::string_view value, bool allow_subdirs) {
  std::string text = support::trim(value);
  if (text.empty()) throw UnsafeFilePathError("File path is empty.");
  // Decoding happens once, after the empty check: "%2e%2e" becomes ".." and is refused below,
  // while "%252e" decodes only to "%2e" and stays a plain name.
  text = support::percent_decode(text);
  if (has_windows_drive_or_root(text)) {
    throw UnsafeFilePathError("Absolute file paths are not allowed.");
  }
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (!text.empty() && text[0] == '/') {
    throw UnsafeFilePathError("Absolute file paths are not allowed.");
  }
  std::vector<std::string> segments;
  // Example: "a//./b" gives segments a and b; "./" gives none and is refused as traversal.
  for (std::string& segment : support::split(text, '/')) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") throw UnsafeFilePathError("File path traversal is not allowed.");
    segments.push_back(std::move(segment));
  }
  if (segments.empty()) throw UnsafeFilePathError("File path traversal is not allowed.");
  if (!allow_subdirs && segments.size() > 1) {
    throw UnsafeFilePathError("Only file names are allowed.");
  }
  return segments;
}

fs::path resolve_path(const fs::path& path) {
  fs::path expanded = expand_user(path.string());
  return fs::weakly_canonical(fs::absolute(expanded));
}

// Compares path components pairwise, so whole segments must match: /data/exports2 is not within
// /data/exports, and a path equal to the root is within it.
bool is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

fs::path safe_path_join(const fs::path& base, std::string_view relative, bool allow_subdirs) {
  // The base is resolved before joining, so containment is checked against its real location. The
  // join is resolved again, so a link inside the base that points outside is refused.
  fs::path resolved_base = resolve_path(base);
  fs::path joined = resolved_base;
  for (const std::string& segment : safe_relative_path(relative, allow_subdirs)) {
    joined /= segment;
  }
  fs::path resolved = fs::weakly_canonical(joined);
  if (!is_within(resolved, resolved_base)) {
    throw UnsafeFilePathError("Resolved file path is outside the allowed directory.");
  }
  return resolved;
}

fs::path validate_file_path_within_roots(const fs::path& path, const std::vector<fs::path>& roots,
                                         bool must_exist) {
  // Empty roots are dropped, not treated as the current folder; when every root is empty, every
  // path is refused. A path inside any one root passes.
  fs::path resolved = resolve_path(path);
  std::vector<fs::path> resolved_roots;
  for (const fs::path& root : roots) {
    if (!root.empty()) resolved_roots.push_back(resolve_path(root));
  }
  if (resolved_roots.empty()) throw UnsafeFilePathError("No allowed file roots are configured.");
  bool inside = false;
  for (const fs::path& root : resolved_roots) {
    if (is_within(resolved, root)) inside = true;
  }
  if (!inside) throw UnsafeFilePathError("File path is outside the allowed directories.");
  // Existence is checked only after containment, so a path outside the roots is reported as
  // unsafe, never as missing; a directory counts as not found.
  if (must_exist && !fs::is_regular_file(resolved)) throw FileNotFoundError(resolved);
  return resolved;
}

// Keeps only what follows the last slash or backslash, then turns each run of CR, LF or NUL into
// one hyphen: "a\r\n\0b" becomes "a-b". A name ending in a slash, or blank after trimming, falls
// back to default_name.
std::string safe_download_filename(std::string_view name, std::string_view default_name) {
  std::string text(name.empty() ? default_name : name);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (auto slash = text.rfind('/'); slash != std::string::npos) text = text.substr(slash + 1);
  std::string cleaned;
  bool in_run = false;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') {
      if (!in_run) cleaned += '-';
      in_run = true;
    } else {
      cleaned += c;
      in_run = false;
    }
  }
  cleaned = support::trim(cleaned);
  return cleaned.empty() ? std::string(default_name) : cleaned;
}

}  // namespace tarvelo::core
