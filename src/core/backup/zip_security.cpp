// The entry rules of a backup ZIP and the whole-archive check.
#include "core/backup/zip_security.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>

#include "support/text.h"

namespace tarvelo::backups {
namespace {

using Error = BackupZipSecurityError;

// Each decoding is checked too: "%252e%252e" decodes to "%2e%2e" and then to "..", which the
// second pass rejects as a traversal segment.
constexpr int kMaxPercentDecodings = 3;

// Case folding with a fast path for ASCII, which nearly every name is.
std::string fold(std::string_view text) {
  // The ASCII path lowercases A-Z only; any byte of 0x80 or above sends the whole text to full
  // case folding.
  bool ascii = std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? support::to_lower_ascii(text) : support::casefold(text);
}

// Exact matches only; callers fold or take the extension before they look a value up.
template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// From the last "." to the end, unless that "." starts the segment.
std::string_view extension(std::string_view segment) {
  // Example: "report.pdf" gives ".pdf", while ".bashrc" and "readme" both give an empty view.
  std::size_t dot = segment.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return segment.substr(dot);
}

std::string_view last_segment(std::string_view name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// One spelling of a name: the raw one, or one of its percent-decodings. Only
// the raw name must be UTF-8: a decoding is judged by its bytes.
std::string single_name_check(std::string_view name, bool require_utf8) {
  // These inputs cannot be made into a relative path at all.
  if (name.empty() || name == "." || name == "/" || name == "\\")
    throw Error("Backup ZIP entry name is empty.");
  for (char c : name) {
    auto code = static_cast<unsigned char>(c);
    // The check works on raw bytes, so it also catches control bytes that a percent-decoding
    // produces.
    if (code < 32 || code == 127) throw Error("Backup ZIP entry name contains control characters.");
  }
  if (require_utf8 && !support::is_valid_utf8(name))
    throw Error("Backup ZIP entry name is not valid UTF-8.");
  std::string text(name);
  // Backslashes count as separators, so every later rule sees Windows paths in the same form, and
  // the returned name uses "/".
  std::replace(text.begin(), text.end(), '\\', '/');
  // Runs after the replacement, so "\\server\share" is caught as "//server/share".
  if (text.rfind("//", 0) == 0) throw Error("Backup ZIP entry cannot use a UNC path.");
  // Catches "C:" and "c:x" even without a following separator.
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':')
    throw Error("Backup ZIP entry cannot use a drive-letter path.");
  if (text[0] == '/') throw Error("Backup ZIP entry cannot use an absolute path.");
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) throw Error("Backup ZIP entry name is empty.");
  // An empty segment can only come from doubled slashes inside the name, such as "a//b".
  std::vector<std::string> segments = support::split(text, '/');
  for (const std::string& segment : segments) {
    if (segment.empty() || segment == "." || segment == "..")
      throw Error("Backup ZIP entry cannot contain dot or traversal segments.");
  }
  for (const std::string& segment : segments) {
    // Any colon in any segment is refused, not only one after a drive letter.
    if (segment.find(':') != std::string::npos)
      throw Error("Backup ZIP entry cannot contain Windows stream separators.");
  }
  // For example "media\\img\\" comes back as "media/img".
  return text;
}

// Every folded segment of the path is tested, not only the last one, so a refused folder name deep
// in the path also fails.
void reject_dangerous_name(const std::string& normalized) {
  for (const std::string& raw_segment : support::split(normalized, '/')) {
    std::string segment = fold(raw_segment);
    if (is_one_of(segment, DANGEROUS_FILENAMES))
      throw Error("Backup ZIP entry is not allowed: " + normalized);
    if (is_one_of(segment, DANGEROUS_PATH_SEGMENTS))
      throw Error("Backup ZIP entry path is not allowed: " + normalized);
    if (is_one_of(extension(segment), DANGEROUS_SUFFIXES))
      throw Error("Backup ZIP entry file type is not allowed: " + normalized);
  }
}

// Names are folded first, so "Media/Photo.JPG" is judged as "media/photo.jpg" with extension
// ".jpg"; folders under exports/ and media/ pass whatever their name, while files there need an
// allowed suffix.
bool entry_matches_backup_format(const std::string& normalized, bool is_dir) {
  std::string name = fold(normalized);
  if (is_one_of(name, ALLOWED_TOP_LEVEL_FILES) || is_one_of(name, ALLOWED_DATA_FILES) ||
      is_one_of(name, ALLOWED_CONFIG_FILES))
    return !is_dir;
  if (name == "data" || name == "config" || name == "exports" || name == "media") return is_dir;
  std::string_view ext = extension(last_segment(name));
  if (name.rfind("exports/", 0) == 0) return is_dir || is_one_of(ext, ALLOWED_EXPORT_SUFFIXES);
  if (name.rfind("media/", 0) == 0) return is_dir || is_one_of(ext, ALLOWED_MEDIA_SUFFIXES);
  return false;
}

}  // namespace

// The returned name comes only from the raw spelling; decodings are checked and then thrown away,
// and the loop stops early once a decoding changes nothing.
std::string normalize_backup_zip_entry_name(std::string_view entry_name) {
  std::string result = single_name_check(entry_name, true);
  std::string current(entry_name);
  for (int i = 0; i < kMaxPercentDecodings; ++i) {
    std::string decoded = support::percent_decode(current);
    if (decoded == current) break;
    single_name_check(decoded, false);
    current = std::move(decoded);
  }
  return result;
}

// Runs the syntax checks, then the refused names, then the format, so the first rule broken
// decides the message.
std::string validate_backup_zip_entry_name(std::string_view entry_name, bool is_dir) {
  std::string normalized = normalize_backup_zip_entry_name(entry_name);
  reject_dangerous_name(normalized);
  if (!entry_matches_backup_format(normalized, is_dir))
    throw Error("Backup ZIP entry is outside the allowed backup format: " + normalized);
  return normalized;
}

// Only BackupZipSecurityError becomes false; any other exception still reaches the caller.
bool backup_zip_entry_is_allowed(std::string_view entry_name, bool is_dir) {
  try {
    validate_backup_zip_entry_name(entry_name, is_dir);
    return true;
  } catch (const BackupZipSecurityError&) {
    return false;
  }
}

// A name is canonical only if normalizing leaves it as it is, so "a\\b" or "dir/" fail even though
// they are valid.
bool is_canonical_backup_zip_entry_name(std::string_view name) {
  try {
    return normalize_backup_zip_entry_name(name) == name;
  } catch (const BackupZipSecurityError&) {
    return false;
  }
}

// Folding makes names that differ only in case share one key.
std::string backup_entry_name_key(std::string_view normalized_name) {
  return fold(normalized_name);
}

// False when the key is already present, for example "Data/x" after "data/x".
bool BackupEntryNameSet::insert(std::string_view normalized_name) {
  return keys_.insert(backup_entry_name_key(normalized_name)).second;
}

bool BackupEntryNameSet::contains(std::string_view normalized_name) const {
  return keys_.count(backup_entry_name_key(normalized_name)) != 0;
}

std::vector<ValidatedZipEntry> validate_backup_zip(zip* archive,
                                                   std::uint64_t max_uncompressed_bytes) {
  zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) throw Error("Backup ZIP could not be read.");
  // The count is checked before reserve, so a huge declared count never reaches the allocation.
  if (static_cast<std::uint64_t>(count) > MAX_BACKUP_ZIP_ENTRIES)
    throw Error("Backup ZIP contains too many entries.");
  std::vector<ValidatedZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  BackupEntryNameSet seen;
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      throw Error("Backup ZIP could not be read.");
    ValidatedZipEntry entry;
    ZipMemberInfo& info = entry.info;
    info.index = i;
    info.name = st.name;
    // Fields that libzip marks as not valid are recorded as 0.
    info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    info.compressed_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    info.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    info.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    if (zip_file_get_external_attributes(archive, i, 0, &info.opsys, &info.external_attributes) !=
        0)
      throw Error("Backup ZIP could not be read.");

    // The Unix mode sits in the upper half of the external attributes,
    // whichever system wrote the member.
    std::uint32_t file_type = (info.external_attributes >> 16) & S_IFMT;
    // A file type of 0, which a member without a Unix mode has, is allowed; symlinks and every
    // other type are refused.
    if (file_type != 0 && file_type != S_IFREG && file_type != S_IFDIR)
      throw Error("Backup ZIP entry is not a regular file or directory: " + info.name);
    // Either sign is enough to count as a folder, and the answer also decides which format rules
    // apply.
    entry.is_dir = (!info.name.empty() && info.name.back() == '/') || file_type == S_IFDIR;
    entry.normalized_name = validate_backup_zip_entry_name(info.name, entry.is_dir);
    // Duplicates are detected on folded keys, so two members that differ only in case are refused.
    if (!seen.insert(entry.normalized_name))
      throw Error("Backup ZIP contains a duplicate entry: " + entry.normalized_name);
    // Compared before adding, so no declared size can wrap the total around.
    if (info.size > max_uncompressed_bytes - total)
      throw Error("Backup ZIP uncompressed size is too large.");
    // The running total stays at or below max_uncompressed_bytes because of the comparison just
    // above.
    total += info.size;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace tarvelo::backups
