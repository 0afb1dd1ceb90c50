// The desktop window keeps working when what it stands on changes under it:
// the real server in the window's engine (WebKitGTK) under a private Xvfb
// display. The desktop's opener, standing in for xdg-open, knows no
// application for the PDF only after 5 s: the page that asked to open it is
// told so then. Then WebKit's network process, which holds the window's
// cookies, is killed: the page loaded next still comes from the server with
// its proof (and so gets the bridge it reports through), and the user is
// still logged in; the window's cookie store is private while it runs and
// gone once it has closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "e2e/launcher_xvfb.h"
#include "e2e/window_launch.h"
#include "framework/server_proof.h"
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

constexpr const char* kInvoicePdf = "REK-261217-1_LV.pdf";

// Run in every page of the server's origin. The first run makes the user,
// who logs in; the first page after that asks to open the invoice's PDF and
// reports the answer and how long it took; after that the page is loaded
// again and again, as a user clicking on, each load reporting when it
// started and whether it was the login page.
constexpr const char* kDriver = R"(
(function () {
  var bridge = window.tarveloDesktop;
  if (!bridge) return;
  function report(name, value) {
    var text = JSON.stringify(value);
    return bridge.save_download(name + '.xml', btoa(unescape(encodeURIComponent(text))));
  }
  function set(selector, value) { document.querySelector(selector).value = value; }
  function submit(text) {
    Array.prototype.find.call(document.querySelectorAll('button'), function (b) {
      return b.textContent.trim() === text;
    }).click();
  }
  function again() {
    setTimeout(function () { location.hash = 'again'; location.reload(); }, 300);
  }
  var loginPage = !!document.querySelector('#id_password');
  if (location.hash === '#again') {
    report('loaded', { started: performance.timeOrigin, login: loginPage }).then(again);
    return;
  }
  if (document.querySelector('#id_password1')) {
    set('#id_username', 'anna');
    set('#id_password1', PASSWORD);
    set('#id_password2', PASSWORD);
    set('#id_documents_folder', FOLDER);
    submit('Izveidot administratoru');
    return;
  }
  if (location.pathname === '/password-recovery/code/') {
    location.href = '/';
    return;
  }
  if (loginPage) {
    set('#id_username', 'anna');
    set('#id_password', PASSWORD);
    submit('Pieslēgties');
    return;
  }
  var asked = Date.now();
  bridge.open_document_file(INVOICE).then(function (answer) {
    return report('late-open', { answer: answer, waited: Date.now() - asked });
  }).then(again);
})();
)";

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Kills this process's WebKit network processes; how many it killed.
int kill_network_processes() {
  int killed = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    const auto close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(close_paren + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != getpid() ||
        read_file(entry.path() / "cmdline").find("WebKitNetworkProcess") == std::string::npos)
      continue;
    if (kill(std::stoi(name), SIGKILL) == 0) ++killed;
  }
  return killed;
}

// The "loaded" report that started last; null when there is none.
nlohmann::json latest_load(const fs::path& documents) {
  nlohmann::json latest;
  for (const auto& entry : fs::directory_iterator(documents)) {
    if (entry.path().filename().string().rfind("loaded", 0) != 0) continue;
    const nlohmann::json report =
        nlohmann::json::parse(read_file(entry.path()), nullptr, /*allow_exceptions=*/false);
    if (report.is_object() && report["started"].is_number() &&
        (latest.is_null() || report["started"].get<double>() > latest["started"].get<double>()))
      latest = report;
  }
  return latest;
}

// The HttpOnly flag of each cookie a cookie store holds, by name.
std::map<std::string, bool> stored_cookies(const fs::path& store) {
  std::map<std::string, bool> cookies;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, isHttpOnly FROM moz_cookies", -1, &rows, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(rows) == SQLITE_ROW)
        cookies[reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))] =
            sqlite3_column_int(rows, 1) != 0;
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(db);
  return cookies;
}

// The window's cookie stores in `folder` (none when it does not exist).
std::vector<fs::path> cookie_stores(const fs::path& folder) {
  std::vector<fs::path> stores;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename().string().rfind("cookies-", 0) == 0) stores.push_back(entry.path());
  return stores;
}

TEST(LauncherWindowRecovery, SaysALateOpenerFailureAndServesThePagesAfterANetworkRestart) {
  if (!e2e::PrivateDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path home = testing::fresh_test_dir("e2e/launcher_window_recovery");
  e2e::PrivateDisplay display(home / "xvfb.log");
  ASSERT_FALSE(display.name().empty()) << read_file(home / "xvfb.log");
  const fs::path data = home / "data";
  const fs::path documents = home / "Dokumenti";
  e2e::store_documents_folder(data, documents);
  std::ofstream(documents / kInvoicePdf) << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  e2e::use_window_environment(home, display.name(), "sleep 5\nexit 3\n");

  const std::string driver =
      "var INVOICE = " + nlohmann::json((documents / kInvoicePdf).string()).dump() + ";\n" +
      "var FOLDER = " + nlohmann::json(documents.string()).dump() + ";\n" +
      "var PASSWORD = 'Zalais-kalns-2024';\n" + kDriver;
  // A store that a crashed window left (its process long gone) holds a
  // login nobody uses: the next window removes it.
  const fs::path store_folder = data / "window";
  const fs::path stale = store_folder / "cookies-999999999.sqlite";
  fs::create_directories(store_folder);
  std::ofstream(stale) << "left behind";
  launcher::LauncherOptions options = e2e::window_launch_options(data, home, driver);
  std::ostringstream err;
  options.error_stream = &err;

  // Once the opener's answer is in, the network process is killed; once a
  // page that started after that has reported, the window is closed as a user
  // would. Should any step never come, a session's end closes the window
  // (after a generous limit: WebKit's processes start slowly on a busy machine).
  std::atomic<bool> finished{false};
  std::atomic<int> killed{0};
  std::atomic<double> killed_at{0};
  std::atomic<bool> loaded_after{false};
  // The store while the window runs: only this user may look into its folder.
  std::atomic<int> store_mode{-1};
  std::atomic<bool> store_seen{false};
  std::map<std::string, bool> stored;  // written by the thread, read after its join
  std::thread driver_thread([&] {
    Display* x = XOpenDisplay(display.name().c_str());
    const bool closed = e2e::wait_until(600s, [&] {
      if (!killed && fs::exists(documents / "late-open.xml")) {
        const std::vector<fs::path> stores = cookie_stores(store_folder);
        store_seen = !stores.empty();
        for (const fs::path& store : stores)
          if (store.extension() == ".sqlite") stored = stored_cookies(store);
        struct stat seen {};
        if (::stat(store_folder.c_str(), &seen) == 0) store_mode = seen.st_mode & 07777;
        killed_at = now_ms();
        killed = kill_network_processes();
      }
      const nlohmann::json latest = latest_load(documents);
      if (killed && !loaded_after && latest.is_object() &&
          latest["started"].get<double>() > killed_at) {
        loaded_after = true;
        if (x) {
          if (std::optional<Window> window = e2e::find_window(x, DefaultRootWindow(x), "Tarvelo"))
            e2e::request_close(x, *window);
        }
      }
      return finished.load();
    });
    if (x) XCloseDisplay(x);
    if (!closed) kill(getpid(), SIGTERM);
  });
  const int status = launcher::run_launcher(std::move(options));
  finished = true;
  driver_thread.join();
  EXPECT_EQ(status, 0) << err.str();

  // The opener's failure came after 5 s, and the page was told then.
  const nlohmann::json late = nlohmann::json::parse(read_file(documents / "late-open.xml"), nullptr,
                                                    /*allow_exceptions=*/false);
  ASSERT_TRUE(late.is_object()) << "the page did not report the opener's answer" << err.str();
  EXPECT_EQ(late["answer"],
            nlohmann::json({{"success", false},
                            {"error",
                             "Failu neizdevās atvērt: šajā datorā nav programmas, kas to "
                             "atvērtu. Fails: " +
                                 fs::canonical(documents / kInvoicePdf).string()}}));
  EXPECT_GE(late["waited"].get<double>(), 4000) << late.dump();

  EXPECT_GE(killed, 1) << "no network process of the window was found";
  EXPECT_TRUE(loaded_after) << "no page reached the server after the network process restarted";
  // The login outlived the network process.
  EXPECT_EQ(latest_load(documents)["login"], false)
      << "the page after the network process restarted was the login page";
  EXPECT_TRUE(store_seen) << "the window kept no cookie store";
  EXPECT_EQ(store_mode, 0700);
  // The store holds the session cookie, HttpOnly, and never the window's
  // own challenge (a cookie of this session only).
  EXPECT_EQ(stored.count("sessionid"), 1u);
  EXPECT_TRUE(stored["sessionid"]);
  EXPECT_EQ(stored.count(framework::SERVER_CHALLENGE_COOKIE), 0u);
  EXPECT_TRUE(cookie_stores(store_folder).empty()) << "the store outlived the window";
  EXPECT_FALSE(fs::exists(stale));
}

}  // namespace
}  // namespace tarvelo
