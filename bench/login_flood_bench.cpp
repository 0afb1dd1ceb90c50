// How long the right password takes to get through a flood of wrong ones:
// the real executable's server on loopback (a fresh migrated data home, its
// first administrator made through the first-run form, password hashes at
// their real cost), 32 clients posting wrong logins without pause, and then
// the administrator's own login, timed from its post to its answer. Also the
// same login with nobody flooding, for comparison. Each figure is the median
// and the largest of several rounds.
//
// Goal: the right login within 5 s while the 32 clients flood.
//
// A plain program: login_flood_bench [rounds, 5]. Needs the tarvelo
// executable beside the bench folder. Exits 1 when something could not be
// measured, else 0 (the goal line says whether the goal is met).
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"

extern char** environ;

namespace fs = std::filesystem;
using tarvelo::platform::ChildProcess;
using tarvelo::platform::ProcessSpec;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr int kFlooders = 32;
constexpr const char* kPassword = "Zalais-kalns-2024";
const std::string kToken(43, 't');  // a CSRF cookie and field of our own making

std::map<std::string, std::string> server_environment(const fs::path& root) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["TARVELO_DATA_HOME"] = (root / "data-home").string();
  env["HOME"] = (root / "user").string();
  env["LOG_LEVEL"] = "WARNING";
  env.erase("ADMIN_ACCESS_CODE");
  env.erase("APP_BUILD_CHANNEL");
  return env;
}

// A port nobody listens on right now.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A form post as a browser sends it from the server's own page.
httplib::Result post_form(httplib::Client& client, int port, httplib::Params form) {
  form.emplace("csrfmiddlewaretoken", kToken);
  const httplib::Headers headers = {{"Cookie", "csrftoken=" + kToken},
                                    {"Origin", "http://127.0.0.1:" + std::to_string(port)}};
  return client.Post("/", headers, form);
}

double seconds_of(clock_type::duration d) { return std::chrono::duration<double>(d).count(); }

// Posts the right login and answers how long it took, or nothing when it
// was not let in.
std::optional<double> timed_login(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(300, 0);
  const auto begun = clock_type::now();
  auto answer = post_form(client, port, {{"username", "anna"}, {"password", kPassword}});
  const double took = seconds_of(clock_type::now() - begun);
  if (!answer || answer->status != 302) return std::nullopt;
  return took;
}

// One login while kFlooders clients post wrong ones, timed once each of
// them has had two answers (all of them are queued by then).
std::optional<double> login_in_a_flood(int port) {
  std::atomic<bool> flooding{true};
  std::atomic<int> answered{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < kFlooders; ++i) {
    flood.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_read_timeout(300, 0);
      while (flooding) {
        post_form(client, port,
                  {{"username", i % 2 ? "anna" : "nav-tada"},
                   {"password", "nepareiza-parole-" + std::to_string(i)}});
        ++answered;
      }
    });
  }
  while (answered < 2 * kFlooders) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::optional<double> took = timed_login(port);
  flooding = false;
  for (std::thread& t : flood) t.join();
  return took;
}

struct Figures {
  double median = -1, largest = -1;
};

Figures figures_of(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path build = TARVELO_BENCH_BUILD_DIR;
  const fs::path executable = build / "tarvelo";
  const fs::path root = build / "bench-homes" / "login-flood";
  fs::remove_all(root);
  fs::create_directories(root / "user");
  const auto env = server_environment(root);

  ProcessSpec migrate;
  migrate.argv = {executable.string(), "--manage", "migrate", "--noinput"};
  migrate.environment = env;
  migrate.output_file = root / "migrate.log";
  if (ChildProcess::start(migrate).wait() != 0) {
    std::cerr << "migrate failed, see " << migrate.output_file << "\n";
    return 1;
  }
  const int port = free_port();
  ProcessSpec serve;
  serve.argv = {executable.string(), "--manage", "runserver", "127.0.0.1:" + std::to_string(port),
                "--noreload"};
  serve.environment = env;
  serve.output_file = root / "server.log";
  serve.end_with_parent = true;
  ChildProcess server = ChildProcess::start(serve);

  httplib::Client probe("127.0.0.1", port);
  probe.set_read_timeout(60, 0);
  const auto deadline = clock_type::now() + std::chrono::seconds(120);
  while (!server.poll() && !probe.Get("/favicon.ico") && clock_type::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto first_run = post_form(probe, port,
                             {{"username", "anna"},
                              {"password1", kPassword},
                              {"password2", kPassword},
                              {"action", "use_default_document_folder"}});
  if (!first_run || first_run->status != 302) {
    std::cerr << "the first-run form was not accepted, see " << serve.output_file << "\n";
    server.stop();
    return 1;
  }

  std::vector<double> alone, flooded;
  for (int round = 0; round < rounds; ++round) {
    if (auto took = timed_login(port)) alone.push_back(*took);
    if (auto took = login_in_a_flood(port)) flooded.push_back(*took);
  }
  server.stop();
  if (alone.size() != static_cast<std::size_t>(rounds) ||
      flooded.size() != static_cast<std::size_t>(rounds)) {
    std::cerr << "the right login was refused, see " << serve.output_file << "\n";
    return 1;
  }
  const Figures quiet = figures_of(alone), busy = figures_of(flooded);
  std::printf("%-34s %10s %10s\n", "right login", "median", "largest");
  std::printf("%-34s %8.3f s %8.3f s\n", "nobody else logging in", quiet.median, quiet.largest);
  std::printf("%-34s %8.3f s %8.3f s\n", "32 clients posting wrong logins", busy.median,
              busy.largest);
  std::printf("goal (within 5 s in the flood): %s\n", busy.largest < 5.0 ? "met" : "NOT met");
  return 0;
}
