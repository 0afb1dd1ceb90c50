// What the executable's processes load, and `make run`'s script without a
// display. A command and the server map no window toolkit (GTK, WebKitGTK) and
// none of the libraries the modules load on first use; the script serves the
// start page on 127.0.0.1 and says where.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "core/data_home.h"
#include "e2e/desktop_ports_lock.h"
#include "e2e/wait_until.h"
#include "launcher/server_probe.h"
#include "platform/child_process.h"
#include "process_maps.h"
#include "server_process.h"
#include "test_dirs.h"

namespace tarvelo::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Checks which shared libraries the executable's processes have mapped, and runs the project's run
// script with no display variables set. The migrate command is held at its first output so that
// its mappings are read while it is still alive. The server's mappings are read only once a probe
// of its start page succeeds. The run-script test waits until the log names a loopback address and
// then probes it, holding the desktop ports lock for the whole run.
const std::string kTarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";

// Loaded on first use by the modules that need them, never at the start.
const char* const kLoadedOnFirstUse[] = {"libcairo", "libpango", "libvips", "libcurl",
                                         "libxml2",  "libicuuc", "libzip",  "libglib"};

std::string listed(const std::set<std::string>& libraries) {
  std::string text;
  for (const std::string& name : libraries) text += name + " ";
  return text;
}

// A library fails the check when its name begins with any entry of kLoadedOnFirstUse; rfind(lazy,
// 0) == 0 is a prefix test. An empty set also fails, since it would pass every other check.
void expect_only_the_start_up_libraries(const std::set<std::string>& libraries,
                                        const std::string& process) {
  EXPECT_FALSE(libraries.empty()) << process;
  EXPECT_FALSE(maps_window_toolkit(libraries)) << process << " maps " << listed(libraries);
  for (const std::string& name : libraries) {
    for (const char* lazy : kLoadedOnFirstUse) {
      EXPECT_NE(name.rfind(lazy, 0), 0u)
          << process << " maps " << name << ": declare its module's dependency as LAZY_DEPS";
    }
  }
}

TEST(StartUp, ACommandAndTheServerMapNoWindowToolkit) {
  const fs::path home = fresh_test_dir("data-home");
  std::map<std::string, std::string> env = core::process_environment();
  env["TARVELO_DATA_HOME"] = home.string();
  std::set<std::string> migrate;
  // The callback runs while the command is held at its first output, so the mappings come from the
  // live process; the command must then exit with 0.
  EXPECT_EQ(run_held_at_first_output({kTarvelo, "--manage", "migrate", "--noinput"}, env,
                                     [&](pid_t pid) { migrate = mapped_libraries(pid); }),
            0);
  expect_only_the_start_up_libraries(migrate, "--manage migrate");

  ServerProcess server("startup-server", {});
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  // Probes the start page until it answers ok, so the server has served at least one request
  // before its mappings are read.
  ASSERT_TRUE(e2e::wait_until(120s, [&] { return launcher::probe_server(url, "", 1s).ok; }))
      << read_file(server.log_path());
  expect_only_the_start_up_libraries(mapped_libraries(server.pid()), "--manage runserver");
}

TEST(StartUp, MakeRunWithoutADisplayServesTheStartPageAndSaysWhere) {
  e2e::DesktopPortsLock ports_lock;  // until the script's server has ended
  const fs::path home = fresh_test_dir("make-run");
  platform::ProcessSpec spec;
  spec.argv = {"/bin/bash", std::string(TARVELO_TEST_SOURCE_DIR) + "/scripts/run"};
  spec.environment = core::process_environment();
  spec.environment.erase("DISPLAY");
  spec.environment.erase("WAYLAND_DISPLAY");
  spec.environment["BUILD_DIR"] = TARVELO_TEST_BUILD_DIR;
  spec.environment["TARVELO_DATA_HOME"] = (home / "data").string();
  spec.environment["HOME"] = home.string();
  spec.output_file = home / "run.log";
  platform::ChildProcess run = platform::ChildProcess::start(spec);

  std::smatch match;
  std::string output;
  // Accepts only ports 8700 to 8799 in the address the script prints.
  const std::regex address("http://127\\.0\\.0\\.1:(87\\d\\d)/");
  // Also stops waiting when the script has exited, because then poll() has a value. This wait's
  // result is not checked; the assertion after it decides.
  e2e::wait_until(120s, [&] {
    output = read_file(home / "run.log");
    return std::regex_search(output, match, address) || run.poll().has_value();
  });
  ASSERT_TRUE(std::regex_search(output, match, address)) << output;
  EXPECT_NE(output.find("Ctrl+C"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(home / "data" / "data" / "db.sqlite3"));  // migrated first

  const std::string url = match[0].str();
  EXPECT_TRUE(e2e::wait_until(120s, [&] { return launcher::probe_server(url, "", 1s).ok; }))
      << read_file(home / "run.log");
  // stop must end the script within 10 seconds and return a value.
  EXPECT_TRUE(run.stop(10s).has_value());
}

}  // namespace
}  // namespace tarvelo::testing
