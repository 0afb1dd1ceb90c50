// The real server in the desktop window's own engine (WebKitGTK) under a
// private Xvfb display, its page area sized as a maximised window on a
// 1366x768 screen (1366x749): a page script (window_walk_driver.js) works the
// pages as a user would and writes what it measured through the window's
// bridge. Checked here: a refused first run keeps what was typed but the
// passwords and shows its submit button without a scroll; the key task from
// the dashboard (a client, two catalogue items, the save, the PDF) is 8
// actions with no scroll, none under the save bar; F5 and Ctrl+R (pressed on
// the display's keyboard) load the page again; the invoice form with an EU
// client and three lines has no control over a field and no sideways scroll;
// every download the pages offer (the invoice's PDF and XML, made and stored,
// the delivery-note PDF, the report PDF, the VIES evidence) is saved once, in
// the documents folder, which its message names beside the button pressed,
// moving nothing on the page, and the message opens it; the backup page names
// its archive and folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/launcher_xvfb.h"
#include "e2e/window_launch.h"
#include "launcher/launcher.h"
#include "server_process.h"
#include "test_dirs.h"

// Last: Xlib defines macros (None, Status, Bool) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "e2e/x_windows.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvelo::testing::read_file;

constexpr int kPageWidth = 1366;
constexpr int kPageHeight = 749;

nlohmann::json read_report(const fs::path& file) {
  return nlohmann::json::parse(read_file(file), nullptr, /*allow_exceptions=*/false);
}

TEST(LauncherWindowWalk, FirstRunInvoiceFormAndPdfDownloadInTheWindowsEngine) {
  if (!e2e::PrivateDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path home = testing::fresh_test_dir("e2e/launcher_window_walk");
  e2e::PrivateDisplay display(home / "xvfb.log", "1366x768x24");
  ASSERT_FALSE(display.name().empty()) << read_file(home / "xvfb.log");
  const fs::path data = home / "data";
  const fs::path documents = home / "Dokumenti";
  const fs::path typed_folder = home / "Mani dokumenti";

  // The desktop's opener, standing in for xdg-open: it notes what it was asked.
  const fs::path bin = home / "bin";
  fs::create_directories(bin);
  const fs::path opened = home / "opened.txt";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string()
                                  << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = bin.string() + ":/usr/bin:/bin";
  setenv("PATH", path.c_str(), 1);
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("HOME", home.c_str(), 1);  // the window's downloads folder is ~/Downloads
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // The walk reports through the bridge into the documents folder, which the
  // first run (typing another folder first) stores again.
  fs::create_directories(data / "config");
  std::ofstream(data / "config" / "document_storage.json")
      << nlohmann::json({{"documents_folder", documents.string()}}).dump();

  // With WALK_PAUSE set the walk stops at the filled invoice form (and the
  // test fails at its limit), so the window can be looked at on the display:
  // WALK_PAUSE=key at the key task's two lines, any other value at the
  // three lines of the EU client.
  nlohmann::json walk = {{"password", "Zalais-kalns-2024"},
                         {"typedFolder", typed_folder.string()},
                         {"documentsFolder", documents.string()},
                         {"clientPage", "/clients/1/"},
                         {"width", kPageWidth},
                         {"height", kPageHeight},
                         {"pause", getenv("WALK_PAUSE") ? getenv("WALK_PAUSE") : ""}};
  const std::string driver =
      "const WALK = " + walk.dump() + ";\n" +
      read_file(fs::path(TARVELO_TEST_SOURCE_DIR) / "tests/e2e/window_walk_driver.js");

  launcher::LauncherOptions options = e2e::window_launch_options(data, home, driver);
  // No VIES service answers here: the check leaves evidence that says so.
  options.environment["VIES_WSDL_URL"] =
      "http://127.0.0.1:" + std::to_string(testing::free_loopback_port()) + "/checkVatService.wsdl";
  std::ostringstream err;
  options.error_stream = &err;

  // The window opens at the screen's height and the launcher's width: size it
  // as a maximised window's page area, the way a window manager would. Should
  // the walk never close the window, a session's end does (after a generous
  // limit: WebKit's processes start slowly on a loaded machine).
  // When the walk asks for it, the reload keys are pressed as a user would.
  std::atomic<bool> finished{false};
  std::thread watchdog([&finished, &documents, name = display.name()] {
    Display* x = XOpenDisplay(name.c_str());
    bool sized = false;
    bool pressed_f5 = false;
    bool pressed_ctrl_r = false;
    const bool closed = e2e::wait_until(600s, [&] {
      std::optional<Window> window;
      if (x) window = e2e::find_window(x, DefaultRootWindow(x), "Tarvelo");
      if (window && !sized) {
        XMoveResizeWindow(x, *window, 0, 0, kPageWidth, kPageHeight);
        XFlush(x);
        sized = true;
      }
      if (window && !pressed_f5 && fs::exists(documents / "press-f5.xml")) {
        e2e::press_key(x, *window, XK_F5);
        pressed_f5 = true;
      }
      if (window && !pressed_ctrl_r && fs::exists(documents / "press-ctrl-r.xml")) {
        e2e::press_key(x, *window, XK_r, /*control=*/true);
        pressed_ctrl_r = true;
      }
      return finished.load();
    });
    if (x) XCloseDisplay(x);
    if (!closed) kill(getpid(), SIGTERM);
  });
  const int status = launcher::run_launcher(std::move(options));
  finished = true;
  watchdog.join();
  EXPECT_EQ(status, 0) << err.str();
  ASSERT_FALSE(fs::exists(documents / "error.xml")) << read_file(documents / "error.xml");
  // What the walk reports (through the bridge, as <name>.xml in the documents folder).
  const std::set<std::string> reports = {
      "first-run",    "key-task",   "press-f5",     "reload-f5", "press-ctrl-r", "reload-ctrl-r",
      "invoice-form", "notice",     "pdf",          "xml",       "stored-pdf",   "stored-xml",
      "note-pdf",     "report-pdf", "evidence-pdf", "backup",    "backup-folder"};

  // A refused first run keeps the folder and the name, never a password, and
  // its submit button is in view without a scroll.
  const nlohmann::json first_run = read_report(documents / "first-run.xml");
  ASSERT_TRUE(first_run.is_object()) << "the walk did not reach the first run";
  EXPECT_EQ(first_run["folder"], typed_folder.string());
  EXPECT_EQ(first_run["username"], "anna");
  EXPECT_EQ(first_run["password1"], "");
  EXPECT_EQ(first_run["innerHeight"], kPageHeight);
  EXPECT_EQ(first_run["scrollY"], 0);
  EXPECT_LE(first_run["submitBottom"].get<double>(), kPageHeight) << first_run.dump();

  // The key task from the dashboard: 8 actions, each on something in view,
  // with no scroll and nothing of it under the save bar; the second line's
  // item and price are whole above the bar. The PDF's answer comes beside
  // its button, in view, and nothing on the page moves.
  const nlohmann::json task = read_report(documents / "key-task.xml");
  ASSERT_TRUE(task.is_object()) << "the walk did not reach the key task's PDF";
  ASSERT_EQ(task["actions"].size(), 8u) << task.dump();
  for (const auto& action : task["actions"]) {
    EXPECT_EQ(action["seen"], true) << action.dump();
    EXPECT_EQ(action["scrollY"], 0) << action.dump();
  }
  ASSERT_EQ(task["second"].size(), 2u) << task.dump();
  for (const auto& field : task["second"]) EXPECT_EQ(field["whole"], true) << field.dump();
  EXPECT_EQ(task["success"], true) << task.dump();
  EXPECT_EQ(task["answer"], nlohmann::json({{"inView", true}, {"beside", true}})) << task.dump();
  EXPECT_EQ(task["moved"], nlohmann::json::array()) << task.dump();

  // F5 and Ctrl+R load the page again.
  for (const char* name : {"reload-f5", "reload-ctrl-r"}) {
    const nlohmann::json reload = read_report(documents / (std::string(name) + ".xml"));
    ASSERT_TRUE(reload.is_object()) << name << ": the key did not load the page again";
    EXPECT_EQ(reload["type"], "reload") << name << reload.dump();
    EXPECT_EQ(reload["path"].get<std::string>().rfind("/invoices/", 0), 0u) << reload.dump();
  }

  // The invoice form with an EU client and three lines: the add-line button
  // covers no field, and the lines table fits its card.
  const nlohmann::json form = read_report(documents / "invoice-form.xml");
  ASSERT_TRUE(form.is_object()) << "the walk did not reach the invoice form";
  EXPECT_EQ(form["innerWidth"], kPageWidth);
  EXPECT_EQ(form["referenceShown"], true);
  EXPECT_EQ(form["coveredByAddLine"], nlohmann::json::array()) << form.dump();
  EXPECT_EQ(form["addLineInView"], true) << form.dump();
  EXPECT_EQ(form["fieldsOutsideTheirCells"], nlohmann::json::array()) << form.dump();
  EXPECT_LE(form["holderScrollWidth"].get<double>(), form["holderWidth"].get<double>())
      << form.dump();
  EXPECT_LE(form["pageScrollWidth"].get<double>(), kPageWidth) << form.dump();
  // The second line's item list (six catalogue items and none) opens on the
  // screen, finds by a word and picks what it found.
  const nlohmann::json items = form["itemList"];
  EXPECT_EQ(items["shown"], true) << form.dump();
  EXPECT_EQ(items["entries"], 7) << items.dump();
  EXPECT_GE(items["top"].get<double>(), 0) << items.dump();
  EXPECT_LE(items["bottom"].get<double>(), kPageHeight) << items.dump();
  EXPECT_EQ(items["found"], nlohmann::json::array({"Konsultācija (S-01)"})) << items.dump();
  EXPECT_EQ(items["picked"], "Konsultācija (S-01)");
  EXPECT_EQ(items["closed"], true);

  // A change of client that changes the lines' VAT says so beside the
  // lines' heading, moving no line down (none goes under the save bar).
  const nlohmann::json notice = read_report(documents / "notice.xml");
  ASSERT_TRUE(notice.is_object()) << "the walk did not reach the change of client";
  EXPECT_EQ(notice["shown"], true) << notice.dump();
  EXPECT_NE(notice["text"].get<std::string>().find("mainīta PVN likme"), std::string::npos);
  EXPECT_EQ(notice["whole"], true) << notice.dump();
  EXPECT_LE(notice["noticeBottom"].get<double>(), notice["barTop"].get<double>());
  for (const auto& moved : notice["moved"]) EXPECT_LE(moved.get<double>(), 0) << notice.dump();

  // Every download the pages offer (the invoice's PDF made and stored, its
  // XML made and stored, the delivery-note PDF, the report PDF, the VIES
  // evidence PDF) lands once, in the documents folder: its message names the
  // file there and offers to open it and its folder; the page stays, and
  // nothing lands in the downloads folder.
  std::set<fs::path> named;
  for (const char* name :
       {"pdf", "xml", "stored-pdf", "stored-xml", "note-pdf", "report-pdf", "evidence-pdf"}) {
    SCOPED_TRACE(name);
    const nlohmann::json answer = read_report(documents / (std::string(name) + ".xml"));
    ASSERT_TRUE(answer.is_object()) << "the walk did not reach it";
    EXPECT_EQ(answer["success"], true) << answer.dump();
    EXPECT_EQ(answer["stayed"], true);
    // Beside the button pressed, in view, and nothing of the page moved.
    EXPECT_EQ(answer["place"], nlohmann::json({{"inView", true}, {"beside", true}}))
        << answer.dump();
    EXPECT_EQ(answer["shifted"], nlohmann::json::array()) << answer.dump();
    const std::string file = answer["file"];
    ASSERT_EQ(file.rfind("Fails: ", 0), 0u) << answer.dump();
    const fs::path path = file.substr(7);
    EXPECT_EQ(path.parent_path(), documents);
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    named.insert(path);
    EXPECT_NE(answer["message"].get<std::string>().find("Atvērt failu"), std::string::npos);
    EXPECT_NE(answer["message"].get<std::string>().find("Atvērt mapi"), std::string::npos);
  }
  // The key task's PDF too.
  const std::string task_file = task["file"];
  ASSERT_EQ(task_file.rfind("Fails: ", 0), 0u) << task.dump();
  named.insert(task_file.substr(7));
  // The walk's own reports are the only other files there: no second copy.
  std::set<fs::path> landed;
  for (const auto& entry : fs::directory_iterator(documents))
    if (!reports.count(entry.path().stem().string())) landed.insert(entry.path());
  EXPECT_EQ(landed, named);
  EXPECT_EQ(named.size(), 6u);
  EXPECT_FALSE(fs::exists(home / "Downloads") && !fs::is_empty(home / "Downloads"))
      << "a second copy in ~/Downloads";
  // The delivery-note page says its PDF exists once it was made, its
  // message beside the button pressed: nothing above it moves.
  const nlohmann::json note = read_report(documents / "note-pdf.xml");
  EXPECT_EQ(note["state"].get<std::string>().rfind("PDF izveidots: PAV-", 0), 0u) << note.dump();
  EXPECT_EQ(note["moved"].get<double>(), 0) << note.dump();

  // The backup page names the archive it made and the backups folder; its
  // folder button opens the archive's own folder: through the window where
  // the window offers that, else the page names it without an error.
  const nlohmann::json backup = read_report(documents / "backup.xml");
  ASSERT_TRUE(backup.is_object()) << "the walk did not reach the backups";
  const fs::path backups = data / "backups";
  EXPECT_EQ(backup["folder"], backups.string());
  const fs::path archive = backup["latest"].get<std::string>();
  EXPECT_TRUE(fs::is_regular_file(archive)) << archive;
  EXPECT_EQ(archive.extension(), ".zip");
  EXPECT_EQ(archive.string().rfind(backups.string(), 0), 0u) << archive;
  const bool through_bridge = backup["throughBridge"];
  if (through_bridge) {
    EXPECT_EQ(backup["answer"]["success"], true) << backup.dump();
  } else {
    const nlohmann::json shown = read_report(documents / "backup-folder.xml");
    ASSERT_TRUE(shown.is_object()) << "the walk did not reach the folder button's answer";
    EXPECT_EQ(
        shown["messages"],
        nlohmann::json::array({{{"text", "Rezerves kopiju mape: " + archive.parent_path().string()},
                                {"danger", false}}}))
        << shown.dump();
  }

  // The opener runs detached: it may note the file a moment after the window closed.
  const std::string invoice_pdf = read_report(documents / "pdf.xml")["file"];
  const std::string expected_opened = fs::canonical(invoice_pdf.substr(7)).string() + "\n";
  const std::string expected_folder =
      through_bridge ? fs::canonical(archive.parent_path()).string() + "\n" : std::string();
  EXPECT_TRUE(e2e::wait_until(30s, [&] {
    return read_file(opened).size() >= expected_opened.size() + expected_folder.size();
  }));
  const std::string opened_text = read_file(opened);
  EXPECT_EQ(opened_text.substr(0, expected_opened.size()), expected_opened);
  EXPECT_EQ(opened_text.substr(expected_opened.size()), expected_folder);
}

}  // namespace
}  // namespace tarvelo
