// The window's script bridge as a page sees it: the launcher (in this process)
// runs a stand-in server whose page saves a download through the bridge and then
// closes the window for an update, under a private Xvfb display. The page also
// tries a frame of another origin that calls the bridge's channel directly, a
// move of the window to another origin, and a page of its own origin served
// without the server's proof; all must be refused. The page
// reports the window's preferred language (Latvian) the same way. Attachment
// answers are saved into the downloads folder, never over an earlier file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/launcher_xvfb.h"
#include "launcher/launcher.h"
#include "server_process.h"
#include "test_dirs.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using tarvelo::testing::read_file;

TEST(LauncherBridge, OnlyTheServersOwnPageSavesADownloadAndClosesTheWindow) {
  if (!e2e::PrivateDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path home = testing::fresh_test_dir("e2e/launcher_bridge");
  e2e::PrivateDisplay display(home / "xvfb.log");
  ASSERT_FALSE(display.name().empty()) << read_file(home / "xvfb.log");
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("HOME", home.c_str(), 1);  // the downloads folder is ~/Downloads here
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  setenv("NO_AT_BRIDGE", "1", 1);

  const fs::path data = home / "data";
  const fs::path documents = home / "Dokumenti";
  fs::create_directories(data / "config");
  std::ofstream(data / "config" / "document_storage.json")
      << "{\"documents_folder\": \"" << documents.string() << "\"}";
  fs::create_directories(home / "work");

  launcher::LauncherOptions options;
  options.environment = core::process_environment();
  options.environment["TARVELO_DATA_HOME"] = data.string();
  options.environment["STAND_IN_SERVER"] = "bridge";
  options.program.prefix = {TARVELO_STAND_IN_CHILD, "--manage"};
  options.program.working_dir = home / "work";
  // A port of the kernel's choosing, not the desktop range other launchers on
  // this machine take from.
  const int port = testing::free_loopback_port();
  options.ports = {port, port};
  options.channel_marker = home / "no-marker.json";
  options.window_module = TARVELO_WINDOW_MODULE;  // this test is not beside it
  std::ostringstream err;
  options.error_stream = &err;

  // The page asks for the second attachment once the first is on the disk, and
  // may close the window once both are; should it never do so, close it the way
  // a session would (after a generous limit: WebKit's own processes start
  // slowly on a loaded machine).
  std::atomic<bool> finished{false};
  std::thread watchdog([&finished, &home] {
    const fs::path first = home / "Downloads" / "faktura 1.pdf";
    const fs::path second = home / "Downloads" / "faktura 1-1.pdf";
    bool first_saved = false, proceeded = false;
    const bool closed = e2e::wait_until(300s, [&] {
      if (!first_saved && read_file(first) == "invoice") {
        std::ofstream(home / "work" / "first-saved") << "go";
        first_saved = true;
      }
      if (first_saved && !proceeded && read_file(second) == "invoice") {
        std::ofstream(home / "work" / "proceed") << "go";
        proceeded = true;
      }
      return finished.load();
    });
    if (!closed) kill(getpid(), SIGTERM);
  });
  int status = launcher::run_launcher(std::move(options));
  finished = true;
  watchdog.join();

  EXPECT_EQ(status, 0) << err.str();
  EXPECT_EQ(read_file(documents / "R-ins-12.pdf"), "invoice");
  EXPECT_FALSE(fs::exists(documents / "foreign.pdf"));
  EXPECT_FALSE(fs::exists(documents / "unproven.pdf"));
  EXPECT_FALSE(fs::exists(documents / "unproven-direct.pdf"));
  EXPECT_EQ(read_file(documents / "language.pdf"), "lv");  // the pages' language
  EXPECT_EQ(read_file(home / "Downloads" / "faktura 1.pdf"), "invoice");
  EXPECT_EQ(read_file(home / "Downloads" / "faktura 1-1.pdf"), "invoice");
  EXPECT_NE(read_file(data / "logs" / "launcher.log").find("Web desktop server stopped."),
            std::string::npos);
}

}  // namespace
}  // namespace tarvelo
