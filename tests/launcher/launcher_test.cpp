// The launcher's steps with a stand-in child: port choice, migrations, the
// server's start, the readiness poll, the window and the shutdown.
#include "launcher/launcher.h"

#include <gmock/gmock.h>

#include <chrono>
#include <sstream>

#include "db/migrate_command.h"
#include "launcher/launcher_error.h"
#include "launcher/launcher_fixture.h"
#include "launcher/server_probe.h"
#include "sanitizer_options.h"

namespace tarvelo::launcher {
namespace {

using namespace std::chrono_literals;
using namespace fixture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fresh_test_home();
    work = home / "work";
    fs::create_directories(work);
    log = home / "data" / "logs" / "launcher.log";
    // The range is exactly two ports, first and first + 1, so a test can hold one of them to force
    // the next-port case or both to force the no-free-port case.
    ports.first = free_port_block(2);
    ports.last = ports.first + 1;
  }

  LauncherOptions options(const std::string& server_mode = "ok") {
    LauncherOptions o;
    // The environment is given in full rather than inherited, so the children see only these
    // entries plus what the launcher adds, and the tests can check those additions by name.
    o.environment = {{"PATH", "/usr/bin:/bin"},
                     {"HOME", home.string()},
                     {"TARVELO_DATA_HOME", (home / "data").string()},
                     {"STAND_IN_SERVER", server_mode}};
    tarvelo::testing::keep_sanitizer_options(o.environment);
    o.program.prefix = {TARVELO_STAND_IN_CHILD, "--manage"};
    o.program.working_dir = work;
    o.ports = ports;
    // The test never creates this file, so these runs read no build-channel marker.
    o.channel_marker = home / "no-marker.json";
    // Generous for a busy machine: these children answer and stop at once.
    o.server_timeout = 30s;
    o.shutdown_timeout = 30s;
    o.error_stream = &err;
    // The callback stands in for the real window: it records the request and, while the launcher
    // still waits on it, probes the server with the request's secret, so the test sees that the
    // server answered with that secret before the window closed.
    o.open_window = [this](const WebviewRequest& request) {
      window_url = request.url;
      window_origin = request.origin;
      // The window opens on a server that proves it knows this run's secret.
      window_secret = request.server_secret;
      server_answered_in_window = probe_server(request.url, request.server_secret, 30s).ok;
    };
    return o;
  }

  fs::path home, work, log;
  PortRange ports;
  std::ostringstream err;
  std::string window_url, window_origin, window_secret;
  bool server_answered_in_window = false;
};

TEST_F(LauncherTest, MigratesStartsWaitsShowsTheWindowAndStopsTheServer) {
  // Status 0 with nothing on the error stream is the whole run succeeding: port chosen, migrated,
  // served, window shown and server stopped.
  EXPECT_EQ(run_launcher(options()), 0);
  EXPECT_EQ(err.str(), "");

  const std::string port = std::to_string(ports.first);
  EXPECT_EQ(window_url, "http://127.0.0.1:" + port + "/");
  EXPECT_EQ(window_origin, "http://127.0.0.1:" + port);
  EXPECT_TRUE(server_answered_in_window);
  EXPECT_THAT(
      log_messages(log),
      ElementsAre("Running desktop database migrations.", "Applying stand-in migrations",
                  "Desktop database migrations completed.",
                  "Starting Web desktop server on 127.0.0.1:" + port + ".",
                  "Stand-in server listening on 127.0.0.1:" + port, "Web desktop server stopped."));

  StandInRecord migrate = read_record(work, "migrate");
  StandInRecord server = read_record(work, "runserver");
  EXPECT_THAT(migrate.args, ElementsAre("--manage", "migrate", "--noinput"));
  EXPECT_THAT(server.args, ElementsAre("--manage", "runserver", "127.0.0.1:" + port, "--noreload"));
  // Both children get the child environment; only the server gets the
  // secret, on its standard input, never in its environment.
  for (const StandInRecord* child : {&migrate, &server}) {
    EXPECT_EQ(child->env.at("TARVELO_DESKTOP_RUNTIME"), "1");
    EXPECT_EQ(child->env.at("TARVELO_DATA_HOME"), (home / "data").string());
    EXPECT_EQ(child->env.at("TARVELO_LAUNCHER_PID"), std::to_string(getpid()));
    EXPECT_EQ(child->env.at("WEB_DEBUG"), "True");
  }
  EXPECT_EQ(window_secret.size(), 64u);
  EXPECT_EQ(read_file(work / "stand_in_runserver.secret"), window_secret);
  EXPECT_EQ(server.env.at("TARVELO_SERVER_TOKEN_STDIN"), "1");
  // Every value of both children's environments is searched for the secret, so it cannot reach a
  // child under any other name either.
  for (const StandInRecord* child : {&migrate, &server}) {
    EXPECT_EQ(child->env.count("TARVELO_SERVER_TOKEN"), 0u);
    for (const auto& [name, value] : child->env)
      EXPECT_EQ(value.find(window_secret), std::string::npos) << name;
  }
  // The recorded process id must be gone by the time run_launcher returns: shutdown is part of the
  // run, not left to the operating system.
  EXPECT_FALSE(process_alive(server.pid));
  // The data home was prepared before anything else.
  EXPECT_TRUE(fs::exists(home / "data" / "profiles" / "default" / "profile.json"));
}

TEST_F(LauncherTest, TakesTheNextPortWhenTheFirstIsTaken) {
  HeldPort taken(ports.first);
  // Without this check a port the test failed to hold would let the launcher take the first port
  // and the test would not exercise the fallback.
  ASSERT_TRUE(taken.held());
  EXPECT_EQ(run_launcher(options()), 0);
  EXPECT_EQ(window_url, "http://127.0.0.1:" + std::to_string(ports.last) + "/");
}

// With both ports of the range held, the launcher fails with status 1 before any child runs, so
// neither record file is written and no window opens.
TEST_F(LauncherTest, StopsWhenNoPortIsFreeWithoutStartingAChild) {
  HeldPort first(ports.first), second(ports.last);
  ASSERT_TRUE(first.held() && second.held());
  EXPECT_EQ(run_launcher(options()), 1);
  EXPECT_EQ(err.str(), "No free local port found for the desktop launcher.\n");
  EXPECT_FALSE(read_record(work, "migrate").exists);
  EXPECT_FALSE(read_record(work, "runserver").exists);
  EXPECT_TRUE(window_url.empty());
}

TEST_F(LauncherTest, AFailedMigrationStopsBeforeTheServerAndSaysWhyInLatvian) {
  const std::string said =
      "Datu bāzes atjaunināšana neizdevās (invoices.0049_x): no such table: x. Nekas netika "
      "mainīts: dati ir tādi, kādi bija pirms šīs atjaunināšanas.";
  // Three cases: migrate writes a line to standard error and exits 1, so that line is the message;
  // it exits 3 saying nothing, so the disk-full message is used; it exits 1 saying nothing, so a
  // generic message is used.
  struct Case {
    std::string status, says, message;
  } cases[] = {
      // What the command said, from the log.
      {"1", said, said},
      // A full disk that kept the command from writing the log: its status.
      {"3", "", db::disk_full_migration_message("")},
      {"1", "",
       "Datu bāzes atjaunināšana neizdevās. Nekas netika mainīts: dati ir tādi, kādi "
       "bija pirms atjaunināšanas."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status + " " + c.says);
    // The error stream accumulates across cases, so it is emptied before each run.
    err.str("");
    LauncherOptions o = options();
    o.environment["STAND_IN_MIGRATE_EXIT"] = c.status;
    o.environment["STAND_IN_MIGRATE_SAYS"] = c.says;
    EXPECT_EQ(run_launcher(o), 1);
    // Every migration failure ends with " Žurnāls: " and the log's path, after the message chosen
    // for its case.
    EXPECT_EQ(err.str(), c.message + " Žurnāls: " + log.string() + "\n");
    EXPECT_FALSE(read_record(work, "runserver").exists);
  }
}

// Each mode fails the readiness poll in its own way; the last error of the poll must name that
// way, and the server must still be stopped.
TEST_F(LauncherTest, GivesUpOnAServerThatDoesNotAnswerAndStillStopsIt) {
  struct Case {
    std::string mode;
    std::string last_error;
  } cases[] = {
      {"silent", "Last error: Failed to connect to 127.0.0.1 port"},
      {"status500", "Last error: HTTP Error 500"},
      // Another program on the port is not the launcher's server.
      {"no_token", "Last error: The answer did not come from the launcher's own server"},
      // Nor is one that shows a proof it saw earlier.
      {"replayed", "Last error: The answer did not come from the launcher's own server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Removing the data home gives each case a fresh log, so back() below is this case's last
    // line.
    fs::remove_all(home / "data");
    err.str("");
    // The last case's port may linger in TIME_WAIT, which a trial bind refuses.
    ports.first = free_port_block(2);
    ports.last = ports.first + 1;
    LauncherOptions o = options(c.mode);
    // A one-second limit keeps the four cases short; the elapsed time must then be at least that
    // second, so the launcher waited out the limit rather than giving up early.
    o.server_timeout = 1s;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_launcher(o), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_THAT(err.str(),
                HasSubstr("Web server did not become available at http://127.0.0.1:" +
                          std::to_string(ports.first) + "/ within 1 seconds. " + c.last_error));
    EXPECT_TRUE(window_url.empty());
    EXPECT_EQ(log_messages(log).back(), "Web desktop server stopped.");
    EXPECT_FALSE(process_alive(read_record(work, "runserver").pid));
  }
}

// The redirect mode answers "/" with 302 to /start; a window opening shows the launcher followed
// it instead of counting it as a failed poll.
TEST_F(LauncherTest, FollowsARedirectOfTheStartPage) {
  EXPECT_EQ(run_launcher(options("redirect")), 0);
  EXPECT_FALSE(window_url.empty());
}

TEST_F(LauncherTest, ForcesAServerThatIgnoresThePoliteStop) {
  LauncherOptions o = options("ignore_term");
  o.shutdown_timeout = 1s;
  o.open_window = [](const WebviewRequest&) {};
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_launcher(o), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_FALSE(process_alive(read_record(work, "runserver").pid));
  EXPECT_EQ(log_messages(log).back(), "Web desktop server stopped.");
}

// A DesktopLauncherError thrown by the window gives status 1 with its message alone on the error
// stream, and the server is stopped before returning.
TEST_F(LauncherTest, AWindowThatCannotOpenIsALauncherErrorAfterWhichTheServerStops) {
  LauncherOptions o = options();
  o.open_window = [](const WebviewRequest&) {
    throw DesktopLauncherError("No display is available for the desktop window.");
  };
  EXPECT_EQ(run_launcher(o), 1);
  EXPECT_EQ(err.str(), "No display is available for the desktop window.\n");
  EXPECT_FALSE(process_alive(read_record(work, "runserver").pid));
  EXPECT_EQ(log_messages(log).back(), "Web desktop server stopped.");
}

TEST_F(LauncherTest, AMissingWindowModuleIsALauncherErrorNamingItAfterWhichTheServerStops) {
  LauncherOptions o = options();
  // A null callback makes the launcher open the real window from window_module, here a path under
  // the fresh home that the test never creates, so opening it fails.
  o.open_window = nullptr;  // the real window
  o.window_module = home / "lib" / "tarvelo-window.so";
  EXPECT_EQ(run_launcher(o), 1);
  EXPECT_THAT(err.str(), HasSubstr("Neizdevās atvērt lietotnes logu"));
  EXPECT_THAT(err.str(), HasSubstr(o.window_module.string()));
  EXPECT_FALSE(process_alive(read_record(work, "runserver").pid));
  EXPECT_EQ(log_messages(log).back(), "Web desktop server stopped.");
}

}  // namespace
}  // namespace tarvelo::launcher
