// The script bridge: safe names, saving downloads, the folder dialog, closing.
#include "launcher/desktop_update_api.h"

#include <gmock/gmock.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "launcher/launcher_fixture.h"

namespace tarvelo::launcher {
namespace {

using namespace fixture;
using ::testing::Contains;
using ::testing::HasSubstr;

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

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fresh_test_home();
    env = {{"TARVELO_DATA_HOME", (home / "data").string()}, {"HOME", home.string()}};
  }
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
  DesktopUpdateApi api(nullptr, env);
  EXPECT_EQ(api.save_download("a.pdf", kContent).error,
            "Dokumentu saglabāšanas mape vēl nav izvēlēta.");
  store_documents_folder("\"  \"");
  EXPECT_EQ(api.save_download("a.pdf", kContent).error,
            "Dokumentu saglabāšanas mape vēl nav izvēlēta.");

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
  EXPECT_EQ(configured_documents_folder(&env), std::nullopt);
  store_documents_folder("\"~/Dokumenti\"");
  EXPECT_EQ(configured_documents_folder(&env), fs::path(getenv("HOME")) / "Dokumenti");
  store_documents_folder("42");
  EXPECT_EQ(configured_documents_folder(&env), std::nullopt);
  std::ofstream(home / "data" / "config" / "document_storage.json") << "{not json";
  EXPECT_EQ(configured_documents_folder(&env), std::nullopt);
}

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

TEST_F(BridgeTest, AnswersTheFolderDialogAndClosesTheWindowThroughJson) {
  using Outcome = platform::FolderChoice::Outcome;
  FakeWindow window;
  DesktopUpdateApi api(&window, env);
  auto call = [&](const std::string& op, const std::string& args = "[]") {
    return nlohmann::json::parse(api.call(op, args));
  };

  window.choice = {Outcome::chosen, "/srv/Dokumenti"};
  EXPECT_EQ(call("choose_document_folder"),
            nlohmann::json({{"success", true}, {"folder_path", "/srv/Dokumenti"}}));
  window.choice = {Outcome::cancelled, {}};
  EXPECT_EQ(call("choose_document_folder"),
            nlohmann::json({{"success", false}, {"cancelled", true}}));
  window.choice = {Outcome::failed, {}};
  EXPECT_EQ(call("choose_document_folder")["error"], "Neizdevās atvērt mapes izvēles dialogu.");
  window.open = false;
  EXPECT_EQ(call("choose_document_folder")["error"], "Mapes izvēles logs nav pieejams.");
  EXPECT_EQ(call("close_for_update"), false);

  window.open = true;
  EXPECT_EQ(call("close_for_update"), true);
  window.close_works = false;
  EXPECT_EQ(call("close_for_update"), false);
  EXPECT_EQ(DesktopUpdateApi(nullptr, env).close_for_update(), false);

  store_documents_folder("\"" + (home / "docs").string() + "\"");
  nlohmann::json saved = call("save_download", "[\"invoice.pdf\", \"aW52b2ljZQ==\"]");
  EXPECT_EQ(saved["success"], true);
  EXPECT_EQ(saved["filename"], "invoice.pdf");
  EXPECT_EQ(saved["path"], (home / "docs" / "invoice.pdf").string());
  EXPECT_EQ(saved["folder_path"], (home / "docs").string());
  EXPECT_EQ(call("save_download", "[null, null]")["error"], "Lejupielādes fails ir tukšs.");
  EXPECT_THROW(api.call("format_disk", "[]"), std::invalid_argument);
}

// A page may open what it saved in the documents folder, and that folder; a
// path anywhere else (another folder, a link out of the folder, a relative or
// missing path) is refused without reaching the desktop's opener.
TEST_F(BridgeTest, OpensOnlyFilesOfTheDocumentsFolderAndTheFolderItself) {
  std::vector<fs::path> opened;
  bool opener_works = true;
  DesktopUpdateApi api(nullptr, env, [&](const fs::path& path) {
    if (!opener_works) throw std::runtime_error("no opener");
    opened.push_back(path);
  });
  auto call = [&](const std::string& op, const nlohmann::json& args) {
    return nlohmann::json::parse(api.call(op, args.dump()));
  };
  EXPECT_EQ(call("open_document_folder", nlohmann::json::array())["error"],
            "Dokumentu saglabāšanas mape vēl nav izvēlēta.");

  const fs::path docs = home / "Dokumenti";
  store_documents_folder("\"" + docs.string() + "\"");
  EXPECT_EQ(call("open_document_folder", nlohmann::json::array())["error"],
            "Norādītā dokumentu mape neeksistē.");
  fs::create_directories(docs);
  fs::create_directories(home / "other");
  std::ofstream(docs / "REK-1_LV.pdf") << "%PDF";
  std::ofstream(home / "other" / "secret.pdf") << "%PDF";
  fs::create_symlink(home / "other" / "secret.pdf", docs / "link.pdf");

  EXPECT_EQ(call("open_document_file", {(docs / "REK-1_LV.pdf").string()}),
            nlohmann::json({{"success", true}}));
  EXPECT_EQ(call("open_document_folder", nlohmann::json::array()),
            nlohmann::json({{"success", true}}));
  EXPECT_EQ(opened,
            (std::vector<fs::path>{fs::canonical(docs / "REK-1_LV.pdf"), fs::canonical(docs)}));

  for (const std::string& path :
       {(home / "other" / "secret.pdf").string(), (docs / "link.pdf").string(),
        (docs / ".." / "other" / "secret.pdf").string(), std::string("REK-1_LV.pdf"),
        (docs / "missing.pdf").string(), docs.string(), std::string()}) {
    nlohmann::json answer = call("open_document_file", {path});
    EXPECT_EQ(answer,
              nlohmann::json({{"success", false}, {"error", "Fails dokumentu mapē nav atrasts."}}))
        << path;
  }
  EXPECT_EQ(opened.size(), 2u);

  opener_works = false;
  EXPECT_EQ(call("open_document_file", {(docs / "REK-1_LV.pdf").string()})["error"],
            "Failu neizdevās atvērt.");
  EXPECT_EQ(call("open_document_folder", nlohmann::json::array())["error"],
            "Mapi neizdevās atvērt.");
}

}  // namespace
}  // namespace tarvelo::launcher
