// Verifying a finished backup archive.
#include "core/backup/backup_verify.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "core/backup/backup_service.h"
#include "core/backup/zip_archive.h"
#include "core/backup/zip_security.h"
#include "core/logger.h"
#include "support/crypto.h"
#include "support/text.h"

namespace tarvelo::core {
namespace {

constexpr const char* kManifestName = "backup_manifest.json";
constexpr const char* kDatabaseName = "data/db.sqlite3";
// Far above any manifest this system writes, low enough to stay in memory.
constexpr std::size_t kManifestLimit = 256u << 20;

// Below this many members one reader tests them all.
constexpr std::size_t kMembersPerWorker = 64;

// `index` is the member's position in the archive, used to report the earliest failure.
struct CrcFailure {
  std::uint64_t index;
  std::string name;
  std::string detail;
};

// `hardware_concurrency` may return 0; the clamp keeps the count between 1 and 4.
std::size_t worker_count() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

// The two members whose content the verification keeps.
bool is_kept(const backups::ValidatedZipEntry& entry) {
  return !entry.is_dir && (entry.info.name == kManifestName || entry.info.name == kDatabaseName);
}

// Only the log gets the detail; the user sees the generic message.
[[noreturn]] void refuse(const std::string& message, const std::string& detail = {}) {
  if (!detail.empty())
    backup_logger().log(support::LogLevel::Error, "Backup ZIP verification: " + detail);
  throw ManualBackupError(message);
}

}  // namespace

std::string zip_entry_checksum(const backups::ZipReader& archive, std::uint64_t index) {
  support::Sha256Stream sha;
  // Each piece goes straight into the hash, so the member is never held whole in memory.
  archive.read(index, [&](std::string_view piece) { sha.update(piece); });
  return sha.hex_digest();
}

void verify_backup_zip(const std::filesystem::path& path, const nlohmann::json& expected_manifest,
                       std::uint64_t max_uncompressed_bytes) {
  // Optional so the reader can be built inside the try block and still be used after it.
  std::optional<backups::ZipReader> archive;
  std::vector<backups::ValidatedZipEntry> entries;
  try {
    archive.emplace(backups::ZipReader::open(path));
    entries = backups::validate_backup_zip(archive->handle(), max_uncompressed_bytes);
  } catch (const backups::ZipError& e) {
    refuse("Backup ZIP verification failed.", e.what());
  } catch (const backups::BackupZipSecurityError& e) {
    refuse("Backup ZIP verification failed.", e.what());
  }
  if (entries.empty()) refuse("Backup ZIP is empty.");

  // The CRC test of every member, spread over a few readers of their own;
  // the manifest and the snapshot are read here and kept.
  std::vector<CrcFailure> failures;
  std::mutex failures_mu;
  auto record = [&](const backups::ValidatedZipEntry& entry, const std::string& detail) {
    std::lock_guard lock(failures_mu);
    failures.push_back({entry.info.index, entry.info.name, detail});
  };
  // Under 64 members no thread is started and the loop below reads every member. For example, 63
  // members gives 0 workers, while 64 gives up to 4.
  const std::size_t workers = entries.size() < kMembersPerWorker ? 0 : worker_count();
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      std::optional<backups::ZipReader> own;
      // Members are split by stride: with 4 workers, worker 1 takes entries 1, 5, 9 and so on.
      for (std::size_t i = w; i < entries.size(); i += workers) {
        const backups::ValidatedZipEntry& entry = entries[i];
        // The manifest and snapshot are left to the main loop, which reads them anyway, so each
        // member is read once.
        if (entry.is_dir || is_kept(entry)) continue;
        try {
          // Each worker opens its own reader, without the consistency check, only when it first
          // has a member to read.
          if (!own) own.emplace(backups::ZipReader::open(path, /*check_consistency=*/false));
          // Reading a member to its end is what runs its CRC test; the content is discarded.
          own->read(entry.info.index, [](std::string_view) {});
        } catch (const std::exception& e) {
          record(entry, e.what());
          // A worker stops at its first failure; the other workers go on.
          return;
        }
      }
    });

  std::optional<std::uint64_t> manifest_index, database_index;
  std::string manifest_text, database_checksum;
  for (const backups::ValidatedZipEntry& entry : entries) {
    // With workers the main loop reads only the two kept members; without workers it reads every
    // member.
    if (entry.is_dir || (workers > 0 && !is_kept(entry))) continue;
    const bool is_manifest = entry.info.name == kManifestName;
    const bool is_database = entry.info.name == kDatabaseName;
    support::Sha256Stream sha;
    try {
      archive->read(entry.info.index, [&](std::string_view piece) {
        if (is_database) sha.update(piece);
        if (is_manifest) {
          // The size is checked before appending, so a manifest over 256 MiB fails as a `ZipError`
          // and is recorded like a CRC failure.
          if (manifest_text.size() + piece.size() > kManifestLimit)
            throw backups::ZipError("manifest too large");
          manifest_text.append(piece);
        }
      });
    } catch (const backups::ZipError& e) {
      record(entry, e.what());
      // Reading alone, the loop stops at the first failure; with workers it goes on to the other
      // kept member.
      if (workers == 0) break;
      continue;
    }
    if (is_manifest) manifest_index = entry.info.index;
    if (is_database) {
      database_index = entry.info.index;
      database_checksum = sha.hex_digest();
    }
  }
  // All threads are joined before `failures` is read, so no worker still writes to it.
  for (std::thread& t : threads) t.join();
  if (!failures.empty()) {
    // Picking the lowest archive index makes the reported member independent of thread timing.
    const CrcFailure& first = *std::min_element(
        failures.begin(), failures.end(),
        [](const CrcFailure& a, const CrcFailure& b) { return a.index < b.index; });
    refuse("Backup ZIP integrity check failed: " + first.name, first.detail);
  }
  // This runs after the CRC failures, so a corrupt manifest is reported as an integrity failure,
  // not as missing.
  if (!manifest_index)
    refuse(std::string("Backup ZIP is missing required entry: ") + kManifestName);
  if (!database_index)
    refuse(std::string("Backup ZIP is missing required entry: ") + kDatabaseName);

  if (!support::is_valid_utf8(manifest_text)) refuse("Backup ZIP verification failed.");
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing.
  nlohmann::json manifest = nlohmann::json::parse(manifest_text, nullptr, false);
  if (manifest.is_discarded()) refuse("Backup ZIP verification failed.", "manifest is not JSON");
  // The whole JSON value must equal the expected one; the checksum is checked separately
  // afterwards.
  if (manifest != expected_manifest)
    refuse("Backup ZIP manifest does not match the generated manifest.");
  auto checksum = manifest.find("checksum");
  if (checksum == manifest.end() || !checksum->is_string() || checksum->get<std::string>().empty())
    refuse("Backup ZIP manifest does not contain a database checksum.");
  // A plain string comparison with the hex digest streamed from the snapshot member.
  if (checksum->get<std::string>() != database_checksum)
    refuse("Backup ZIP database checksum does not match the manifest.");
}

}  // namespace tarvelo::core
