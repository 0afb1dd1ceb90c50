// Collecting a backup's documents: stored references, the exports tree, the
// VIES evidence and the documents folder, with what each source missed.
#include "core/backup_exports.h"

#include <gmock/gmock.h>

#include "backup_test_home.h"
#include "core/backup_service.h"
#include "core/document_storage.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BackupExportsTest : public testing::BackupTestHome {
 protected:
  // Archive paths in the order the collection holds them.
  static std::vector<std::string> archive_paths(const ExportTypeCollection& c) {
    std::vector<std::string> out;
    for (const ExportDocument& d : c.files) out.push_back(d.archive_path);
    return out;
  }
  // Throws out_of_range when no source has `label`, which fails the calling test.
  static const ExportSource& find(const ExportTypeCollection& c, const std::string& label) {
    for (const ExportSource& s : c.sources)
      if (s.label == label) return s;
    throw std::out_of_range(label);
  }
  // Dereferences `missing_references`, so it suits only sources that record misses.
  static std::vector<std::string> reasons(const ExportSource& s) {
    std::vector<std::string> out;
    for (const MissingDocumentReference& m : *s.missing_references)
      out.push_back(std::to_string(m.id) + ":" + m.reason);
    return out;
  }
};

// Invoice 1 stores a full exports path to a file that does not exist. Invoices 2 to 4 store
// partial or old paths yet are found. REK-2 and PRO-3 are archived under exports/ with their issue
// dates, 2025-03-10 and 2025-02-01. Invoices 5 to 9 cover the unsafe forms: a plain or
// percent-encoded "..", a drive letter, a leading slash and a blank reference. The expected misses
// list them by id, each with its reason.
TEST_F(BackupExportsTest, StoredReferencesAreSoughtAndMissesRecorded) {
  profile_file("exports/2025-03-14/REK-1.pdf");
  profile_file("documents/invoices/pdf/REK-2.pdf");
  profile_file("documents/proformas/pdf/PRO-3.pdf");
  add_invoice_pdf(1, "REK-250314/7", "exports/2025-03-14/REK-250314-7_LV.pdf");
  add_invoice_pdf(2, "REK-1", "pdf/REK-1.pdf");
  add_invoice_pdf(3, "REK-2", "REK-2.pdf", "2025-03-10");
  add_invoice_pdf(4, "PRO-3", "old/PRO-3.pdf", "2025-02-01", "proforma");
  add_invoice_pdf(5, "X", "../etc/x.pdf");
  add_invoice_pdf(6, "X", "exports/%2e%2e/x.pdf");
  add_invoice_pdf(7, "X", "C:\\x.pdf");
  add_invoice_pdf(8, "X", "/x.pdf");
  add_invoice_pdf(9, "X", "   ");

  ExportTypeCollection pdf = collect_export_documents("pdf");
  EXPECT_THAT(archive_paths(pdf),
              ElementsAre("exports/2025-03-14/REK-1.pdf", "exports/2025-03-10/REK-2.pdf",
                          "exports/2025-02-01/PRO-3.pdf"));
  const ExportSource& refs = find(pdf, "invoice_pdf_file_references");
  EXPECT_EQ(refs.path, "database");
  EXPECT_TRUE(refs.exists);
  EXPECT_EQ(refs.status, "warning");
  EXPECT_EQ(refs.warning, "Some invoice file references were missing or unsafe.");
  EXPECT_EQ(refs.matched_file_count, 3);
  EXPECT_THAT(reasons(refs),
              ElementsAre("1:file_not_found", "5:path_traversal", "6:path_traversal",
                          "7:absolute_path", "8:absolute_path", "9:empty_reference"));
  EXPECT_EQ(refs.missing_references->front().stored_file, "exports/2025-03-14/REK-250314-7_LV.pdf");
  EXPECT_EQ(refs.missing_references->front().number, "REK-250314/7");
  EXPECT_EQ(find(pdf, "delivery_note_pdf_file_references").status, "empty");
  // The scan finds REK-1.pdf again: the archive holds it once.
  EXPECT_EQ(find(pdf, "profile_exports_dir").matched_file_count, 1);

  ManualBackupResult result = create_manual_backup();
  const auto& readiness = result.manifest["restore_readiness"];
  EXPECT_EQ(readiness["status"], "warning");
  // The six misses make the manifest's readiness a warning and mark the document archive as
  // incomplete.
  EXPECT_EQ(readiness["missing_document_reference_count"], 6);
  EXPECT_EQ(readiness["document_archive_complete"], false);
  EXPECT_EQ(readiness["warnings"],
            nlohmann::json({"Some DB document references were missing from app-managed storage."}));
  auto first_miss =
      source(result.manifest, "pdf", "invoice_pdf_file_references")["missing_references"][0];
  // In the manifest, each miss is written with the keys invoice_id and invoice_number.
  EXPECT_EQ(first_miss, nlohmann::json::parse(R"({"invoice_id": 1, "invoice_number": "REK-250314/7",
      "stored_file": "exports/2025-03-14/REK-250314-7_LV.pdf", "reason": "file_not_found"})"));
}

// Of five files, only good.pdf is kept. The backslash, the invalid UTF-8 byte, the colon and the
// "build" folder each make a name unarchivable, giving 4 skipped files and a warning status. A
// backup is still created, counting 1 PDF.
TEST_F(BackupExportsTest, UnarchivableNamesAreSkippedWithAWarning) {
  profile_file("exports/2025-03-14/good.pdf");
  profile_file("exports/2025-03-14/back\\slash.pdf");
  profile_file("exports/2025-03-14/bad-\xff.pdf");
  profile_file("exports/2025-03-14/colon:x.pdf");
  profile_file("exports/build/x.pdf");
  ExportTypeCollection pdf = collect_export_documents("pdf");
  EXPECT_THAT(archive_paths(pdf), ElementsAre("exports/2025-03-14/good.pdf"));
  const ExportSource& scan = find(pdf, "profile_exports_dir");
  EXPECT_EQ(scan.total_file_count, 5);
  EXPECT_EQ(scan.skipped_unmanaged_file_count, 4);
  EXPECT_EQ(scan.status, "warning");
  EXPECT_FALSE(scan.warning.empty());

  ManualBackupResult result = create_manual_backup();
  EXPECT_EQ(result.manifest["pdf_file_count"], 1);
  EXPECT_EQ(result.manifest["restore_readiness"]["status"], "warning");
  EXPECT_THAT(member_names(inspect(result.path)),
              ::testing::Contains("exports/2025-03-14/good.pdf"));
}

// Invoice 1 references "Exports/.../A.pdf", which is kept. "exports/.../a.pdf" equals it when case
// is ignored, so it is the one skipped file. The archive's folder members take the spelling
// "Exports/" from the kept file.
TEST_F(BackupExportsTest, NamesDifferingOnlyInCaseMakeOneMember) {
  // Linux keeps Exports/ and exports/ apart; the archive cannot.
  profile_file("Exports/2025-03-14/A.pdf");
  profile_file("exports/2025-03-14/a.pdf");
  profile_file("exports/2025-03-14/b.pdf");
  add_invoice_pdf(1, "A", "Exports/2025-03-14/A.pdf");
  ExportTypeCollection pdf = collect_export_documents("pdf");
  EXPECT_THAT(archive_paths(pdf),
              ElementsAre("Exports/2025-03-14/A.pdf", "exports/2025-03-14/b.pdf"));
  EXPECT_EQ(find(pdf, "profile_exports_dir").skipped_unmanaged_file_count, 1);

  ManualBackupResult result = create_manual_backup();  // passes its own verification
  EXPECT_THAT(member_names(inspect(result.path)),
              ::testing::IsSupersetOf({"Exports/", "Exports/2025-03-14/",
                                       "Exports/2025-03-14/A.pdf", "exports/2025-03-14/b.pdf"}));
}

// In the evidence folder, notes.txt is skipped and the JSON and PDF are kept. The evidence PDF is
// not counted among invoice PDFs. The documents folder holds 5 PDFs and 1 XML. The PDF source
// reports all 6 files in its total, but skips only its 5 PDFs; the XML source skips the 1 XML.
// Nothing from that folder is archived.
TEST_F(BackupExportsTest, EvidenceAndTheDocumentsFolder) {
  profile_file("exports/2025-03-14/vat_evidence/LV1.json", "{}");
  profile_file("exports/2025-03-14/vat_evidence/LV1.pdf");
  profile_file("exports/2025-03-14/vat_evidence/notes.txt", "x");
  profile_file("exports/2025-03-14/REK-1_LV.pdf");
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
  EXPECT_EQ(documents.total_file_count, 6);
  EXPECT_EQ(documents.skipped_unmanaged_file_count, 5);
  EXPECT_EQ(documents.matched_file_count, 0);
  EXPECT_EQ(documents.status, "warning");
  EXPECT_EQ(documents.warning,
            "Configured documents folder contains unmanaged PDF/XML files. They were "
            "intentionally skipped.");
  EXPECT_EQ(find(all.xml, "configured_document_folder").skipped_unmanaged_file_count, 1);
}

// A file link and a folder link under exports both point outside the tree, and nothing is
// collected through either.
TEST_F(BackupExportsTest, LinksOutOfTheTreeAreNotFollowed) {
  fs::path outside = write(root_ / "outside/secret.pdf", "%PDF");
  fs::path link = core::get_profile_exports_dir() / "2025-03-14/linked.pdf";
  fs::create_directories(link.parent_path());
  fs::create_symlink(outside, link);
  fs::create_directory_symlink(root_ / "outside", core::get_profile_exports_dir() / "dir-link");
  ExportTypeCollection pdf = collect_export_documents("pdf");
  EXPECT_THAT(pdf.files, IsEmpty());
}

}  // namespace
}  // namespace tarvelo::core
