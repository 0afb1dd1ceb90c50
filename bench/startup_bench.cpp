// How fast the application starts, with a data home that is already migrated:
// the real executable's `--manage migrate --noinput`, its server from start to
// the first answer, and the desktop launcher's own part (data home, port, the
// migrations child, the server's start and the readiness poll, up to the
// window), each as the median of several runs, with the number of shared
// libraries each process maps (from /proc/<pid>/maps). Also the web view's own
// part (window to the first page loaded). A plain program; the launcher runs in
// this process (which links what the executable links), under the current
// display or a private Xvfb display when there is none.
//
// Goals on the development machine: migrate <= 30 ms, server start to first
// answer <= 60 ms, the launcher's own part <= 150 ms.
//
// Usage: startup_bench [program]   (default: <build>/tarvelo)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher.h"
#include "platform/child_process.h"
#include "process_maps.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using tarvelo::platform::ChildProcess;
using tarvelo::platform::ProcessSpec;

namespace {

std::optional<ChildProcess> start_private_display() {
  for (int n = 150; n < 250; ++n) {
    std::string number = std::to_string(n);
    if (fs::exists("/tmp/.X" + number + "-lock") || fs::exists("/tmp/.X11-unix/X" + number)) {
      continue;
    }
    ProcessSpec spec;
    spec.argv = {"/usr/bin/Xvfb", ":" + number, "-screen", "0", "1280x900x24", "-nolisten", "tcp"};
    spec.environment = {{"PATH", "/usr/bin:/bin"}};
    spec.output_file = "/dev/null";
    auto xvfb = ChildProcess::start(spec);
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

std::map<std::string, std::string> process_environment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// One GET / on 127.0.0.1:<port>: true once the first bytes of an answer came.
bool answers(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n\r\n";
    char head[5] = {};
    ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0 &&
         recv(fd, head, 5, MSG_WAITALL) == 5 && std::string(head, 5) == "HTTP/";
  }
  close(fd);
  return ok;
}

void print(const char* what, const std::vector<double>& times, double goal, size_t libraries) {
  std::printf("  %-52s %7.1f ms (goal <= %3.0f ms)  %3zu shared libraries\n", what, median(times),
              goal, libraries);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = TARVELO_BENCH_BUILD_DIR;
  const fs::path executable = argc > 1 ? fs::path(argv[1]) : build / "tarvelo";
  const fs::path home = build / "test-homes" / "bench" / "startup";
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("TARVELO_DATA_HOME", (home / "data").c_str(), 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  setenv("NO_AT_BRIDGE", "1", 0);

  // Migrate once, so the runs measure the start of an installed application.
  ProcessSpec migrate;
  migrate.argv = {executable.string(), "--manage", "migrate", "--noinput"};
  migrate.environment = process_environment();
  migrate.output_file = home / "migrate.log";
  if (ChildProcess::start(migrate).wait() != 0) {
    std::cerr << "startup_bench: the migration failed, see " << migrate.output_file << "\n";
    return 1;
  }

  // The migrations on a migrated data home.
  std::vector<double> migrate_times;
  for (int run = 0; run < 15; ++run) {
    auto started = clock_type::now();
    if (ChildProcess::start(migrate).wait() != 0) return 1;
    migrate_times.push_back(ms(clock_type::now() - started));
  }
  size_t migrate_libraries = 0;
  tarvelo::testing::run_held_at_first_output(migrate.argv, migrate.environment, [&](pid_t pid) {
    migrate_libraries = tarvelo::testing::mapped_libraries(pid).size();
  });

  // The server, from its start to the first answer.
  std::vector<double> server_times;
  size_t server_libraries = 0;
  for (int run = 0; run < 11; ++run) {
    const int port = free_port();
    ProcessSpec serve = migrate;
    serve.argv = {executable.string(), "--manage", "runserver", "127.0.0.1:" + std::to_string(port),
                  "--noreload"};
    serve.output_file = home / "server.log";
    auto started = clock_type::now();
    ChildProcess server = ChildProcess::start(serve);
    while (!answers(port)) {
      if (server.poll() || clock_type::now() - started > 30s) {
        std::cerr << "startup_bench: the server did not answer, see " << serve.output_file << "\n";
        return 1;
      }
      std::this_thread::sleep_for(200us);
    }
    server_times.push_back(ms(clock_type::now() - started));
    server_libraries = tarvelo::testing::mapped_libraries(server.pid()).size();
    server.stop(5s);
  }

  // The launcher, in this process, with the real children and window.
  std::optional<ChildProcess> xvfb;
  if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
    if (fs::exists("/usr/bin/Xvfb")) xvfb = start_private_display();
  }
  std::vector<double> own, web_view;
  size_t launcher_libraries = 0;
  for (int run = 0; xvfb || (getenv("DISPLAY") && *getenv("DISPLAY")); ++run) {
    if (run == 5) break;
    tarvelo::launcher::LauncherOptions options = tarvelo::launcher::default_launcher_options();
    options.program.prefix = {executable.string(), "--manage"};
    clock_type::time_point started, window_asked, page_shown;
    options.open_window = [&](const tarvelo::launcher::WebviewRequest& request) {
      window_asked = clock_type::now();
      // The window's libraries stay in this process after the first run.
      if (run == 0) launcher_libraries = tarvelo::testing::mapped_libraries(getpid()).size();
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
      std::cerr << "startup_bench: launcher run " << run << " failed (status " << status << ")\n";
      return 1;
    }
    own.push_back(ms(window_asked - started));
    web_view.push_back(ms(page_shown - window_asked));
  }

  std::printf("start-up on a migrated data home, medians:\n");
  print("--manage migrate --noinput (start to exit)", migrate_times, 30, migrate_libraries);
  print("--manage runserver (start to first answer)", server_times, 60, server_libraries);
  if (own.empty()) {
    std::printf("  launcher: no display and no Xvfb; skipped\n");
  } else {
    print("launcher's own part (start to the window)", own, 150, launcher_libraries);
    std::printf("  %-52s %7.1f ms\n", "web view's part (window to first page loaded)",
                median(web_view));
  }
  if (xvfb) xvfb->stop(5s);
  return 0;
}
