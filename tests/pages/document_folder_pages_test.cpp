// The settings page and the documents-folder set-up page.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "core/profile_storage.h"
#include "core/settings.h"
#include "page_test_home.h"
#include "without_file_override.h"

namespace tarvelo::invoice_system {
namespace {
using namespace tarvelo::testing;

class DocumentFolderPagesTest : public PageTest {};

TEST_F(DocumentFolderPagesTest, SetUpPageStoresTheFolder) {
  // An anonymous request is redirected to the start page.
  EXPECT_EQ(client_->get("/settings/document-folder/").header("Location"), "/");
  client_->force_login(make_user("anna"));

  // The path is sent padded with spaces. The refused page echoes it trimmed, and no folder is
  // stored.
  std::string refused = (root_ / "Temp" / "docs").string();
  framework::Response page =
      client_->post("/settings/document-folder/", {{"documents_folder", "  " + refused + "  "}});
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("pagaidu vai cache mapi."));
  EXPECT_THAT(page.body, HasSubstr("value=\"" + refused + "\""));
  EXPECT_FALSE(core::has_configured_documents_folder());

  // The default-folder action stores "Tarvelo" under the user's home and redirects to the
  // dashboard, which shows the notice.
  framework::Response saved =
      client_->post("/settings/document-folder/", {{"action", "use_default_document_folder"}});
  EXPECT_EQ(saved.header("Location"), "/dashboard/");
  EXPECT_EQ(core::get_documents_folder(), user_home_ / "Tarvelo");
  EXPECT_THAT(client_->get("/dashboard/").body,
              HasSubstr("Lejupielādēto dokumentu mape saglabāta."));
}

// The program's own folders of the data home are refused with the reason
// and the stored choice stays; a folder of the user's elsewhere in the data
// home is taken.
TEST_F(DocumentFolderPagesTest, SetUpPageRefusesTheProgramsOwnFolders) {
  client_->force_login(make_user("anna"));
  const std::filesystem::path exports = core::get_profile_exports_dir();
  std::filesystem::create_directories(exports / "2025-03-14");
  // The exports folder, a folder inside it and the backups folder are each refused with a message
  // naming that kind of folder. No folder becomes configured.
  for (const auto& [folder, kind] :
       {std::pair{exports, "eksporta mape"}, std::pair{exports / "2025-03-14", "eksporta mape"},
        std::pair{core::settings().backups_dir, "rezerves kopiju mape"}}) {
    const framework::Response page =
        client_->post("/settings/document-folder/", {{"documents_folder", folder.string()}});
    EXPECT_EQ(page.status, 200) << folder;
    EXPECT_THAT(page.body, HasSubstr(std::string("Dokumentu mape nevar būt programmas ") + kind +
                                     " vai mape tajā"))
        << folder;
    EXPECT_FALSE(core::has_configured_documents_folder()) << folder;
  }
  // A folder of the user's own under the data home is accepted.
  const std::filesystem::path own = home_ / "Mani rēķini";
  const framework::Response saved =
      client_->post("/settings/document-folder/", {{"documents_folder", own.string()}});
  EXPECT_EQ(saved.header("Location"), "/dashboard/");
  EXPECT_EQ(core::get_documents_folder(), own);
}

TEST_F(DocumentFolderPagesTest, SettingsPageSavesAndReportsTheFolder) {
  log_in();
  framework::Response shown = client_->get("/settings/");
  EXPECT_EQ(shown.status, 200);
  // Before any choice, the page shows the default "Dokumenti" folder.
  EXPECT_THAT(shown.body, HasSubstr((root_ / "Dokumenti").string()));

  // Cases run in order and share the stored state. The temp-like, invisible-character (U+200B) and
  // blank paths are refused, a valid one is saved, and the last case reports the folder saved by
  // the one before it.
  struct Case {
    framework::QueryDict form;
    std::string message;
  } cases[] = {
      {{{"documents_folder", (root_ / "cache").string()}}, "pagaidu vai cache mapi."},
      {{{"documents_folder", (root_ / "Rēķ\u200bini").string()}},
       "nedrīkst būt neredzamas vai teksta virziena zīmes"},
      {{{"documents_folder", "   "}},
       "Izvēlies dokumentu saglabāšanas mapi vai izmanto noklusēto mapi."},
      {{{"documents_folder", (root_ / "Jaunā").string()}},
       "Lejupielādēto dokumentu mape atjaunināta."},
      {{{"action", "open_document_folder"}}, "Dokumentu mape: " + (root_ / "Jaunā").string()},
  };
  for (const Case& c : cases) {
    framework::Response r = client_->post("/settings/", c.form);
    // Every settings post redirects back to the page, including refusals; the message appears on
    // the next GET.
    EXPECT_EQ(r.header("Location"), "/settings/");
    EXPECT_THAT(client_->get("/settings/").body, HasSubstr(c.message)) << c.message;
  }
  EXPECT_EQ(core::get_documents_folder(), root_ / "Jaunā");
}

TEST_F(DocumentFolderPagesTest, AFolderThatCannotBeExaminedIsShownNotFailed) {
  // The relative link "loop" points at itself, so resolving it fails.
  std::filesystem::create_symlink("loop", root_ / "loop");
  std::filesystem::create_directories(root_ / "locked/docs");
  // With no permissions on "locked", the folder inside it cannot be examined.
  std::filesystem::permissions(root_ / "locked", std::filesystem::perms::none);
  framework::User anna = make_user("anna");
  for (const std::filesystem::path& stored : {root_ / "loop", root_ / "locked/docs"}) {
    nlohmann::ordered_json config = {{"documents_folder", stored.string()}};
    // The stored choice is written directly, bypassing the page's checks.
    core::write_document_storage_config(config);
    // A fresh object each iteration, held through the requests below.
    WithoutFileOverride as_a_plain_user;
    // A separate client that is not logged in must still get the login page.
    framework::TestClient visitor(*dispatcher_);
    framework::Response start = visitor.get("/");
    EXPECT_EQ(start.status, 200) << stored;
    EXPECT_THAT(start.body, HasSubstr("Pieslēgties")) << stored;

    client_->force_login(anna);
    framework::Response settings = client_->get("/settings/");
    EXPECT_EQ(settings.status, 200) << stored;
    // The settings page reports the folder as not ready instead of failing.
    EXPECT_THAT(settings.body, HasSubstr("Nav gatava")) << stored;
    EXPECT_THAT(settings.body, HasSubstr("Dokumentu mapi nevar pārbaudīt.")) << stored;
  }
  // Permissions are restored so the temporary tree can be entered and removed afterwards.
  std::filesystem::permissions(root_ / "locked", std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace tarvelo::invoice_system
