// The files the bridge opens: only the application's kinds, in its folders.
#include "launcher/openable_document.h"

#include <gmock/gmock.h>

#include <fstream>

#include "launcher/launcher_fixture.h"

namespace tarvelo::launcher {
namespace {

using namespace fixture;
using ::testing::StartsWith;

// The parent folders are created first, so any case's path can be written in one call.
void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(OpenableDocument, OnlyTheApplicationsKindsInItsFolders) {
  const fs::path home = fresh_test_home();
  const fs::path data = home / "data";
  const fs::path docs = home / "Dokumenti";
  const core::Environment env = {{"TARVELO_DATA_HOME", data.string()}, {"HOME", home.string()}};
  // The configured documents folder is one of the places, besides the folders under the data home.
  write(data / "config" / "document_storage.json",
        "{\"documents_folder\": \"" + docs.string() + "\"}");
  const DocumentPlaces places = document_places(&env);

  const std::string pdf = "%PDF-1.4\n...";
  // The length is given explicitly, so all eight bytes are written as the backup's content.
  const std::string zip("PK\x03\x04rest", 8);
  const fs::path backup =
      data / "backups" / "default" / "2025" / "Tarvelo-default-backup-20250314-102030.zip";
  write(docs / "REK-261217-1_LV-1.pdf", pdf);
  write(docs / "REK-1.XML", "\xEF\xBB\xBF\n  <?xml version=\"1.0\"?><Invoice/>");
  write(data / "exports" / "2025-03-14" / "REK-1_LV.pdf", pdf);
  write(data / "profiles" / "default" / "documents" / "invoices" / "pdf" / "REK-2_LV.pdf", pdf);
  write(backup, zip);
  write(docs / "evil.desktop", "[Desktop Entry]\nExec=sh -c 'rm -rf ~'\n");
  write(docs / "run.sh", "#!/bin/sh\nrm -rf ~\n");
  // A PDF name with content that is no PDF is refused as the wrong kind, so the kind is judged by
  // the bytes, not the extension alone.
  write(docs / "disguised.pdf", "[Desktop Entry]\nExec=sh\n");
  write(docs / "broken.xml", "not xml");
  write(docs / "Tarvelo-default-backup-20250314-102030.zip", zip);
  write(data / "backups" / "notes.pdf", pdf);
  write(data / "backups" / "other.zip", zip);
  write(home / "other" / "secret.pdf", pdf);
  // Two links: one into a folder outside the places, which is refused, and one to a document of
  // the folder, which opens.
  fs::create_symlink(home / "other" / "secret.pdf", docs / "link.pdf");
  fs::create_symlink(docs / "REK-261217-1_LV-1.pdf", docs / "shortcut.pdf");

  // Each refusal throws DocumentOpenRefused, and the outcome decides how its message begins.
  enum Outcome { opened, not_found, wrong_kind, wrong_place };
  const std::pair<fs::path, Outcome> cases[] = {
      {docs / "REK-261217-1_LV-1.pdf", opened},
      {docs / "REK-1.XML", opened},
      {data / "exports" / "2025-03-14" / "REK-1_LV.pdf", opened},
      {data / "profiles" / "default" / "documents" / "invoices" / "pdf" / "REK-2_LV.pdf", opened},
      {backup, opened},
      {docs / "shortcut.pdf", opened},  // a link to a document of the folder
      {docs / "evil.desktop", wrong_kind},
      {docs / "run.sh", wrong_kind},
      {docs / "disguised.pdf", wrong_kind},
      {docs / "broken.xml", wrong_kind},
      {data / "backups" / "other.zip", wrong_kind},  // no backup's name
      {docs / "Tarvelo-default-backup-20250314-102030.zip", wrong_place},
      {data / "backups" / "notes.pdf", wrong_place},
      {home / "other" / "secret.pdf", wrong_place},
      {docs / "link.pdf", wrong_place},  // a link out of the folder
      {docs / ".." / "other" / "secret.pdf", wrong_place},
      {"REK-261217-1_LV-1.pdf", not_found},  // relative
      {docs / "missing.pdf", not_found},
      {docs, not_found},
      {"", not_found},
  };
  for (const auto& [path, outcome] : cases) {
    SCOPED_TRACE(path.string());
    if (outcome == opened) {
      // An opened document is returned as its canonical path, so shortcut.pdf yields its link
      // target in the documents folder.
      EXPECT_EQ(openable_document(path.string(), places), fs::canonical(path));
      continue;
    }
    try {
      openable_document(path.string(), places);
      ADD_FAILURE() << "opened";
    } catch (const DocumentOpenRefused& refused) {
      const char* expected = outcome == not_found    ? "Fails nav atrasts: "
                             : outcome == wrong_kind ? "Atvērt var tikai Tarvelo PDF un XML"
                                                     : "Atvērt var tikai failus, kas ir Tarvelo";
      EXPECT_THAT(refused.what(), StartsWith(expected));
      // Every refusal names the path as it was asked for, e.g. the relative name or the one with
      // "..".
      EXPECT_NE(std::string(refused.what()).find(path.string()), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tarvelo::launcher
