// The entry rules of backup ZIPs and the whole-archive check.
#include "core/backup/zip_security.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <optional>
#include <string>

#include "raw_zip.h"
#include "test_dirs.h"

namespace tarvelo::backups {
namespace {

// One row of the name table. `expected` holds the normalised name when `refused` is false, and
// otherwise the exact refusal message.
struct NameCase {
  std::string name;
  bool is_dir;
  std::string expected;  // the normalised name, or the message of the refusal
  bool refused;
};

// The message of a name outside the allowed format; the refused name is appended to it.
const std::string kOutside = "Backup ZIP entry is outside the allowed backup format: ";
const std::string kDots = "Backup ZIP entry cannot contain dot or traversal segments.";
const std::string kControl = "Backup ZIP entry name contains control characters.";
const std::string kEmpty = "Backup ZIP entry name is empty.";

// The rows show which rule wins when several could apply. "%2e%2e" is decoded and refused as a dot
// segment, not as an unknown folder. Up to three layers of percent-decoding are applied: "%25252e"
// becomes "%252e", then "%2e", then ".". Backslashes turn into slashes, and a folder's trailing
// slash is dropped. Extensions are compared without regard to case, so ".PDF" passes and ".JS" is
// refused. "%2f" decodes to a leading slash, so that name counts as absolute. ".", "/" and "\\"
// normalise to nothing and are refused as empty.
TEST(BackupZipEntryName, FollowsTheRulesInTheirOrder) {
  const std::vector<NameCase> cases = {
      {"exports/2025-03-14/PAV-250314-7_LV.pdf", false, "exports/2025-03-14/PAV-250314-7_LV.pdf",
       false},
      {"Exports/2025-03-14/X.PDF", false, "Exports/2025-03-14/X.PDF", false},
      {"exports/report.exe.pdf", false, "exports/report.exe.pdf", false},
      {"exports\\2025-03-14\\a.xml", false, "exports/2025-03-14/a.xml", false},
      {"exports/2025-03-14/vat_evidence/", true, "exports/2025-03-14/vat_evidence", false},
      {"media/company_logos/Logo.WEBP", false, "media/company_logos/Logo.WEBP", false},
      {"backup_manifest.json", false, "backup_manifest.json", false},
      {"data/", true, "data", false},
      {"exports/2025-03-14/notes.txt", false, kOutside + "exports/2025-03-14/notes.txt", true},
      {"media/logo.svg", false, kOutside + "media/logo.svg", true},
      {"config/document_storage.json", false, kOutside + "config/document_storage.json", true},
      {"data/db.sqlite3", true, kOutside + "data/db.sqlite3", true},
      {"data", false, kOutside + "data", true},
      {"exports/.pdf", false, kOutside + "exports/.pdf", true},
      {"exports/%2e%2e/x.pdf", false, kDots, true},
      {"exports/%252e%252e/x.pdf", false, kDots, true},
      {"exports/%25252e%25252e/x.pdf", false, kDots, true},
      // A fourth decoding is not tried.
      {"exports/%2525252e/x.pdf", false, "exports/%2525252e/x.pdf", false},
      {"exports/a%0ab.pdf", false, kControl, true},
      {"exports/a\nb.pdf", false, kControl, true},
      {std::string("exports/a\0b.pdf", 15), false, kControl, true},
      {"exports/a\x7f.pdf", false, kControl, true},
      {"exports/\xff.pdf", false, "Backup ZIP entry name is not valid UTF-8.", true},
      {"exports/run.ps1", false, "Backup ZIP entry file type is not allowed: exports/run.ps1",
       true},
      {"exports/x.pdf.JS", false, "Backup ZIP entry file type is not allowed: exports/x.pdf.JS",
       true},
      {"config/secret.key", false, "Backup ZIP entry is not allowed: config/secret.key", true},
      {"MEDIA/.ENV", false, "Backup ZIP entry is not allowed: MEDIA/.ENV", true},
      {"media/.git/x.png", false, "Backup ZIP entry path is not allowed: media/.git/x.png", true},
      {"exports/build/x.pdf", false, "Backup ZIP entry path is not allowed: exports/build/x.pdf",
       true},
      {"exports/Docs/", true, "Backup ZIP entry path is not allowed: exports/Docs", true},
      {"C:/x.pdf", false, "Backup ZIP entry cannot use a drive-letter path.", true},
      {"c:x.pdf", false, "Backup ZIP entry cannot use a drive-letter path.", true},
      {"\\\\server\\share\\x.pdf", false, "Backup ZIP entry cannot use a UNC path.", true},
      {"/x.pdf", false, "Backup ZIP entry cannot use an absolute path.", true},
      {"%2fexports/x.pdf", false, "Backup ZIP entry cannot use an absolute path.", true},
      {"exports//x.pdf", false, kDots, true},
      {"exports/./x.pdf", false, kDots, true},
      {"exports/../x.pdf", false, kDots, true},
      {"exports/a:b.pdf", false, "Backup ZIP entry cannot contain Windows stream separators.",
       true},
      {"", false, kEmpty, true},
      {".", true, kEmpty, true},
      {"/", true, kEmpty, true},
      {"\\", true, kEmpty, true},
  };
  // Every row is run through both the throwing validator and the boolean form, so the two must
  // agree on every name.
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused) {
      try {
        validate_backup_zip_entry_name(c.name, c.is_dir);
        // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining rows.
        ADD_FAILURE() << "accepted";
      } catch (const BackupZipSecurityError& e) {
        EXPECT_EQ(e.what(), c.expected);
      }
      EXPECT_FALSE(backup_zip_entry_is_allowed(c.name, c.is_dir));
    } else {
      EXPECT_EQ(validate_backup_zip_entry_name(c.name, c.is_dir), c.expected);
      EXPECT_TRUE(backup_zip_entry_is_allowed(c.name, c.is_dir));
    }
  }
}

// A name is canonical only if normalisation would leave it unchanged. A backslash, a trailing
// slash and the lone UTF-8 lead byte 0xC3 each make it non-canonical. A space does not.
TEST(BackupZipEntryName, CanonicalNamesAreTheOnesANormalisationKeeps) {
  EXPECT_TRUE(is_canonical_backup_zip_entry_name("exports/a b.pdf"));
  EXPECT_FALSE(is_canonical_backup_zip_entry_name("exports/a\\b.pdf"));
  EXPECT_FALSE(is_canonical_backup_zip_entry_name("exports/a/"));
  EXPECT_FALSE(is_canonical_backup_zip_entry_name("exports/\xc3.pdf"));
}

// `insert` returns false for a name equal under full case folding to one already held, and
// `contains` folds the same way. "ß" folds to "ss", so "EXPORTS/STRASSE.PDF" equals
// "exports/Straße.pdf". "Ā" and "ā" show that folding reaches beyond ASCII.
TEST(BackupEntryNameSet, ComparesWithFullCaseFolding) {
  BackupEntryNameSet names;
  EXPECT_TRUE(names.insert("exports/Straße.pdf"));
  EXPECT_FALSE(names.insert("EXPORTS/STRASSE.PDF"));
  EXPECT_TRUE(names.contains("exports/strasse.pdf"));
  EXPECT_TRUE(names.insert("exports/Ā.pdf"));
  EXPECT_FALSE(names.insert("exports/ā.pdf"));
}

// Opens a test archive the way the check reads it.
struct OpenZip {
  explicit OpenZip(const std::filesystem::path& path) {
    int code = 0;
    // The open error code is ignored; a failed open leaves `archive` null. ZIP_CHECKCONS is not
    // passed, so the raw test archives, whose local headers do not match their directory, still
    // open.
    archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  }
  ~OpenZip() {
    // zip_discard releases the archive without writing anything back.
    if (archive) zip_discard(archive);
  }
  zip_t* archive = nullptr;
};

// Returns nullopt when the whole archive passes, or the refusal message otherwise.
std::optional<std::string> check(const std::filesystem::path& path) {
  OpenZip zip(path);
  EXPECT_NE(zip.archive, nullptr);
  try {
    validate_backup_zip(zip.archive);
    return std::nullopt;
  } catch (const BackupZipSecurityError& e) {
    return e.what();
  }
}

// Entries come back in directory order, with the declared size in `info.size`. "data/" is a folder
// by its 040755 mode. "exports/2025-03-14/" has mode 0 and is still a folder.
TEST(ValidateBackupZip, AnswersTheMembersInOrder) {
  auto path = testing::fresh_test_dir("zip") / "ok.zip";
  testing::write_raw_zip(path, {{"backup_manifest.json", 10},
                                {"data/", 0, 040755},
                                {"data/db.sqlite3", 20},
                                {"exports/2025-03-14/", 0, 0}});
  OpenZip zip(path);
  std::vector<ValidatedZipEntry> entries = validate_backup_zip(zip.archive);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].normalized_name, "data");
  EXPECT_TRUE(entries[1].is_dir);
  EXPECT_FALSE(entries[2].is_dir);
  EXPECT_EQ(entries[2].info.size, 20u);
  // A name ending in "/" is a folder whatever its mode says.
  EXPECT_TRUE(entries[3].is_dir);
  EXPECT_EQ(entries[3].normalized_name, "exports/2025-03-14");
}

// Mode 0120777 is a symbolic link and 0020644 a character device; both are refused by type.
// Duplicates are found case-insensitively after a folder's trailing slash is dropped, so
// "exports/" and "Exports" clash. The message names the later member.
TEST(ValidateBackupZip, RefusesLinksDuplicatesAndForeignNames) {
  auto dir = testing::fresh_test_dir("zip");
  struct Case {
    std::vector<testing::RawZipMember> members;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"exports/a.pdf", 1, 0120777}},
       "Backup ZIP entry is not a regular file or directory: exports/a.pdf"},
      {{{"media/x.png", 1, 0020644}},
       "Backup ZIP entry is not a regular file or directory: media/x.png"},
      {{{"exports/a.pdf", 1}, {"EXPORTS/A.PDF", 1}},
       "Backup ZIP contains a duplicate entry: EXPORTS/A.PDF"},
      {{{"exports/", 0, 040755}, {"Exports", 0, 040755}},
       "Backup ZIP contains a duplicate entry: Exports"},
      {{{"exports/../../etc/x.pdf", 1}}, kDots},
      {{{"scripts/run.sh", 1}}, "Backup ZIP entry file type is not allowed: scripts/run.sh"},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto path = dir / ("case" + std::to_string(n++) + ".zip");
    testing::write_raw_zip(path, c.members);
    EXPECT_EQ(check(path), c.message) << path;
  }
}

// Both limits are inclusive. Exactly MAX_BACKUP_ZIP_ENTRIES members pass, and one more is refused.
// The raw archives carry declared sizes without data, so only the sizes in the directory are
// checked.
TEST(ValidateBackupZip, LimitsTheMembersAndTheirDeclaredSize) {
  auto dir = testing::fresh_test_dir("zip");
  std::vector<testing::RawZipMember> members;
  for (std::size_t i = 0; i < MAX_BACKUP_ZIP_ENTRIES; ++i)
    members.push_back({"exports/" + std::to_string(i) + ".pdf", 0});
  testing::write_raw_zip(dir / "full.zip", members);
  EXPECT_EQ(check(dir / "full.zip"), std::nullopt);
  members.push_back({"exports/one-more.pdf", 0});
  testing::write_raw_zip(dir / "over.zip", members);
  EXPECT_EQ(check(dir / "over.zip"), "Backup ZIP contains too many entries.");

  // Two members of 1 << 30 bytes declare 2147483648 bytes in total, which passes. A third member
  // of one byte pushes the total over the limit.
  const std::uint32_t half = 1u << 30;
  std::vector<testing::RawZipMember> big = {{"exports/a.pdf", half}, {"exports/b.pdf", half}};
  testing::write_raw_zip(dir / "exact.zip", big);
  EXPECT_EQ(check(dir / "exact.zip"), std::nullopt);
  big.push_back({"exports/c.pdf", 1});
  testing::write_raw_zip(dir / "large.zip", big);
  EXPECT_EQ(check(dir / "large.zip"), "Backup ZIP uncompressed size is too large.");
}

}  // namespace
}  // namespace tarvelo::backups
