// The verification of finished archives: each refusal in its order.
#include "core/backup/backup_verify.h"

#include <gtest/gtest.h>

#include <optional>

#include "backup_test_home.h"
#include "core/backup/backup_manifest.h"
#include "core/backup/backup_service.h"
#include "core/backup/backup_snapshot.h"
#include "core/backup/backup_writer.h"
#include "core/backup/zip_archive.h"
#include "raw_zip.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;

// Each test starts from a data home holding one 5000-byte PDF under the profile's exports, a
// SQLite snapshot of its database, the collected exports and a manual manifest built from both.
// Tests then write `zip_` themselves, so each can pair an archive with a manifest of its own
// choosing.
class BackupVerifyTest : public testing::BackupTestHome {
 protected:
  void SetUp() override {
    BackupTestHome::SetUp();
    profile_file("exports/2025-03-14/REK-1.pdf", std::string(5000, 'p'));
    folder_.emplace();  // in the data home, so once the settings are loaded
    snapshot_ = create_sqlite_snapshot(folder_->database_path());
    exports_ = collect_backup_exports();
    // The manifest gets its checksum from `snapshot_` and its document counts from `exports_`, so
    // an archive written from these same three values verifies as it is.
    manifest_ = build_backup_manifest(snapshot_, "manual", &exports_);
    zip_ = root_ / "backup.zip";
  }
  // The message of the verification of `zip_` against `expected`, or "".
  std::string verify(const nlohmann::json& expected) {
    // Success maps to "" so tests compare messages with one EXPECT_EQ. Only ManualBackupError is
    // caught; any other exception escapes and fails the test.
    try {
      verify_backup_zip(zip_, expected);
      return "";
    } catch (const ManualBackupError& e) {
      return e.what();
    }
  }
  // Changes one byte of the compressed data of member `name`.
  void corrupt(const std::string& name) {
    // Walks the local headers by their signature. A local header has 30 fixed bytes, then the
    // name, then the extra field. The name length sits at offset 26 and the extra length at 28.
    // For "exports/2025-03-14/REK-1.pdf" (28 bytes) with no extra field, the flipped byte is at
    // header + 30 + 28 + 0 + 2, the third byte of its data. XOR with 0x55 always changes the byte.
    std::string bytes = testing::read_file(zip_);
    auto u16 = [&](std::size_t at) {
      return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    };
    std::size_t header = 0;
    // Stops at the first header whose name starts with `name`. A mismatch moves the search on by
    // one byte, so the same header is not found again.
    while ((header = bytes.find("PK\x03\x04", header)) != std::string::npos &&
           bytes.compare(header + 30, name.size(), name) != 0)
      ++header;
    // The ASSERT only leaves `corrupt`, not the calling test. The calling test then verifies an
    // unchanged archive, and its expected message fails it.
    ASSERT_NE(header, std::string::npos) << name;
    bytes[header + 30 + u16(header + 26) + u16(header + 28) + 2] ^= 0x55;
    write(zip_, bytes);
  }
  void write_archive(const nlohmann::json& manifest) {
    // The manifest text is written on its own, beside the snapshot. The archive can therefore
    // carry a manifest that disagrees with the snapshot's real checksum.
    write_backup_archive(zip_, snapshot_, backup_manifest_text(manifest), exports_);
  }

  std::optional<SnapshotFolder> folder_;
  fs::path snapshot_, zip_;
  ExportCollection exports_;
  nlohmann::json manifest_;
};

TEST_F(BackupVerifyTest, AWrittenArchivePasses) {
  write_archive(manifest_);
  EXPECT_EQ(verify(manifest_), "");
  backups::ZipReader reader = backups::ZipReader::open(zip_);
  // The archived database's checksum must equal the manifest's own, not merely pass verification.
  EXPECT_EQ(zip_entry_checksum(reader, reader.find("data/db.sqlite3")), manifest_["checksum"]);
}

// `declared_bytes` must equal the sum of the uncompressed sizes the entry check reports. That sum
// exceeds the PDF plus the snapshot because the manifest is also a member. The limit is inclusive:
// exactly the declared total passes, and one byte less is refused with the generic message.
TEST_F(BackupVerifyTest, TheSizeGuardHoldsAnArchiveToWhatItsWriterPutIn) {
  const BackupArchiveWrite written =
      write_backup_archive(zip_, snapshot_, backup_manifest_text(manifest_), exports_);
  std::uint64_t archived = 0;
  {
    backups::ZipReader reader = backups::ZipReader::open(zip_);
    for (const backups::ValidatedZipEntry& entry : backups::validate_backup_zip(reader.handle()))
      archived += entry.info.size;
  }
  EXPECT_EQ(written.declared_bytes, archived);
  EXPECT_GT(archived, 5000u + fs::file_size(snapshot_));
  try {
    verify_backup_zip(zip_, manifest_, written.declared_bytes);
  } catch (const ManualBackupError& e) {
    ADD_FAILURE() << e.what();
  }
  try {
    verify_backup_zip(zip_, manifest_, written.declared_bytes - 1);
    ADD_FAILURE() << "no error";
  } catch (const ManualBackupError& e) {
    EXPECT_STREQ(e.what(), "Backup ZIP verification failed.");
  }
}

// The first archive holds the original manifest, checked against a changed one, so the two
// manifests must be equal. The next two archives embed the very manifest they are checked against.
// Manifest equality then holds, and the checksum rules decide: an empty checksum is reported as
// absent before any comparison is made.
TEST_F(BackupVerifyTest, TheManifestMustMatchAndNameTheSnapshot) {
  write_archive(manifest_);
  nlohmann::json other = manifest_;
  other["pdf_file_count"] = 2;
  EXPECT_EQ(verify(other), "Backup ZIP manifest does not match the generated manifest.");

  nlohmann::json wrong = manifest_;
  wrong["checksum"] = std::string(64, '0');
  write_archive(wrong);
  EXPECT_EQ(verify(wrong), "Backup ZIP database checksum does not match the manifest.");

  nlohmann::json none = manifest_;
  none["checksum"] = "";
  write_archive(none);
  EXPECT_EQ(verify(none), "Backup ZIP manifest does not contain a database checksum.");
}

// An empty archive gets its own message. An unreadable file and a member refused by the entry
// rules both get the generic failure.
TEST_F(BackupVerifyTest, BrokenArchivesAreRefused) {
  testing::write_raw_zip(zip_, {});
  EXPECT_EQ(verify(manifest_), "Backup ZIP is empty.");

  write(zip_, "not a zip");
  EXPECT_EQ(verify(manifest_), "Backup ZIP verification failed.");

  testing::write_raw_zip(zip_, {{"scripts/x.sh", 0}});
  EXPECT_EQ(verify(manifest_), "Backup ZIP verification failed.");

  {
    backups::ZipWriter writer = backups::ZipWriter::create(zip_);
    writer.add_bytes("backup_manifest.json", backup_manifest_text(manifest_), 0);
    // The entry rules accept this name, but the database is looked up by its exact lower-case
    // name.
    writer.add_bytes("DATA/DB.SQLITE3", "x", 0);  // allowed, but not the exact name
    writer.close();
  }
  EXPECT_EQ(verify(manifest_), "Backup ZIP is missing required entry: data/db.sqlite3");

  // One byte of the PDF's compressed data changed.
  write_archive(manifest_);
  corrupt("exports/2025-03-14/REK-1.pdf");
  std::string message = verify(manifest_);
  EXPECT_EQ(message, "Backup ZIP integrity check failed: exports/2025-03-14/REK-1.pdf");
}

// One hundred extra 3000-byte PDFs make a large archive. D-190 is damaged first, yet the message
// names D-150. The reported member is therefore chosen by the verifier, not by the order of the
// damage.
TEST_F(BackupVerifyTest, TheFirstDamagedMemberOfALargeArchiveIsNamed) {
  for (int i = 0; i < 100; ++i)
    profile_file("exports/2025-03-15/D-" + std::to_string(100 + i) + ".pdf",
                 std::string(3000, 'd'));
  // The exports and the manifest are rebuilt, since those from SetUp count only the single PDF.
  exports_ = collect_backup_exports();
  manifest_ = build_backup_manifest(snapshot_, "manual", &exports_);
  write_archive(manifest_);
  EXPECT_EQ(verify(manifest_), "");
  corrupt("exports/2025-03-15/D-190.pdf");
  corrupt("exports/2025-03-15/D-150.pdf");
  EXPECT_EQ(verify(manifest_), "Backup ZIP integrity check failed: exports/2025-03-15/D-150.pdf");
}

}  // namespace
}  // namespace tarvelo::core
