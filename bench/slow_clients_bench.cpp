// The real server with many slow clients open at once, each having sent the
// first byte of its request head or a head and the first byte of its body,
// then nothing (as a stalled or hostile client would): how long a normal page
// takes meanwhile, each of 20 on a new connection one after another. Prints
// the median and the slowest. Goal: with 300 slow clients, the slowest
// within 1 s.
//
// A plain program: slow_clients_bench [clients] (300 unless given). Needs the
// tarvelo executable beside the bench folder. Exits 1 when the server could
// not be started or a client could not connect, else 0 (the goal line says
// whether the goal is met).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <httplib.h>

#include "server_child.h"
#include "slow_connection.h"

using namespace tarvelo::bench;

namespace {

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  ServerChild server("slow-clients");
  std::vector<int> slow;
  for (int i = 0; i < clients; ++i) {
    const std::string start =
        i % 2 ? std::string("G")
              : "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\nx";
    const int fd = tarvelo::testing::open_slow_connection(server.port(), start);
    if (fd < 0) {
      std::fprintf(stderr, "slow client %d could not connect\n", i);
      return 1;
    }
    slow.push_back(fd);
  }
  std::vector<double> ms;
  int answered = 0;
  for (int probe = 0; probe < 20; ++probe) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(30, 0);
    const auto begun = std::chrono::steady_clock::now();
    auto r = client.Get("/");
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun)
                     .count());
    if (r && r->status == 200)
      ++answered;
    else if (probe == 0)
      std::fprintf(stderr, "no page: %s\n",
                   r ? std::to_string(r->status).c_str() : httplib::to_string(r.error()).c_str());
  }
  for (int fd : slow) ::close(fd);
  std::sort(ms.begin(), ms.end());
  std::printf("%d slow clients open: %d of 20 pages answered, median %.1f ms, slowest %.1f ms\n",
              clients, answered, ms[ms.size() / 2], ms.back());
  const bool met = answered == 20 && ms.back() <= 1000;
  std::printf("goal (every page within 1 s): %s\n", met ? "met" : "NOT MET");
  return 0;
}
