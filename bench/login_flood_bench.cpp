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
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server_child.h"

using clock_type = std::chrono::steady_clock;

namespace {

constexpr int kFlooders = 32;
constexpr const char* kPassword = "Zalais-kalns-2024";
const std::string kToken(43, 't');  // a CSRF cookie and field of our own making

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
  tarvelo::bench::ServerChild server("login-flood");
  const int port = server.port();

  httplib::Client probe("127.0.0.1", port);
  probe.set_read_timeout(60, 0);
  auto first_run = post_form(probe, port,
                             {{"username", "anna"},
                              {"password1", kPassword},
                              {"password2", kPassword},
                              {"action", "use_default_document_folder"}});
  if (!first_run || first_run->status != 302) {
    std::cerr << "the first-run form was not accepted, see " << server.log() << "\n";
    return 1;
  }

  std::vector<double> alone, flooded;
  for (int round = 0; round < rounds; ++round) {
    if (auto took = timed_login(port)) alone.push_back(*took);
    if (auto took = login_in_a_flood(port)) flooded.push_back(*took);
  }
  if (alone.size() != static_cast<std::size_t>(rounds) ||
      flooded.size() != static_cast<std::size_t>(rounds)) {
    std::cerr << "the right login was refused, see " << server.log() << "\n";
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
