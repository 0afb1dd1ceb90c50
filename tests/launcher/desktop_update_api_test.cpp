// The script bridge: safe names, saving downloads, the folder dialog, closing.
#include "launcher/desktop_update_api.h"

#include <gmock/gmock.h>
#include <poll.h>
#include <stdlib.h>

#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "launcher/launcher_fixture.h"
#include "platform/desktop_open.h"

namespace tarvelo::launcher {
namespace {

using namespace fixture;
using ::testing::Contains;
using ::testing::HasSubstr;

// A name loses its folder parts, whether split by slash or backslash. Each run of characters
// outside the kept set becomes one hyphen, and leading hyphens and dots are dropped. A name not
// ending in .pdf or .xml, in any case, gets .pdf appended, and a name with nothing left becomes
// document.pdf.
TEST(SafeDownloadFilename, KeepsAPlainNameOfAPdfOrXml) {
  const std::pair<std::string, std::string> cases[] = {
      {"../Rēķins 12.pdf", "R-ins-12.pdf"},
      {"a b.tar.gz", "a-b.tar.gz.pdf"},
      {"report", "report.pdf"},
      {"data.XML", "data.XML"},
      {"...", "document.pdf"},
      {"", "document.pdf"},
      {"C:\\docs\\faktura.xml", "faktura.xml"},
      {"-.rēķins.-.pdf", "r-ins.-.pdf"},
      {"a -b.pdf", "a--b.pdf"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(safe_download_filename(name), expected) << name;
  }
}

// Each test gets an emptied home folder; env points the data home below it, where the documents
// folder setting is stored.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fresh_test_home();
    env = {{"TARVELO_DATA_HOME", (home / "data").string()}, {"HOME", home.string()}};
  }
  // json_value is spliced in as raw JSON, so a test can store a value that is not a string, or
  // quote a path itself.
  void store_documents_folder(const std::string& json_value) {
    fs::create_directories(home / "data" / "config");
    std::ofstream(home / "data" / "config" / "document_storage.json")
        << "{\"documents_folder\": " << json_value << "}";
  }
  fs::path home;
  core::Environment env;
};

// "aW52b2ljZQ==" is "invoice".
constexpr const char* kContent = "aW52b2ljZQ==";

TEST_F(BridgeTest, SavesIntoTheDocumentsFolderUnderAFreeSafeName) {
  store_documents_folder("\"" + (home / "Dokumenti" / "Rēķini").string() + "\"");
  DesktopUpdateApi api(nullptr, env);

  // Saving the same name twice keeps the first file and gives the second a free name, with -1
  // before the extension; the Latvian name is reduced by the same rule that safe_download_filename
  // applies.
  SaveDownloadAnswer first = api.save_download("invoice.pdf", kContent);
  SaveDownloadAnswer second = api.save_download("invoice.pdf", kContent);
  SaveDownloadAnswer latvian = api.save_download("../Rēķins 12.pdf", kContent);

  const fs::path folder = home / "Dokumenti" / "Rēķini";  // created on the way
  ASSERT_TRUE(first.success && second.success && latvian.success);
  EXPECT_EQ(first.path, folder / "invoice.pdf");
  EXPECT_EQ(second.path, folder / "invoice-1.pdf");
  EXPECT_EQ(latvian.filename, "R-ins-12.pdf");
  EXPECT_EQ(latvian.folder_path, folder);
  EXPECT_EQ(read_file(first.path), "invoice");
  EXPECT_EQ(read_file(second.path), "invoice");
}

TEST_F(BridgeTest, RefusesWhatItCannotSaveWithAMessage) {
  // With no setting, or with a setting that holds only spaces, nothing is saved and the same
  // message comes back.
  DesktopUpdateApi api(nullptr, env);
  EXPECT_EQ(api.save_download("a.pdf", kContent).error,
            "Dokumentu saglabāšanas mape vēl nav izvēlēta.");
  store_documents_folder("\"  \"");
  EXPECT_EQ(api.save_download("a.pdf", kContent).error,
            "Dokumentu saglabāšanas mape vēl nav izvēlēta.");

  // The setting now names a plain file, so content that decodes still fails at the write; invalid
  // base64 and empty content are refused before that, each with its own message.
  std::ofstream(home / "a-file") << "not a folder";
  store_documents_folder("\"" + (home / "a-file").string() + "\"");
  const std::pair<std::string, std::string> cases[] = {
      {"aW52b2lj\nZQ==", "Lejupielādes saturs nav derīgs."},  // a line break inside
      {"aW52b2ljZQ", "Lejupielādes saturs nav derīgs."},      // malformed end
      {"aW5$b2ljZQ==", "Lejupielādes saturs nav derīgs."},    {"", "Lejupielādes fails ir tukšs."},
      {kContent, "Neizdevās saglabāt failu Downloads mapē."},  // the folder is a file
  };
  for (const auto& [content, message] : cases) {
    SaveDownloadAnswer answer = api.save_download("a.pdf", content);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.error, message) << content;
  }
}

TEST_F(BridgeTest, ReadsTheDocumentsFolderWithTheHomeExpanded) {
  // With no setting file there is no folder; a leading ~ expands to the process HOME, and a value
  // that is not a string or a file that is not JSON also gives no folder.
  EXPECT_EQ(configured_documents_folder(&env), std::nullopt);
  store_documents_folder("\"~/Dokumenti\"");
  EXPECT_EQ(configured_documents_folder(&env), fs::path(getenv("HOME")) / "Dokumenti");
  store_documents_folder("42");
  EXPECT_EQ(configured_documents_folder(&env), std::nullopt);
  std::ofstream(home / "data" / "config" / "document_storage.json") << "{not json";
  EXPECT_EQ(configured_documents_folder(&env), std::nullopt);
}

// A window whose openness, close result and folder dialog answer the test sets, and which counts
// its close calls.
class FakeWindow : public BridgeWindow {
 public:
  bool open = true;
  bool close_works = true;
  int closes = 0;
  platform::FolderChoice choice;
  bool is_open() const override { return open; }
  bool close() override {
    ++closes;
    return close_works;
  }
  platform::FolderChoice choose_folder() override { return choice; }
};

// A window that watches descriptors for the bridge and keeps what it was
// asked to say.
class WatchingWindow : public FakeWindow {
 public:
  std::vector<std::pair<int, std::function<void()>>> watches;
  std::vector<std::string> notices;
  // Records each descriptor with its callback and reports success, leaving the test to poll the
  // descriptor and run the callback itself.
  bool watch(int fd, std::function<void()> ready) override {
    watches.emplace_back(fd, std::move(ready));
    return true;
  }
  void show_notice(const std::string& title, const std::string& message) override {
    notices.push_back(title + ": " + message);
  }
};

TEST_F(BridgeTest, AnswersTheFolderDialogAndClosesTheWindowThroughJson) {
  using Outcome = platform::FolderChoice::Outcome;
  FakeWindow window;
  DesktopUpdateApi api(&window, env);
  // Goes through the JSON entry point as the page does: the arguments are a JSON array text and
  // the answer is parsed back.
  auto call = [&](const std::string& op, const std::string& args = "[]") {
    return nlohmann::json::parse(api.call(op, args));
  };

  // The three dialog outcomes become a folder path, a cancelled flag, or an error message.
  window.choice = {Outcome::chosen, "/srv/Dokumenti"};
  EXPECT_EQ(call("choose_document_folder"),
            nlohmann::json({{"success", true}, {"folder_path", "/srv/Dokumenti"}}));
  window.choice = {Outcome::cancelled, {}};
  EXPECT_EQ(call("choose_document_folder"),
            nlohmann::json({{"success", false}, {"cancelled", true}}));
  window.choice = {Outcome::failed, {}};
  EXPECT_EQ(call("choose_document_folder")["error"], "Neizdevās atvērt mapes izvēles dialogu.");
  // A closed window gives the unavailable-window error, and close_for_update answers false.
  window.open = false;
  EXPECT_EQ(call("choose_document_folder")["error"], "Mapes izvēles logs nav pieejams.");
  EXPECT_EQ(call("close_for_update"), false);

  window.open = true;
  EXPECT_EQ(call("close_for_update"), true);
  // close_for_update returns the window's own close result, and false when the bridge has no
  // window.
  window.close_works = false;
  EXPECT_EQ(call("close_for_update"), false);
  EXPECT_EQ(DesktopUpdateApi(nullptr, env).close_for_update(), false);

  store_documents_folder("\"" + (home / "docs").string() + "\"");
  // The name and base64 content are passed as a two-element array, and the answer carries success,
  // filename, path and folder path; null arguments give the empty-file error.
  nlohmann::json saved = call("save_download", "[\"invoice.pdf\", \"aW52b2ljZQ==\"]");
  EXPECT_EQ(saved["success"], true);
  EXPECT_EQ(saved["filename"], "invoice.pdf");
  EXPECT_EQ(saved["path"], (home / "docs" / "invoice.pdf").string());
  EXPECT_EQ(saved["folder_path"], (home / "docs").string());
  EXPECT_EQ(call("save_download", "[null, null]")["error"], "Lejupielādes fails ir tukšs.");
  // An unknown operation name throws std::invalid_argument instead of answering with an error.
  EXPECT_THROW(api.call("format_disk", "[]"), std::invalid_argument);
}

// The bridge opens what the path rule lets through (openable_document_test.cpp
// has the rule), the documents folder and the backups folder; a refusal never
// reaches the desktop's opener, and the opener's failure is said, naming the path.
TEST_F(BridgeTest, OpensDocumentsAndFoldersAndSaysWhatTheOpenerCouldNot) {
  std::vector<fs::path> opened;
  std::optional<platform::DesktopOpenError::Kind> opener_fails;
  // The injected opener records each path it receives, or throws the DesktopOpenError kind set in
  // opener_fails, so the test sees exactly what reached it.
  DesktopUpdateApi api(nullptr, env, [&](const fs::path& path) {
    if (opener_fails) throw platform::DesktopOpenError(*opener_fails, "xdg-open");
    opened.push_back(path);
    return platform::DesktopOpening::answered(0);
  });
  auto call = [&](const std::string& op, const nlohmann::json& args) {
    return nlohmann::json::parse(api.call(op, args.dump()));
  };
  const nlohmann::json none = nlohmann::json::array();
  // Without a documents folder setting, opening that folder fails with an error before the opener
  // is called.
  EXPECT_EQ(call("open_document_folder", none)["error"],
            "Dokumentu saglabāšanas mape vēl nav izvēlēta.");

  const fs::path docs = home / "Dokumenti";
  store_documents_folder("\"" + docs.string() + "\"");
  // A configured folder that does not exist is refused as well.
  EXPECT_EQ(call("open_document_folder", none)["error"], "Norādītā dokumentu mape neeksistē.");
  fs::create_directories(docs);
  std::ofstream(docs / "REK-1_LV.pdf") << "%PDF-1.4";
  std::ofstream(docs / "evil.desktop") << "[Desktop Entry]\nExec=sh\n";
  const fs::path backups = home / "data" / "backups";
  ASSERT_FALSE(fs::exists(backups));

  const nlohmann::json success = {{"success", true}};
  EXPECT_EQ(call("open_document_file", {(docs / "REK-1_LV.pdf").string()}), success);
  EXPECT_EQ(call("open_document_folder", none), success);
  EXPECT_EQ(call("open_backup_folder", none), success);
  // A file the path rule rejects comes back with success false and an error, and it is never added
  // to opened.
  nlohmann::json refused = call("open_document_file", {(docs / "evil.desktop").string()});
  EXPECT_EQ(refused["success"], false);
  EXPECT_THAT(refused["error"].get<std::string>(), HasSubstr("Atvērt var tikai"));
  // The backup the page names: its own folder below the backups folder;
  // a path outside it is refused.
  const fs::path year = backups / "default" / "2026";
  fs::create_directories(year);
  std::ofstream(year / "Tarvelo-default-backup-1.zip") << "PK";
  // Given a backup file, the bridge opens the folder that holds it; a file outside the backups
  // folder, or a missing file inside it, is refused.
  EXPECT_EQ(call("open_backup_folder", {(year / "Tarvelo-default-backup-1.zip").string()}),
            success);
  for (const fs::path& elsewhere : {docs / "REK-1_LV.pdf", year / "missing.zip"})
    EXPECT_THAT(call("open_backup_folder", {elsewhere.string()})["error"].get<std::string>(),
                HasSubstr("Rezerves kopija nav atrasta rezerves kopiju mapē"));
  // Four openings reached the opener, each with a canonical path: the document, the documents
  // folder, the backups folder and the backup's year folder.
  EXPECT_EQ(opened,
            (std::vector<fs::path>{fs::canonical(docs / "REK-1_LV.pdf"), fs::canonical(docs),
                                   fs::canonical(backups), fs::canonical(year)}));

  // Each opener failure kind gives its own message, ending with the canonical path of the file or
  // folder.
  opener_fails = platform::DesktopOpenError::Kind::no_application;
  EXPECT_EQ(call("open_document_file", {(docs / "REK-1_LV.pdf").string()}),
            nlohmann::json({{"success", false},
                            {"error",
                             "Failu neizdevās atvērt: šajā datorā nav programmas, kas "
                             "to atvērtu. Fails: " +
                                 fs::canonical(docs / "REK-1_LV.pdf").string()}}));
  opener_fails = platform::DesktopOpenError::Kind::failed;
  EXPECT_EQ(call("open_backup_folder", none)["error"],
            "Mapi neizdevās atvērt. Mape: " + fs::canonical(backups).string());
  EXPECT_EQ(call("open_document_folder", none)["error"],
            "Mapi neizdevās atvērt. Mape: " + fs::canonical(docs).string());
  // The failing openings added nothing, since the opener throws before recording.
  EXPECT_EQ(opened.size(), 4u);
}

// The desktop's opener may fail long after it started (here: once the test
// says so): the page's answer waits for it and says so then; when the page
// that asked has gone meanwhile, the failure is said over the window.
TEST_F(BridgeTest, AnswersAnOpenerThatFailsLateWhenItFails) {
  const fs::path bin = home / "bin";
  const fs::path go = home / "go";
  fs::create_directories(bin);
  // A script named xdg-open, placed first on PATH, waits until the go file exists and then exits
  // with status 4, so the opener fails only when the test allows it.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nwhile [ ! -e '" << go.string()
                                  << "' ]; do sleep 0.05; done\nexit 4\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string previous_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  const fs::path docs = home / "Dokumenti";
  fs::create_directories(docs);
  std::ofstream(docs / "REK-1_LV.pdf") << "%PDF-1.4";
  store_documents_folder("\"" + docs.string() + "\"");
  const std::string failure =
      "Failu neizdevās atvērt. Fails: " + fs::canonical(docs / "REK-1_LV.pdf").string();

  WatchingWindow window;
  DesktopUpdateApi api(&window, env);
  // The same failing opening runs twice: once with the answer callback reporting the page still
  // there, once reporting it gone.
  for (const bool page_still_there : {true, false}) {
    SCOPED_TRACE(page_still_there ? "page still there" : "page gone");
    // Removing go and clearing the watches start each round with a waiting opener and room for
    // exactly one new watch.
    fs::remove(go);
    window.watches.clear();
    std::vector<nlohmann::json> answers;
    // The third argument receives the answer and returns whether the page that asked still exists.
    api.call("open_document_file", nlohmann::json::array({(docs / "REK-1_LV.pdf").string()}).dump(),
             [&](const std::string& answer) {
               answers.push_back(nlohmann::json::parse(answer));
               return page_still_there;
             });
    // The call returns before the opener finishes, leaving one watched descriptor instead of an
    // answer.
    EXPECT_TRUE(answers.empty()) << "answered before the opener did";
    ASSERT_EQ(window.watches.size(), 1u);
    std::ofstream(go) << "";
    // Waits up to 30 seconds for the watched descriptor to become readable, then runs the stored
    // callback as the window would.
    pollfd ready{window.watches[0].first, POLLIN, 0};
    ASSERT_GT(::poll(&ready, 1, 30000), 0) << "the opener's answer never came";
    window.watches[0].second();
    // In both rounds the answer reports the same failure, with the canonical file path.
    EXPECT_EQ(answers, (std::vector<nlohmann::json>{{{"success", false}, {"error", failure}}}));
  }
  // Only the round that reported the page gone adds a notice, titled Tarvelo.
  EXPECT_EQ(window.notices, (std::vector<std::string>{"Tarvelo: " + failure}));
  setenv("PATH", previous_path.c_str(), 1);
}

}  // namespace
}  // namespace tarvelo::launcher
