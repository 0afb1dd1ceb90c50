// The documents folder: validation, the stored choice, references and copies.
#include "core/document_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/path_guards.h"
#include "core/profile_storage.h"
#include "shell_test_home.h"
#include "support/json_file.h"
#include "without_file_override.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;

class DocumentStorageTest : public testing::ShellTestHome {
 protected:
  // Turns validation into text so cases compare messages directly. The result is empty when the
  // folder is accepted and otherwise is the DocumentStorageError message. create is forwarded so
  // that validation may make a missing folder.
  std::string refusal(const std::string& folder, bool create = true) {
    try {
      validate_document_folder(folder, create);
      return "";
    } catch (const DocumentStorageError& e) {
      return e.what();
    }
  }
  // Creates the parent folders first and writes raw bytes, so callers can place a file at any
  // depth.
  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
};

// The single message expected for every path with a refused segment.
constexpr const char* kRefused =
    "Izvēlies lietotāja profila dokumentu mapi, nevis Program Files, pagaidu vai cache mapi.";

TEST_F(DocumentStorageTest, ValidationRefusesTemporaryCacheAndProgramFolders) {
  const std::string base = root_.string();
  // Blank text and quoted blank text get the same message, so quotes and spaces are stripped
  // before the emptiness check. Windows drive paths are judged by their segments on any platform,
  // and the data home itself is refused.
  struct Case {
    std::string folder;
    std::string message;
  } cases[] = {
      {"", "Dokumentu saglabāšanas mape nav norādīta."},
      {"  \"\"  ", "Dokumentu saglabāšanas mape nav norādīta."},
      {base + "/tmp/docs", kRefused},
      {base + "/Temp", kRefused},
      {base + "/x/CACHE/y", kRefused},
      {base + "/Program Files/Tarvelo", kRefused},
      {base + "/program files (x86)", kRefused},
      {"C:\\Users\\anna\\AppData\\Local\\Temp\\x", kRefused},
      {"D:\\Cache", kRefused},
      {home_.string(), kRefused},
      {base + "/missing", "Norādītā dokumentu mape neeksistē."},
  };
  for (const Case& c : cases) {
    // Only the missing-folder case runs without creation. The later check that tmp does not exist
    // therefore shows that a refusal comes before anything is made.
    bool create = c.folder != base + "/missing";
    EXPECT_EQ(refusal(c.folder, create), c.message) << c.folder;
  }
  EXPECT_FALSE(fs::exists(root_ / "tmp"));
  // Names that merely contain a refused word pass.
  EXPECT_EQ(refusal(base + "/cachex"), "");
}

// The folders the program fills and clears itself, and every folder inside
// one (also reached through a link), are no documents folder; the data
// home's other folders are.
TEST_F(DocumentStorageTest, TheProgramsOwnFoldersAreRefusedItsOtherFoldersAccepted) {
  // Builds the refusal text for one kind of program folder, so each case names only the kind.
  const auto refused_as = [](const std::string& kind) {
    return "Dokumentu mape nevar būt programmas " + kind +
           " vai mape tajā: tur programma pati saglabā, aizvieto un dzēš savus failus. Izvēlies "
           "citu mapi.";
  };
  fs::create_directories(home_ / "profiles/default/exports");
  // This link leads into the exports folder, so a path through it must be resolved before it is
  // judged; the root_/saite case depends on that.
  fs::create_directory_symlink(home_ / "profiles/default/exports", root_ / "saite");
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {home_ / "profiles/default/exports", "eksporta mape"},
      {home_ / "profiles/default/exports/2025-03-14", "eksporta mape"},
      {root_ / "saite/2025-03-14", "eksporta mape"},
      {home_ / "exports", "eksporta mape"},
      {home_ / "exports/pdf", "eksporta mape"},
      {home_ / "backups", "rezerves kopiju mape"},
      {home_ / "backups/default/2025", "rezerves kopiju mape"},
      {home_ / "updates", "atjauninājumu mape"},
      {home_ / "logs", "žurnālu mape"},
      {home_ / "media/company_logos", "attēlu mape"},
      {home_ / "profiles/default/media", "attēlu mape"},
  };
  for (const auto& [folder, kind] : cases)
    EXPECT_EQ(refusal(folder.string()), refused_as(kind)) << folder;
  // The refusal happens before creation, so no subfolder of a program folder is left behind.
  EXPECT_FALSE(fs::exists(home_ / "backups/default/2025")) << "a refused folder is not made";
  // Other folders of the data home, including the profile's documents folder, are accepted.
  for (const fs::path& folder : {home_ / "Rēķini", home_ / "profiles/default/documents"})
    EXPECT_EQ(refusal(folder.string()), "") << folder;
}

// The test folders (test_dirs.h) leave a build folder whose path this rule
// refuses; they must judge a path the same way.
TEST_F(DocumentStorageTest, TestFoldersJudgeSegmentsAsTheRuleDoes) {
  // For each segment, the test-folder helper's verdict must equal whether validation gives
  // kRefused. This holds for case differences and for near-misses such as cachex and temporary.
  for (const char* segment : {"tmp", "TEMP", "Cache", "program files", "Program Files (x86)",
                              "cachex", "temporary", "Documents"}) {
    const fs::path folder = root_ / segment / "docs";
    EXPECT_EQ(testing::test_dirs_detail::has_refused_segment(folder),
              refusal(folder.string()) == kRefused)
        << segment;
  }
}

TEST_F(DocumentStorageTest, QuotedAndTildeFoldersAreStoredRelativeOnesRefused) {
  // Surrounding spaces and quotes are stripped before the folder is created and stored, and the
  // stored value is the plain path string.
  fs::path wanted = root_ / "Mani dokumenti";
  EXPECT_EQ(set_documents_folder("  \"" + wanted.string() + "\"  "), wanted);
  EXPECT_TRUE(fs::is_directory(wanted));
  EXPECT_EQ(read_document_storage_config()["documents_folder"], wanted.string());

  // A leading ~ expands to the user's home, not to the data home.
  EXPECT_EQ(set_documents_folder("~/Rēķini"), user_home_ / "Rēķini");

  // No write-test file is left behind.
  for (const auto& entry : fs::directory_iterator(wanted)) ADD_FAILURE() << entry.path();

  // A bare name would become a folder under the server's working folder.
  fs::path previous = fs::current_path();
  // With root_ as the working folder, any relative name that slipped through would create its
  // folder there, and the existence checks below would catch it.
  fs::current_path(root_);
  for (const char* relative : {"Rekini", "relative/docs", "./Rekini"})
    EXPECT_EQ(refusal(relative),
              "Norādi dokumentu mapes pilno ceļu, piemēram, ~/Documents/Tarvelo, nevis tikai "
              "mapes nosaukumu.")
        << relative;
  // Restores the working folder so that later tests are not affected.
  fs::current_path(previous);
  EXPECT_FALSE(fs::exists(root_ / "Rekini"));
  EXPECT_FALSE(fs::exists(root_ / "relative"));
  // The choice stored by the tilde case survives the refused relative names.
  EXPECT_EQ(read_document_storage_config()["documents_folder"], (user_home_ / "Rēķini").string());
}

TEST_F(DocumentStorageTest, FolderWithoutWriteAccessFailsTheWriteTest) {
  // Nobody, root included, creates files in /proc.
  EXPECT_EQ(refusal("/proc", /*create=*/false), "Dokumentu mapē nav rakstīšanas tiesību.");
}

TEST_F(DocumentStorageTest, FoldersThatCannotBeExaminedOrAreNoTextCreateNothing) {
  constexpr const char* kNotExaminable = "Dokumentu mapi nevar pārbaudīt.";
  constexpr const char* kTooLong = "Dokumentu mapes ceļš ir pārāk garš.";
  constexpr const char* kNotText = "Dokumentu mapes ceļš nav derīgs teksts.";
  constexpr const char* kHidden =
      "Dokumentu mapes ceļā nedrīkst būt neredzamas vai teksta virziena zīmes, kā arī \\, : "
      "vai *.";
  const std::string base = root_.string();
  // A link that points at itself and a folder with every permission removed both make a path
  // impossible to examine. The locked folder's permissions are restored further down so the folder
  // can be cleaned up.
  fs::create_symlink("loop", root_ / "loop");
  fs::create_directories(root_ / "locked/docs");
  fs::permissions(root_ / "locked", fs::perms::none);
  // Segments longer than 300 characters are too long, but 4100 slashes in a row collapse and pass.
  // An invalid byte, NUL or tab makes the path not text. Invisible or direction marks, line
  // separators, backslash, colon and star get the kHidden message.
  struct Case {
    std::string folder;
    bool create;
    std::string message;
  } cases[] = {
      {base + "/loop", false, kNotExaminable},
      {base + "/loop/docs", true, kNotExaminable},
      {base + "/locked/docs", false, kNotExaminable},
      {base + "/locked/docs/new", true, kNotExaminable},
      {base + "/" + std::string(300, 'x'), true, kTooLong},
      {base + "/ok/" + std::string(300, 'y') + "/z", true, kTooLong},
      {base + std::string(4100, '/'), true, ""},  // separators collapse
      {base + "/stray\xff/docs", true, kNotText},
      {base + "/stray" + std::string(1, '\0') + "/docs", true, kNotText},
      {base + "/stray\ttab", true, kNotText},
      {base + "/R\u200bekini", true, kHidden},
      {base + "/\u202eini", true, kHidden},
      {base + "/line\u2028two", true, kHidden},
      {base + "/next\u0085line", true, kHidden},
      {base + "/back\\slash", true, kHidden},
      {base + "/c:/docs", true, kHidden},
      {base + "/star*", true, kHidden},
  };
  {
    testing::WithoutFileOverride as_a_plain_user;
    for (const Case& c : cases) {
      EXPECT_EQ(refusal(c.folder, c.create), c.message) << c.folder;
    }
  }
  fs::permissions(root_ / "locked", fs::perms::owner_all);
  // No case may have created anything under root_; besides loop and locked, only data-home and
  // user may be present.
  for (const auto& entry : fs::directory_iterator(root_)) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "loop" || name == "locked" || name == "data-home" || name == "user")
        << "created " << entry.path();
  }

  // A stored folder of that kind is reported, not thrown.
  write_document_storage_config({{"documents_folder", base + "/loop"}});
  // For a stored folder that cannot be examined, the status reports configured, not valid, with
  // the error text, whereas get_documents_folder throws.
  DocumentFolderStatus status = document_folder_status();
  EXPECT_TRUE(status.configured);
  EXPECT_FALSE(status.is_valid);
  EXPECT_EQ(status.error, kNotExaminable);
  EXPECT_THROW(get_documents_folder(), DocumentStorageError);
}

TEST_F(DocumentStorageTest, StatusFollowsTheStoredChoice) {
  // With nothing stored, the status is not_configured and proposes Tarvelo directly under the user
  // home as the default.
  DocumentFolderStatus status = document_folder_status();
  EXPECT_FALSE(status.configured);
  EXPECT_EQ(status.source, "not_configured");
  EXPECT_EQ(status.error, "Dokumentu saglabāšanas mape vēl nav izvēlēta.");
  EXPECT_EQ(status.default_path, (user_home_ / "Tarvelo").string());
  EXPECT_FALSE(has_configured_documents_folder());

  // An empty stored text is no choice; other keys of the file are kept.
  write_document_storage_config({{"documents_folder", ""}, {"note", "keep"}});
  EXPECT_FALSE(has_configured_documents_folder());
  EXPECT_THROW(get_documents_folder(), DocumentStorageError);

  fs::create_directories(user_home_ / "Documents");
  // Once Documents exists, the default becomes Documents/Tarvelo under the user home. Rewriting
  // the config keeps unrelated keys such as note.
  EXPECT_EQ(set_default_documents_folder(), user_home_ / "Documents/Tarvelo");
  EXPECT_EQ(read_document_storage_config()["note"], "keep");
  status = document_folder_status();
  EXPECT_TRUE(status.is_valid);
  EXPECT_EQ(status.path, (user_home_ / "Documents/Tarvelo").string());

  // A folder that disappears still counts as configured, but is invalid.
  fs::remove_all(user_home_ / "Documents/Tarvelo");
  EXPECT_TRUE(has_configured_documents_folder());
  status = document_folder_status();
  EXPECT_TRUE(status.configured);
  EXPECT_FALSE(status.is_valid);
  EXPECT_EQ(status.error, "Norādītā dokumentu mape neeksistē.");
  EXPECT_EQ(status.path, (user_home_ / "Documents/Tarvelo").string());

  // A file that is not an object reads as empty.
  write(document_storage_config_path(), "[1, 2]");
  EXPECT_FALSE(has_configured_documents_folder());
}

TEST_F(DocumentStorageTest, SafeDocumentFileNames) {
  EXPECT_EQ(safe_document_filename("INV-2024/001 ā.pdf"), "001-.pdf");
  EXPECT_EQ(safe_document_filename("..."), "document");
  EXPECT_EQ(safe_document_filename(""), "document");
  EXPECT_EQ(safe_document_filename("C:\\x\\Rēķins nr 5.pdf"), "R-ins-nr-5.pdf");
  EXPECT_EQ(safe_document_filename("a/", "report"), "report");
  EXPECT_EQ(safe_response_filename("a\\b\r\nc.pdf"), "b-c.pdf");
}

TEST_F(DocumentStorageTest, StoredReferencesResolveUnderTheProfileOrTheFolder) {
  // A reference with a folder part resolves under the current profile root. Parent steps, absolute
  // paths and percent-encoded dots get one refusal message, and blank text gets another.
  EXPECT_EQ(resolve_stored_document_path("exports/2024-03-05/INV-1.pdf"),
            resolve_path(get_current_profile_root() / "exports/2024-03-05/INV-1.pdf"));
  for (const char* unsafe : {"exports/../x", "/etc/passwd", "%2e%2e/x"}) {
    try {
      resolve_stored_document_path(unsafe);
      ADD_FAILURE() << unsafe;
    } catch (const DocumentStorageError& e) {
      EXPECT_STREQ(e.what(), "Dokumenta faila atsauce nav droša.") << unsafe;
    }
  }
  try {
    resolve_stored_document_path("  ");
    ADD_FAILURE();
  } catch (const DocumentStorageError& e) {
    EXPECT_STREQ(e.what(), "Dokumenta faila atsauce nav norādīta.");
  }
  // A bare name lives in the documents folder, which must be configured.
  EXPECT_THROW(resolve_stored_document_path("INV-1.pdf"), DocumentStorageError);
  fs::path folder = set_documents_folder((root_ / "docs").string());
  EXPECT_EQ(resolve_stored_document_path("INV 1.pdf"), folder / "INV-1.pdf");
}

TEST_F(DocumentStorageTest, CopyIntoTheFolderReplacesAndKeepsTimes) {
  fs::path folder = set_documents_folder((root_ / "docs").string());
  // The source sits in the profile's dated export folder, which is one of the roots a copy
  // accepts. Its time is moved a day back to show that the copy keeps the source's modification
  // time.
  fs::path source = get_profile_export_date_dir(std::string("2024-03-05")) / "INV 7.pdf";
  write(source, "%PDF new");
  auto old_time = fs::last_write_time(source) - std::chrono::hours(24);
  fs::last_write_time(source, old_time);
  write(folder / "INV-7.pdf", "older copy");

  // The older INV-7.pdf already in the folder is replaced, and the target name is cleaned just as
  // references are.
  fs::path copy = copy_document_to_configured_folder(source);
  EXPECT_EQ(copy, resolve_path(folder / "INV-7.pdf"));
  EXPECT_EQ(*support::read_file_bytes(copy), "%PDF new");
  EXPECT_EQ(fs::last_write_time(copy), old_time);
  // Copying the copy itself copies nothing.
  EXPECT_EQ(copy_document_to_configured_folder(copy), copy);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);

  // Files outside the managed roots, and missing ones, are refused.
  write(root_ / "elsewhere.pdf", "x");
  // Each failure has its own message: a file outside the allowed roots, and a missing file inside
  // the exports folder.
  for (const auto& [path, message] : std::vector<std::pair<fs::path, std::string>>{
           {root_ / "elsewhere.pdf", "Dokumenta fails nav atļautā mapē."},
           {get_profile_exports_dir() / "missing.pdf", "Fails netika izveidots."}}) {
    try {
      copy_document_to_configured_folder(path);
      ADD_FAILURE() << path;
    } catch (const DocumentStorageError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

TEST_F(DocumentStorageTest, SavedDocumentPayloadNeedsANonEmptyFile) {
  fs::path folder = set_documents_folder((root_ / "docs").string());
  write(folder / "Report.pdf", "%PDF");
  // The dump is compared whole, so key order matters. file_name and filename carry the same name,
  // and folder_path and display_path carry the same folder.
  nlohmann::ordered_json payload = saved_document_payload(folder / "Report.pdf", "report");
  EXPECT_EQ(payload.dump(),
            nlohmann::ordered_json({{"success", true},
                                    {"document_type", "report"},
                                    {"file_name", "Report.pdf"},
                                    {"filename", "Report.pdf"},
                                    {"folder_path", folder.string()},
                                    {"display_path", folder.string()},
                                    {"storage_path", (folder / "Report.pdf").string()}})
                .dump());
  // A zero-byte file fails payload creation, and ensure_saved_file throws for a file that does not
  // exist.
  write(folder / "empty.pdf", "");
  try {
    saved_document_payload(folder / "empty.pdf", "report");
    ADD_FAILURE();
  } catch (const DocumentStorageError& e) {
    EXPECT_STREQ(e.what(), "Izveidotais fails ir tukšs.");
  }
  EXPECT_THROW(ensure_saved_file(folder / "none.pdf"), DocumentStorageError);
}

TEST_F(DocumentStorageTest, OpeningAFolderIsWindowsOnly) {
  fs::path folder = set_documents_folder((root_ / "docs").string());
  // Outside Windows desktop mode, opening even the configured folder throws DocumentStorageError.
  try {
    open_folder_in_file_manager(folder.string());
    ADD_FAILURE();
  } catch (const DocumentStorageError& e) {
    EXPECT_STREQ(e.what(), "Mapes atvēršana ir pieejama tikai Windows desktop režīmā.");
  }
}

}  // namespace
}  // namespace tarvelo::core
