// The real executable as the desktop launcher under a private Xvfb display: a
// new data home is migrated, the server starts, a window titled "Tarvelo" opens
// within a 768 px high screen and shows the start page (a screenshot is kept under
// <build>/test-artifacts/), and closing the window stops the server and ends the launcher with
// status 0. Whatever way the launcher ends otherwise (its display goes away, a stop signal
// while it says the server stopped, it is killed), its server does not keep serving.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/desktop_ports_lock.h"
#include "e2e/launcher_xvfb.h"
#include "e2e/server_process.h"
#include "platform/child_process.h"
#include "sanitizer_options.h"
#include "test_dirs.h"

// Last: Xlib defines macros (None, Status, Bool) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "e2e/x_windows.h"

namespace tarvelo {
namespace {

using e2e::wait_until;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using tarvelo::testing::read_file;

// Standard deviation of the screenshot's grey levels (0 for a blank picture).
double picture_spread(const fs::path& png) {
  platform::ProcessSpec spec;
  fs::path out = png.parent_path() / "spread.txt";
  fs::remove(out);
  spec.argv = {"convert", png.string(), "-colorspace",
               "Gray",    "-format",    "%[fx:standard_deviation]",
               "info:"};
  spec.environment = {{"PATH", "/usr/bin:/bin"}};
  spec.output_file = out;
  platform::ChildProcess::start(spec).wait_for(30s);
  try {
    return std::stod(read_file(out));
  } catch (const std::exception&) {
    return 0;
  }
}

// The executable lists the server command among its management commands.
bool has_server_command(const std::string& tarvelo, const fs::path& home) {
  platform::ProcessSpec spec;
  spec.argv = {tarvelo, "--manage", "--help"};
  spec.environment = {{"PATH", "/usr/bin:/bin"}, {"TARVELO_DATA_HOME", (home / "data").string()}};
  testing::keep_sanitizer_options(spec.environment);
  spec.output_file = home / "help.txt";
  platform::ChildProcess::start(spec).wait_for(30s);
  return read_file(home / "help.txt").find("runserver") != std::string::npos;
}

// Running, not a zombie.
bool alive(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  auto close_paren = stat.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < stat.size() &&
         stat[close_paren + 2] != 'Z';
}

TEST(LauncherWindow, ShowsTheStartPageAndStopsTheServerWhenClosed) {
  if (!e2e::PrivateDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
  e2e::DesktopPortsLock ports_lock;  // until the launcher and its server have ended
  const fs::path home = testing::fresh_test_dir("e2e/launcher_window");
  const fs::path data = home / "data";
  const fs::path artifacts = fs::path(TARVELO_TEST_BUILD_DIR) / "test-artifacts";
  fs::create_directories(artifacts);
  const std::string tarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";
  if (!has_server_command(tarvelo, home)) GTEST_SKIP() << "tarvelo has no runserver command yet";

  // A screen lower than the window's wished 800 px.
  e2e::PrivateDisplay xvfb(home / "xvfb.log", "1366x768x24");
  ASSERT_FALSE(xvfb.name().empty()) << read_file(home / "xvfb.log");
  const std::string display_name = xvfb.name();
  Display* display = XOpenDisplay(display_name.c_str());
  ASSERT_NE(display, nullptr);

  platform::ProcessSpec spec;
  spec.argv = {tarvelo};
  spec.environment = {{"PATH", "/usr/bin:/bin"},
                      {"HOME", home.string()},
                      {"DISPLAY", display_name},
                      {"TARVELO_DATA_HOME", data.string()},
                      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                      {"NO_AT_BRIDGE", "1"}};
  testing::keep_sanitizer_options(spec.environment);
  spec.output_file = home / "launcher-output.log";
  platform::ChildProcess launcher = platform::ChildProcess::start(spec);
  // Whatever fails below, the launcher is asked to stop, so it stops its server.
  struct PoliteStop {
    platform::ChildProcess& child;
    ~PoliteStop() { child.stop(std::chrono::seconds(20)); }
  } polite_stop{launcher};
  const fs::path log = data / "logs" / "launcher.log";

  std::optional<Window> window;
  bool shown = wait_until(120s, [&] {
    window = e2e::find_window(display, DefaultRootWindow(display), "Tarvelo");
    return window.has_value() || launcher.poll().has_value();
  });
  const std::string output = read_file(home / "launcher-output.log");
  ASSERT_TRUE(shown && window) << output << read_file(log);
  // The window opens within the screen.
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
  EXPECT_LE(attributes.height, 768);
  EXPECT_LE(attributes.width, 1366);
  EXPECT_GE(attributes.width, 1024);

  // The web view paints its first page a while after the window maps.
  const fs::path screenshot = artifacts / "launcher_window.png";
  platform::ProcessSpec shot;
  shot.argv = {"import", "-display", display_name, "-window", "root", screenshot.string()};
  shot.environment = {{"PATH", "/usr/bin:/bin"}};
  shot.output_file = home / "import.log";
  EXPECT_TRUE(wait_until(120s, [&] {
    return platform::ChildProcess::start(shot).wait_for(30s) == 0 &&
           picture_spread(screenshot) > 0.02;
  })) << "the window shows a blank picture";

  std::smatch match;
  std::string log_text = read_file(log);
  ASSERT_TRUE(std::regex_search(
      log_text, match, std::regex("Starting Web desktop server on 127\\.0\\.0\\.1:(\\d+)\\.")));
  const pid_t server = testing::launcher_server_pid(std::stoi(match[1].str()), data);
  EXPECT_GT(server, 0);
  EXPECT_TRUE(fs::exists(data / "data" / "db.sqlite3"));

  e2e::request_close(display, *window);
  EXPECT_EQ(launcher.wait_for(60s), 0) << read_file(home / "launcher-output.log");
  log_text = read_file(log);
  EXPECT_NE(log_text.find("Desktop database migrations completed."), std::string::npos);
  EXPECT_EQ(log_text.substr(log_text.size() - std::string("Web desktop server stopped.\n").size()),
            "Web desktop server stopped.\n");
  EXPECT_FALSE(alive(server)) << "the server still runs";

  XCloseDisplay(display);
}

// The real launcher under `display_name`, its output in <home>/launcher-output.log.
platform::ChildProcess start_launcher(const std::string& tarvelo, const fs::path& home,
                                      const std::string& display_name) {
  platform::ProcessSpec spec;
  spec.argv = {tarvelo};
  spec.environment = {{"PATH", "/usr/bin:/bin"},
                      {"HOME", home.string()},
                      {"DISPLAY", display_name},
                      {"TARVELO_DATA_HOME", (home / "data").string()},
                      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                      {"NO_AT_BRIDGE", "1"}};
  testing::keep_sanitizer_options(spec.environment);
  spec.output_file = home / "launcher-output.log";
  return platform::ChildProcess::start(spec);
}

// The port the launcher's server was started on, once the log names it; 0
// when the launcher ended first.
int server_port(const fs::path& log, platform::ChildProcess& launcher) {
  std::smatch match;
  std::string text;
  const std::regex started("Starting Web desktop server on 127\\.0\\.0\\.1:(\\d+)\\.");
  wait_until(120s, [&] {
    text = read_file(log);
    return std::regex_search(text, match, started) || launcher.poll().has_value();
  });
  return std::regex_search(text, match, started) ? std::stoi(match[1].str()) : 0;
}

TEST(LauncherWindow, LosingTheDisplayStopsTheServerAndSaysSo) {
  if (!e2e::PrivateDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
  e2e::DesktopPortsLock ports_lock;  // until the launcher and its server have ended
  const fs::path home = testing::fresh_test_dir("e2e/launcher_display_lost");
  const std::string tarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";
  std::optional<e2e::PrivateDisplay> xvfb;
  xvfb.emplace(home / "xvfb.log");
  ASSERT_FALSE(xvfb->name().empty()) << read_file(home / "xvfb.log");
  Display* display = XOpenDisplay(xvfb->name().c_str());
  ASSERT_NE(display, nullptr);

  platform::ChildProcess launcher = start_launcher(tarvelo, home, xvfb->name());
  const fs::path log = home / "data" / "logs" / "launcher.log";
  const int port = server_port(log, launcher);
  ASSERT_NE(port, 0) << read_file(home / "launcher-output.log");
  ASSERT_TRUE(wait_until(120s, [&] {
    return e2e::find_window(display, DefaultRootWindow(display), "Tarvelo").has_value() ||
           launcher.poll().has_value();
  }));
  ASSERT_FALSE(launcher.poll()) << read_file(home / "launcher-output.log");
  const pid_t server = testing::launcher_server_pid(port, home / "data");
  ASSERT_GT(server, 0);

  XCloseDisplay(display);
  xvfb.reset();  // the X server stops under the running window
  EXPECT_TRUE(wait_until(60s, [&] { return !alive(server); })) << "the server still runs";
  EXPECT_EQ(launcher.wait_for(30s), 1);
  const std::string text = read_file(log);
  EXPECT_EQ(text.substr(text.size() - std::string("Web desktop server stopped.\n").size()),
            "Web desktop server stopped.\n");
  EXPECT_NE(read_file(home / "launcher-output.log").find("lost its display"), std::string::npos);
}

// A stop signal ends the window also while it holds its modal dialog (here
// the notice that the server stopped): the launcher closes as after a close
// of the window, and says the server stopped.
TEST(LauncherWindow, EndsOnSigtermWhileItSaysTheServerStopped) {
  if (!e2e::PrivateDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
  e2e::DesktopPortsLock ports_lock;  // until the launcher and its server have ended
  const fs::path home = testing::fresh_test_dir("e2e/launcher_sigterm_dialog");
  const std::string tarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";
  e2e::PrivateDisplay xvfb(home / "xvfb.log");
  ASSERT_FALSE(xvfb.name().empty()) << read_file(home / "xvfb.log");
  Display* display = XOpenDisplay(xvfb.name().c_str());
  ASSERT_NE(display, nullptr);

  platform::ChildProcess launcher = start_launcher(tarvelo, home, xvfb.name());
  struct PoliteStop {
    platform::ChildProcess& child;
    ~PoliteStop() { child.stop(std::chrono::seconds(20)); }
  } polite_stop{launcher};
  const fs::path log = home / "data" / "logs" / "launcher.log";
  const int port = server_port(log, launcher);
  ASSERT_NE(port, 0) << read_file(home / "launcher-output.log");
  ASSERT_TRUE(wait_until(120s, [&] {
    return e2e::find_window(display, DefaultRootWindow(display), "Tarvelo").has_value() ||
           launcher.poll().has_value();
  }));
  pid_t server = -1;
  ASSERT_TRUE(wait_until(
      60s, [&] { return (server = testing::launcher_server_pid(port, home / "data")) > 0; }));

  kill(server, SIGKILL);
  ASSERT_TRUE(wait_until(120s, [&] {
    return e2e::find_window(display, DefaultRootWindow(display), "Tarvelo serveris ir apstājies")
               .has_value() ||
           launcher.poll().has_value();
  })) << "the window did not say the server stopped";
  ASSERT_FALSE(launcher.poll()) << read_file(home / "launcher-output.log");

  kill(launcher.pid(), SIGTERM);
  EXPECT_EQ(launcher.wait_for(60s), 0) << read_file(home / "launcher-output.log");
  EXPECT_FALSE(alive(server));
  const std::string text = read_file(log);
  EXPECT_EQ(text.substr(text.size() - std::string("Web desktop server stopped.\n").size()),
            "Web desktop server stopped.\n");
  XCloseDisplay(display);
}

TEST(LauncherWindow, KillingTheLauncherStopsTheServer) {
  if (!e2e::PrivateDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
  e2e::DesktopPortsLock ports_lock;  // until the launcher and its server have ended
  const fs::path home = testing::fresh_test_dir("e2e/launcher_killed");
  const std::string tarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";
  e2e::PrivateDisplay xvfb(home / "xvfb.log");
  ASSERT_FALSE(xvfb.name().empty()) << read_file(home / "xvfb.log");

  platform::ChildProcess launcher = start_launcher(tarvelo, home, xvfb.name());
  const int port = server_port(home / "data" / "logs" / "launcher.log", launcher);
  ASSERT_NE(port, 0) << read_file(home / "launcher-output.log");
  pid_t server = -1;
  ASSERT_TRUE(wait_until(
      60s, [&] { return (server = testing::launcher_server_pid(port, home / "data")) > 0; }));

  kill(launcher.pid(), SIGKILL);
  launcher.wait();
  EXPECT_TRUE(wait_until(60s, [&] { return !alive(server); }))
      << "the server outlived its launcher";
}

}  // namespace
}  // namespace tarvelo
