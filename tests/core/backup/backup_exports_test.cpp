// Collecting a backup's documents: stored references, the exports tree, the
// VIES evidence and the documents folder, with what each source missed.
#include "core/backup/backup_exports.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "backup_test_home.h"
#include "core/backup/backup_manifest.h"
#include "core/backup/backup_service.h"
#include "core/backup/zip_archive.h"
#include "core/backup/zip_security.h"
#include "core/document_storage.h"
#include "core/settings.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Shared home for the export-collection tests; the three static helpers turn a collection into
// plain strings so gmock matchers can compare whole lists, order included.
class BackupExportsTest : public testing::BackupTestHome {
 protected:
  // Returns archive paths in the order the collection holds its files, so ElementsAre below also
  // checks that files found through stored references come before scanned ones.
  static std::vector<std::string> archive_paths(const ExportTypeCollection& c) {
    std::vector<std::string> out;
    for (const ExportDocument& d : c.files) out.push_back(d.archive_path);
    return out;
  }
  // Finds a source by label with a linear scan. The first match wins, and a missing label throws
  // std::out_of_range, which fails the test instead of handing back a reference to nothing.
  static const ExportSource& find(const ExportTypeCollection& c, const std::string& label) {
    for (const ExportSource& s : c.sources)
      if (s.label == label) return s;
    throw std::out_of_range(label);
  }
  // Renders each miss as "id:reason", for example "5:path_traversal", in the order the source
  // recorded them. It dereferences missing_references, so it is only called on the database
  // reference source here.
  static std::vector<std::string> reasons(const ExportSource& s) {
    std::vector<std::string> out;
    for (const MissingDocumentReference& m : *s.missing_references)
      out.push_back(std::to_string(m.id) + ":" + m.reason);
    return out;
  }
};

// Nine invoice records. Ids 2 to 4 name files that exist under another folder, id 1 names a file
// that exists nowhere, and ids 5 to 9 are refused before any lookup. The three files found are
// archived under exports/<record date>/<base name>.
TEST_F(BackupExportsTest, StoredReferencesAreSoughtAndMissesRecorded) {
  // These three files are the only ones on disk; REK-250314-7_LV.pdf is not among them.
  profile_file("exports/2025-03-14/REK-1.pdf");
  profile_file("documents/invoices/pdf/REK-2.pdf");
  profile_file("documents/proformas/pdf/PRO-3.pdf");
  // Id 1 keeps its full stored path and its number in the miss, as checked after the list.
  add_invoice_pdf(1, "REK-250314/7", "exports/2025-03-14/REK-250314-7_LV.pdf");
  // The stored folder pdf/ does not exist, yet the file is found by its base name REK-1.pdf in the
  // exports tree.
  add_invoice_pdf(2, "REK-1", "pdf/REK-1.pdf");
  // Found in documents/invoices/pdf and archived as exports/2025-03-10/REK-2.pdf, so the folder
  // comes from the record's date, not from where the file lay.
  add_invoice_pdf(3, "REK-2", "REK-2.pdf", "2025-03-10");
  // The proforma type sends the search to documents/proformas/pdf, and date 2025-02-01 gives
  // exports/2025-02-01/PRO-3.pdf.
  add_invoice_pdf(4, "PRO-3", "old/PRO-3.pdf", "2025-02-01", "proforma");
  // Ids 5 and 6 both climb out of the tree; the percent-encoded %2e%2e is caught the same way as a
  // literal "..".
  add_invoice_pdf(5, "X", "../etc/x.pdf");
  add_invoice_pdf(6, "X", "exports/%2e%2e/x.pdf");
  // Ids 7 and 8 are absolute, one with a drive letter and one rooted at "/". Id 9 is whitespace
  // only and is reported as empty_reference.
  add_invoice_pdf(7, "X", "C:\\x.pdf");
  add_invoice_pdf(8, "X", "/x.pdf");
  add_invoice_pdf(9, "X", "   ");

  ExportTypeCollection pdf = collect_export_documents("pdf");
  EXPECT_THAT(archive_paths(pdf),
              ElementsAre("exports/2025-03-14/REK-1.pdf", "exports/2025-03-10/REK-2.pdf",
                          "exports/2025-02-01/PRO-3.pdf"));
  // The database reference source: its path is the literal "database", and any miss turns its
  // status to warning.
  const ExportSource& refs = find(pdf, "invoice_pdf_file_references");
  EXPECT_EQ(refs.path, "database");
  EXPECT_TRUE(refs.exists);
  EXPECT_EQ(refs.status, "warning");
  EXPECT_EQ(refs.warning, "Some invoice file references were missing or unsafe.");
  // 3 matched = ids 2, 3 and 4. The six misses are ids 1 and 5 to 9, in id order.
  EXPECT_EQ(refs.matched_file_count, 3);
  EXPECT_THAT(reasons(refs),
              ElementsAre("1:file_not_found", "5:path_traversal", "6:path_traversal",
                          "7:absolute_path", "8:absolute_path", "9:empty_reference"));
  EXPECT_EQ(refs.missing_references->front().stored_file, "exports/2025-03-14/REK-250314-7_LV.pdf");
  EXPECT_EQ(refs.missing_references->front().number, "REK-250314/7");
  // The delivery-note source is registered but its record list is empty, which reports "empty"
  // rather than ok.
  EXPECT_EQ(find(pdf, "delivery_note_pdf_file_references").status, "empty");
  // The scan finds REK-1.pdf again: the archive holds it once.
  EXPECT_EQ(find(pdf, "profile_exports_dir").matched_file_count, 1);

  // The same misses reach the manifest. Six missing references mark the archive incomplete, yet
  // the warnings list carries one summary line, not one line per miss.
  ManualBackupResult result = create_manual_backup();
  const auto& readiness = result.manifest["restore_readiness"];
  EXPECT_EQ(readiness["status"], "warning");
  EXPECT_EQ(readiness["missing_document_reference_count"], 6);
  EXPECT_EQ(readiness["document_archive_complete"], false);
  EXPECT_EQ(readiness["warnings"],
            nlohmann::json({"Some DB document references were missing from app-managed storage."}));
  // In the manifest, id and number are written as invoice_id and invoice_number, next to
  // stored_file and reason.
  auto first_miss =
      source(result.manifest, "pdf", "invoice_pdf_file_references")["missing_references"][0];
  EXPECT_EQ(first_miss, nlohmann::json::parse(R"({"invoice_id": 1, "invoice_number": "REK-250314/7",
      "stored_file": "exports/2025-03-14/REK-250314-7_LV.pdf", "reason": "file_not_found"})"));
}

// A restore into a new data home that follows the manifest: every file
// member goes back under the name it had, case-only twins included.
std::map<std::string, std::string> restore(const fs::path& archive, const fs::path& home) {
  // Opens the finished archive for reading.
  backups::ZipReader zip = backups::ZipReader::open(archive);
  // Gathers a member's content from the pieces read passes to the callback, in order.
  auto read = [&](std::uint64_t index) {
    std::string content;
    zip.read(index, [&](std::string_view piece) { content += piece; });
    return content;
  };
  // The manifest is read first, since its renamed_files decide the names used for everything else.
  nlohmann::json manifest =
      nlohmann::json::parse(read(static_cast<std::uint64_t>(zip.find("backup_manifest.json"))));
  // Maps each renamed archive path, such as exports/2025-03-14/a~2.pdf, back to the name it had in
  // the profile.
  std::map<std::string, std::string> original;
  for (const auto& r : manifest["renamed_files"]) original[r["archive_path"]] = r["original_name"];
  std::map<std::string, std::string> restored;  // name -> content
  // Only entries that pass the archive's own validation are restored. Directory entries, the
  // manifest and the database are left out, because only document files are compared.
  for (const backups::ValidatedZipEntry& entry : backups::validate_backup_zip(zip.handle())) {
    std::string name = entry.info.name;
    if (entry.is_dir || name == "backup_manifest.json" || name == "data/db.sqlite3") continue;
    // A renamed member goes back under its original name, so case twins land as two separate files
    // again.
    if (original.count(name)) name = original[name];
    const std::string content = read(entry.info.index);
    const fs::path target = home / "profiles/default" / name;
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
    // Keyed by restored name, so the test can look up each twin by the name it had.
    restored[name] = content;
  }
  return restored;
}

// Names that differ only in case, whether in a file or a folder, are all archived, the later one
// with a ~2 suffix. Names an archive cannot carry are skipped one by one, each with its reason.
TEST_F(BackupExportsTest, CaseTwinsAreAllArchivedAndEverySkippedFileIsNamed) {
  // UPPER.PDF keeps its name and upper.pdf is stored as upper~2.pdf, with the pair listed in
  // renamed_files.
  profile_file("exports/2025-03-14/UPPER.PDF", "%PDF upper");
  profile_file("exports/2025-03-14/upper.pdf", "%PDF lower");
  // Linux keeps Exports/ and exports/ apart; the archive cannot.
  profile_file("Exports/2025-03-14/A.pdf", "%PDF A");
  profile_file("exports/2025-03-14/a.pdf", "%PDF a");
  // The capital-E file is also a stored reference. It is still archived once, so pdf_file_count is
  // 4, not 5.
  add_invoice_pdf(1, "A", "Exports/2025-03-14/A.pdf");
  // Skipped files are reported by absolute path, so the expected paths are built from this folder.
  const fs::path exports = core::get_profile_exports_dir();
  // A backslash, the invalid UTF-8 byte 0xFF, a line feed and a colon each make a name
  // unarchivable.
  profile_file("exports/2025-03-14/back\\slash.pdf");
  profile_file("exports/2025-03-14/bad-\xff.pdf");
  profile_file("exports/2025-03-14/line\nfeed.pdf");
  profile_file("exports/2025-03-14/colon:x.pdf");
  // A text file in the exports tree is skipped for its type, not for its name.
  profile_file("exports/2025-03-14/notes.txt", "x");

  ManualBackupResult result = create_manual_backup();
  const nlohmann::json& m = result.manifest;
  EXPECT_EQ(m["copied_export_files"]["pdf"],
            nlohmann::json({"Exports/2025-03-14/A.pdf", "exports/2025-03-14/UPPER.PDF",
                            "exports/2025-03-14/a~2.pdf", "exports/2025-03-14/upper~2.pdf"}));
  // 4 = A.pdf, UPPER.PDF, a~2.pdf and upper~2.pdf; renamed members count like any other.
  EXPECT_EQ(m["pdf_file_count"], 4);
  EXPECT_EQ(m["renamed_files"], nlohmann::json::parse(R"([
      {"archive_path": "exports/2025-03-14/a~2.pdf", "original_name": "exports/2025-03-14/a.pdf"},
      {"archive_path": "exports/2025-03-14/upper~2.pdf",
       "original_name": "exports/2025-03-14/upper.pdf"}])"));
  const std::string day = (exports / "2025-03-14").string() + "/";
  // The invalid byte is written as the four characters \xFF, while the line feed stays a real
  // newline in the path. The entries come in path order.
  EXPECT_EQ(m["skipped_files"], nlohmann::json::parse(R"([
      {"path": ")" + day + R"(back\\slash.pdf", "reason": "unarchivable_name"},
      {"path": ")" + day + R"(bad-\\xFF.pdf", "reason": "unarchivable_name"},
      {"path": ")" + day + R"(colon:x.pdf", "reason": "unarchivable_name"},
      {"path": ")" + day + R"(line\nfeed.pdf", "reason": "unarchivable_name"},
      {"path": ")" + day + R"(notes.txt", "reason": "type_not_allowed"}])"));
  // Any skipped name turns readiness to warning and adds the skipped-names line.
  EXPECT_EQ(m["restore_readiness"]["status"], "warning");
  EXPECT_THAT(m["restore_readiness"]["warnings"].get<std::vector<std::string>>(),
              ::testing::Contains(BACKUP_SKIPPED_NAMES_WARNING));

  // Restoring into an empty home shows the renames can be undone.
  const fs::path fresh = root_ / "restored-home";
  std::map<std::string, std::string> restored = restore(result.path, fresh);
  EXPECT_EQ(restored["exports/2025-03-14/UPPER.PDF"], "%PDF upper");
  EXPECT_EQ(restored["exports/2025-03-14/upper.pdf"], "%PDF lower");
  EXPECT_EQ(restored["Exports/2025-03-14/A.pdf"], "%PDF A");
  EXPECT_EQ(restored["exports/2025-03-14/a.pdf"], "%PDF a");
  // The twins' bytes match the originals in the profile, not just the strings gathered while
  // restoring.
  for (const char* name : {"exports/2025-03-14/UPPER.PDF", "exports/2025-03-14/upper.pdf"})
    EXPECT_EQ(testing::read_file(fresh / "profiles/default" / name),
              testing::read_file(core::get_current_profile_root() / name));
}

// Only regular image files in the media tree, plus logos in the configured company logo folder,
// count as media. Links and other file types are named as skipped.
TEST_F(BackupExportsTest, MediaCountIsWhatTheArchiveHolds) {
  const fs::path logo = profile_file("media/company_logos/logo.png", "png");
  profile_file("media/notes.txt", "not an image");
  const fs::path media = core::get_profile_media_dir();
  // A link to a file that is itself archived is skipped, so the logo is not stored twice.
  fs::create_symlink(logo, media / "company_logos/link.png");
  // A link leading out of the media tree is reported the same way, as symbolic_link.
  write(root_ / "outside.png", "png");
  fs::create_symlink(root_ / "outside.png", media / "out.png");
  // A logo from the settings' logo folder is archived as media/company_logos/shared.png.
  write(settings().company_logos_dir / "shared.png", "png");
  profile_file("config/other.json", "{}");

  ManualBackupResult result = create_manual_backup();
  // 2 = logo.png and shared.png; link.png, out.png and notes.txt are not counted.
  EXPECT_EQ(result.manifest["media_file_count"], 2);
  EXPECT_THAT(
      member_names(inspect(result.path)),
      ::testing::IsSupersetOf({"media/company_logos/logo.png", "media/company_logos/shared.png"}));
  // The media entries come in path order, followed by the config entry.
  EXPECT_EQ(result.manifest["skipped_files"],
            nlohmann::json::parse(R"([
      {"path": ")" + (media / "company_logos/link.png").string() +
                                  R"(", "reason": "symbolic_link"},
      {"path": ")" + (media / "notes.txt").string() +
                                  R"(", "reason": "type_not_allowed"},
      {"path": ")" + (media / "out.png").string() +
                                  R"(", "reason": "symbolic_link"},
      {"path": ")" + (core::get_profile_config_dir() / "other.json").string() +
                                  R"(", "reason": "type_not_allowed"}])"));
}

// VAT evidence keeps only its JSON and PDF files. The configured documents folder contributes
// nothing because no record points into it. Both sources report what they skipped.
TEST_F(BackupExportsTest, EvidenceAndTheDocumentsFolder) {
  profile_file("exports/2025-03-14/vat_evidence/LV1.json", "{}");
  profile_file("exports/2025-03-14/vat_evidence/LV1.pdf");
  // notes.txt is the one unmanaged evidence file: total 3, matched 2, skipped 1.
  profile_file("exports/2025-03-14/vat_evidence/notes.txt", "x");
  profile_file("exports/2025-03-14/REK-1_LV.pdf");
  // Points the documents folder outside the profile, at a folder holding five PDFs and one XML
  // that no record names.
  fs::path folder = set_documents_folder((root_ / "Dokumenti").string());
  for (int i = 0; i < 5; ++i) write(folder / ("download-" + std::to_string(i) + ".pdf"), "%PDF");
  write(folder / "REK-1.xml", "<x/>");

  ExportCollection all = collect_backup_exports();
  EXPECT_THAT(archive_paths(all.vat_evidence),
              ElementsAre("exports/2025-03-14/vat_evidence/LV1.json",
                          "exports/2025-03-14/vat_evidence/LV1.pdf"));
  const ExportSource& vat = all.vat_evidence.sources.front();
  EXPECT_EQ(vat.label, "profile_vat_evidence_dir");
  EXPECT_EQ(vat.total_file_count, 3);
  EXPECT_EQ(vat.matched_file_count, 2);
  EXPECT_EQ(vat.skipped_unmanaged_file_count, 1);
  EXPECT_EQ(vat.status, "warning");
  EXPECT_EQ(vat.warning, "Some unsafe VAT evidence files were intentionally skipped.");
  // Evidence PDFs are not invoice PDFs.
  EXPECT_THAT(archive_paths(all.pdf), ElementsAre("exports/2025-03-14/REK-1_LV.pdf"));

  const ExportSource& documents = find(all.pdf, "configured_document_folder");
  EXPECT_EQ(documents.path, folder.string());
  // The total of 6 counts both the PDFs and the XML in the folder, while the 5 skipped counts only
  // this source's PDFs. The XML is counted as skipped in the xml source below.
  EXPECT_EQ(documents.total_file_count, 6);
  EXPECT_EQ(documents.skipped_unmanaged_file_count, 5);
  EXPECT_EQ(documents.matched_file_count, 0);
  EXPECT_EQ(documents.status, "warning");
  EXPECT_EQ(documents.warning,
            "Configured documents folder contains unmanaged PDF/XML files. They were "
            "intentionally skipped.");
  EXPECT_EQ(find(all.xml, "configured_document_folder").skipped_unmanaged_file_count, 1);
}

// Links inside the exports tree, whether to a file or to a folder, and FIFOs are named as skipped
// rather than followed or opened.
TEST_F(BackupExportsTest, LinksInsideTheTreeAndSpecialFilesAreNamed) {
  const fs::path pdf = profile_file("exports/2025-03-14/REK-1_LV.pdf");
  const fs::path exports = core::get_profile_exports_dir() / "2025-03-14";
  // A-link.pdf sorts before REK-1_LV.pdf, so the walk meets the link first. The target is still
  // archived once, under its own name.
  fs::create_symlink(pdf, exports / "A-link.pdf");  // met before its target
  // Following this folder link would list the day's files a second time.
  fs::create_directory_symlink(exports, core::get_profile_exports_dir() / "folder-link");
  // pipe.pdf has an allowed extension, so only its file type keeps it out. The same holds for
  // pipe.png in media.
  ASSERT_EQ(::mkfifo((exports / "pipe.pdf").c_str(), 0600), 0);
  const fs::path media = core::get_profile_media_dir();
  fs::create_directories(media);
  ASSERT_EQ(::mkfifo((media / "pipe.png").c_str(), 0600), 0);

  ManualBackupResult result = create_manual_backup(root_ / "out");
  EXPECT_THAT(archive_paths(collect_backup_exports().pdf),
              ElementsAre("exports/2025-03-14/REK-1_LV.pdf"));
  // The media entry comes first, then the exports entries in path order, with the folder link
  // last.
  EXPECT_EQ(
      result.manifest["skipped_files"], nlohmann::json::parse(R"([
      {"path": ")" + (media / "pipe.png").string() + R"(", "reason": "fifo"},
      {"path": ")" + (exports / "A-link.pdf").string() + R"(", "reason": "symbolic_link"},
      {"path": ")" + (exports / "pipe.pdf").string() + R"(", "reason": "fifo"},
      {"path": ")" + (core::get_profile_exports_dir() / "folder-link").string() +
                                                              R"(", "reason": "symbolic_link"}])"));
  // No member has "link" in its name, so neither link was archived under any path.
  EXPECT_THAT(member_names(inspect(result.path)),
              ::testing::Not(::testing::Contains(::testing::HasSubstr("link"))));
}

// Links in the exports tree whose targets lie outside it are reported as outside_tree, not as
// symbolic_link like the links in the previous test.
TEST_F(BackupExportsTest, LinksOutOfTheTreeAreNotFollowed) {
  fs::path outside = write(root_ / "outside/secret.pdf", "%PDF");
  fs::path link = core::get_profile_exports_dir() / "2025-03-14/linked.pdf";
  fs::create_directories(link.parent_path());
  fs::create_symlink(outside, link);
  fs::create_directory_symlink(root_ / "outside", core::get_profile_exports_dir() / "dir-link");
  ExportCollection all = collect_backup_exports();
  EXPECT_THAT(all.pdf.files, IsEmpty());
  // Exactly two entries: the file link first, then the folder link.
  ASSERT_EQ(all.skipped.size(), 2u);
  EXPECT_EQ(all.skipped[0].path, link.string());
  EXPECT_EQ(all.skipped[0].reason, "outside_tree");
  EXPECT_EQ(all.skipped[1].reason, "outside_tree");  // the link to a folder
}

}  // namespace
}  // namespace tarvelo::core
