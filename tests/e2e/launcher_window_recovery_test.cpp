// The desktop window keeps working when what it stands on changes under it:
// the real server in the window's engine (WebKitGTK) under a private Xvfb
// display. The desktop's opener, standing in for xdg-open, knows no
// application for the PDF only after 5 s: the page that asked to open it is
// told so then. Then WebKit's network process, which holds the window's
// challenge cookie, is killed: the page loaded next still comes from the
// server with its proof (and so gets the bridge it reports through).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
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

constexpr const char* kInvoicePdf = "REK-261217-1_LV.pdf";

// Run in every page of the server's origin. The first page asks to open the
// invoice's PDF and reports the answer and how long it took; after that the
// page is loaded again and again, as a user clicking on, each load reporting
// when it started.
constexpr const char* kDriver = R"(
(function () {
  var bridge = window.tarveloDesktop;
  if (!bridge) return;
  function report(name, value) {
    var text = JSON.stringify(value);
    return bridge.save_download(name + '.xml', btoa(unescape(encodeURIComponent(text))));
  }
  function again() {
    setTimeout(function () { location.hash = 'again'; location.reload(); }, 300);
  }
  if (location.hash === '#again') {
    report('loaded', { started: performance.timeOrigin }).then(again);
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

// The latest start that a "loaded" report gives; 0 when there is none.
double latest_load(const fs::path& documents) {
  double latest = 0;
  for (const auto& entry : fs::directory_iterator(documents)) {
    if (entry.path().filename().string().rfind("loaded", 0) != 0) continue;
    const nlohmann::json report =
        nlohmann::json::parse(read_file(entry.path()), nullptr, /*allow_exceptions=*/false);
    if (report.is_object() && report["started"].is_number())
      latest = std::max(latest, report["started"].get<double>());
  }
  return latest;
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
      kDriver;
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
  std::thread driver_thread([&] {
    Display* x = XOpenDisplay(display.name().c_str());
    const bool closed = e2e::wait_until(600s, [&] {
      if (!killed && fs::exists(documents / "late-open.xml")) {
        killed_at = now_ms();
        killed = kill_network_processes();
      }
      if (killed && !loaded_after && latest_load(documents) > killed_at) {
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
}

}  // namespace
}  // namespace tarvelo
