// Verifying a finished backup archive.
#include "core/backup_verify.h"

#include <optional>

#include "backups/zip_archive.h"
#include "backups/zip_security.h"
#include "core/backup_service.h"
#include "core/logger.h"
#include "support/crypto.h"
#include "support/text.h"

namespace tarvelo::core {
namespace {

// Compared byte for byte with the member's stored name (`entry.info.name`), not with its
// normalised name, so only a member stored under exactly this spelling counts as the manifest.
constexpr const char* kManifestName = "backup_manifest.json";
constexpr const char* kDatabaseName = "data/db.sqlite3";
// Far above any manifest this system writes, low enough to stay in memory.
constexpr std::size_t kManifestLimit = 256u << 20;

// The caller-facing exception carries only `message`; `detail` is written to the backup log and is
// never part of the thrown text.
[[noreturn]] void refuse(const std::string& message, const std::string& detail = {}) {
  if (!detail.empty())
    backup_logger().log(support::LogLevel::Error, "Backup ZIP verification: " + detail);
  throw ManualBackupError(message);
}

}  // namespace

// Streams the member through SHA-256 piece by piece, so the whole member is never held in memory;
// the result is the hex digest of its uncompressed bytes.
std::string zip_entry_checksum(const backups::ZipReader& archive, std::uint64_t index) {
  support::Sha256Stream sha;
  archive.read(index, [&](std::string_view piece) { sha.update(piece); });
  return sha.hex_digest();
}

void verify_backup_zip(const std::filesystem::path& path, const nlohmann::json& expected_manifest) {
  std::optional<backups::ZipReader> archive;
  std::vector<backups::ValidatedZipEntry> entries;
  try {
    // Opening and the entry rules share one try, so a file that is not a ZIP and an archive the
    // rules refuse both end as the same ManualBackupError; other exception types pass through
    // unchanged.
    archive.emplace(backups::ZipReader::open(path));
    entries = backups::validate_backup_zip(archive->handle());
  } catch (const backups::ZipError& e) {
    refuse("Backup ZIP verification failed.", e.what());
  } catch (const backups::BackupZipSecurityError& e) {
    refuse("Backup ZIP verification failed.", e.what());
  }
  // With `entries` empty, the pass below would only report a missing manifest, so an archive with
  // no members is named as such first.
  if (entries.empty()) refuse("Backup ZIP is empty.");

  // One pass over every member: the CRC test, and the two members kept.
  std::optional<std::uint64_t> manifest_index, database_index;
  std::string manifest_text, database_checksum;
  for (const backups::ValidatedZipEntry& entry : entries) {
    // Folder entries are excluded, so a directory record stored under one of these names is never
    // taken for the required file.
    const bool is_manifest = !entry.is_dir && entry.info.name == kManifestName;
    const bool is_database = !entry.is_dir && entry.info.name == kDatabaseName;
    support::Sha256Stream sha;
    try {
      // Every member is read in full, not only the two kept ones, so a member that cannot be read
      // back fails here with its name; only the manifest and database bytes are kept.
      archive->read(entry.info.index, [&](std::string_view piece) {
        if (is_database) sha.update(piece);
        if (is_manifest) {
          // Checked before appending, so `manifest_text` never grows past 256 MiB; throwing
          // ZipError routes the overflow through the catch below, which names the member.
          if (manifest_text.size() + piece.size() > kManifestLimit)
            throw backups::ZipError("manifest too large");
          manifest_text.append(piece);
        }
      });
    } catch (const backups::ZipError& e) {
      refuse("Backup ZIP integrity check failed: " + entry.info.name, e.what());
    }
    // validate_backup_zip has already refused duplicate names, so each index is set at most once.
    if (is_manifest) manifest_index = entry.info.index;
    if (is_database) {
      database_index = entry.info.index;
      // The digest is taken only after the read finished without an error, so it always covers the
      // whole database member.
      database_checksum = sha.hex_digest();
    }
  }
  if (!manifest_index)
    refuse(std::string("Backup ZIP is missing required entry: ") + kManifestName);
  if (!database_index)
    refuse(std::string("Backup ZIP is missing required entry: ") + kDatabaseName);

  // Parsing with exceptions off turns malformed JSON into a discarded value instead of an
  // exception escaping past `refuse`.
  if (!support::is_valid_utf8(manifest_text)) refuse("Backup ZIP verification failed.");
  nlohmann::json manifest = nlohmann::json::parse(manifest_text, nullptr, false);
  if (manifest.is_discarded()) refuse("Backup ZIP verification failed.", "manifest is not JSON");
  // The whole parsed document must equal what the caller generated, so any added, dropped or
  // changed key refuses the archive.
  if (manifest != expected_manifest)
    refuse("Backup ZIP manifest does not match the generated manifest.");
  // Checked after the equality test, so an expected manifest without a non-empty string checksum
  // still fails here.
  auto checksum = manifest.find("checksum");
  if (checksum == manifest.end() || !checksum->is_string() || checksum->get<std::string>().empty())
    refuse("Backup ZIP manifest does not contain a database checksum.");
  // A plain string comparison with `hex_digest()`, so the manifest must hold the digest in the
  // same hex spelling.
  if (checksum->get<std::string>() != database_checksum)
    refuse("Backup ZIP database checksum does not match the manifest.");
}

}  // namespace tarvelo::core
