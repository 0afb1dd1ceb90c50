// The entry rules of a backup ZIP: how a member name is normalised, which
// names and types the archive may hold, and the check of a whole archive.
//
// Every name the writer adds, and every member of an archive read back, passes
// these rules. Names are compared case-insensitively wherever the rules say a
// name is "the same" (BackupEntryNameSet), so an archive can never hold two
// members that differ only in case.
//
// All functions are pure (validate_backup_zip only reads the open archive) and
// thread-safe. Refusals are BackupZipSecurityError with a fixed English message.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct zip;

namespace tarvelo::backups {

inline constexpr std::size_t MAX_BACKUP_ZIP_ENTRIES = 200000;
inline constexpr std::uint64_t MAX_BACKUP_ZIP_UNCOMPRESSED_BYTES = 2147483648ULL;

inline constexpr std::array<std::string_view, 2> ALLOWED_TOP_LEVEL_FILES = {"backup_manifest.json",
                                                                            "profile.json"};
inline constexpr std::array<std::string_view, 1> ALLOWED_DATA_FILES = {"data/db.sqlite3"};
inline constexpr std::array<std::string_view, 2> ALLOWED_CONFIG_FILES = {
    "config/export_settings.json", "config/profile_settings.json"};
inline constexpr std::array<std::string_view, 3> ALLOWED_EXPORT_SUFFIXES = {".pdf", ".xml",
                                                                            ".json"};
inline constexpr std::array<std::string_view, 4> ALLOWED_MEDIA_SUFFIXES = {".jpg", ".jpeg", ".png",
                                                                           ".webp"};

inline constexpr std::array<std::string_view, 2> DANGEROUS_FILENAMES = {".env", "secret.key"};
inline constexpr std::array<std::string_view, 5> DANGEROUS_PATH_SEGMENTS = {"dist", "docs", "build",
                                                                            "installer", ".git"};
// Scripts, executables and this application's own source and module files.
inline constexpr std::array<std::string_view, 19> DANGEROUS_SUFFIXES = {
    ".js",  ".cpp", ".sh",  ".bat", ".cmd", ".com", ".dll", ".exe",  ".hta", ".jar",
    ".lnk", ".msi", ".ps1", ".so",  ".scr", ".vbe", ".vbs", ".psd1", ".psm1"};

class BackupZipSecurityError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The name with "\" as "/", no trailing "/", after every percent-decoded
// variant (up to three decodings) passed the single-name check.
std::string normalize_backup_zip_entry_name(std::string_view entry_name);

// The normalised name when it also passes the deny-lists and the allow-list.
std::string validate_backup_zip_entry_name(std::string_view entry_name, bool is_dir = false);

// The same test as validate_backup_zip_entry_name, as true or false.
bool backup_zip_entry_is_allowed(std::string_view entry_name, bool is_dir = false);

// True when `name` passes the normalisation and comes out unchanged: the
// name a file on the disk can be archived under as it is.
bool is_canonical_backup_zip_entry_name(std::string_view name);

// The key under which a normalised name is compared with others.
std::string backup_entry_name_key(std::string_view normalized_name);

// Normalised names compared case-insensitively (full case folding).
class BackupEntryNameSet {
 public:
  // True when no name equal to `normalized_name` but for case was there.
  bool insert(std::string_view normalized_name);
  bool contains(std::string_view normalized_name) const;
  std::size_t size() const { return keys_.size(); }

 private:
  std::unordered_set<std::string> keys_;
};

// The directory record of one member as the archive holds it.
struct ZipMemberInfo {
  std::uint64_t index = 0;
  std::string name;  // as stored (UTF-8)
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint32_t crc = 0;
  std::time_t mtime = 0;
  std::uint8_t opsys = 0;
  std::uint32_t external_attributes = 0;
};

struct ValidatedZipEntry {
  ZipMemberInfo info;
  std::string normalized_name;
  bool is_dir = false;
};

// The members of an open archive in member order, after the count, type,
// name, duplicate and declared-size checks. `archive` is only read. The
// declared uncompressed sizes may add up to `max_uncompressed_bytes`: an
// archive of unknown origin is held to the fixed limit, one this system has
// just written to what its writer put in (which may be far more).
std::vector<ValidatedZipEntry> validate_backup_zip(
    zip* archive, std::uint64_t max_uncompressed_bytes = MAX_BACKUP_ZIP_UNCOMPRESSED_BYTES);

}  // namespace tarvelo::backups
