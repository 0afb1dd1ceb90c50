// How long the desktop launcher takes from its start to the window showing the
// start page, with a database that is already migrated. A plain program: it runs
// the real executable's children (migrate, runserver) and the real window, under
// the current display or a private Xvfb display when there is none.
//
// Prints, as the median of several runs: our own part (data home, port, the
// migrations child, the server's start and the readiness poll, up to the window)
// and the web view's part (window creation to the first page loaded). Goal: our
// own part at most 1 s.
//
// Usage: launcher_start_bench [program]   (default: <build>/tarvelo)
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "core/app_paths.h"
#include "launcher/launcher.h"
#include "platform/child_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace {

std::optional<tarvelo::platform::ChildProcess> start_private_display() {
  for (int n = 150; n < 250; ++n) {
    std::string number = std::to_string(n);
    if (fs::exists("/tmp/.X" + number + "-lock") || fs::exists("/tmp/.X11-unix/X" + number)) {
      continue;
    }
    tarvelo::platform::ProcessSpec spec;
    spec.argv = {"/usr/bin/Xvfb", ":" + number, "-screen", "0", "1280x900x24", "-nolisten", "tcp"};
    spec.environment = {{"PATH", "/usr/bin:/bin"}};
    spec.output_file = "/dev/null";
    auto xvfb = tarvelo::platform::ChildProcess::start(spec);
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + number); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return xvfb;
  }
  return std::nullopt;
}

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = TARVELO_BENCH_BUILD_DIR;
  // The program to measure: <build>/tarvelo unless another one is named.
  const fs::path executable = argc > 1 ? fs::path(argv[1]) : build / "tarvelo";
  const fs::path home = build / "test-homes" / "bench" / "launcher_start";
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("TARVELO_DATA_HOME", (home / "data").c_str(), 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  setenv("NO_AT_BRIDGE", "1", 0);

  std::optional<tarvelo::platform::ChildProcess> xvfb;
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    if (!fs::exists("/usr/bin/Xvfb")) {
      std::cout << "launcher_start_bench: no display and no Xvfb; skipped\n";
      return 0;
    }
    xvfb = start_private_display();
  }

  // Migrate once, so the runs measure the start of an installed application.
  tarvelo::platform::ProcessSpec migrate;
  migrate.argv = {executable.string(), "--manage", "migrate", "--noinput"};
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    migrate.environment[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  migrate.output_file = home / "migrate.log";
  if (tarvelo::platform::ChildProcess::start(migrate).wait() != 0) {
    std::cerr << "launcher_start_bench: the migration failed, see " << migrate.output_file << "\n";
    return 1;
  }

  const int runs = 5;
  std::vector<double> own, web_view, total;
  for (int run = 0; run < runs; ++run) {
    tarvelo::launcher::LauncherOptions options = tarvelo::launcher::default_launcher_options();
    options.program.prefix = {executable.string(), "--manage"};
    clock_type::time_point started = clock_type::now(), window_asked, page_shown;
    options.open_window = [&](const tarvelo::launcher::WebviewRequest& request) {
      window_asked = clock_type::now();
      tarvelo::launcher::WebviewRequest shown = request;
      shown.window_module = build / "tarvelo-window.so";
      shown.on_first_page_loaded = [&] {
        page_shown = clock_type::now();
        raise(SIGHUP);  // the window closes on SIGHUP
      };
      tarvelo::launcher::open_webview(shown);
    };
    started = clock_type::now();
    int status = tarvelo::launcher::run_launcher(std::move(options));
    if (status != 0 || page_shown == clock_type::time_point{}) {
      std::cerr << "launcher_start_bench: run " << run << " failed (status " << status << ")\n";
      return 1;
    }
    own.push_back(ms(window_asked - started));
    web_view.push_back(ms(page_shown - window_asked));
    total.push_back(ms(page_shown - started));
  }
  std::printf("launcher start to start page, median of %d runs:\n", runs);
  std::printf(
      "  own part (data home, port, migrations child, server start and poll): %.0f ms "
      "(goal <= 1000 ms)\n",
      median(own));
  std::printf("  web view part (window to first page loaded): %.0f ms\n", median(web_view));
  std::printf("  total: %.0f ms\n", median(total));
  if (xvfb) xvfb->stop(5s);
  return 0;
}
