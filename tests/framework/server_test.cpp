// The real HTTP server on loopback: answers through the whole chain.
#include "framework/server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "fixture.h"
#include "framework/server_proof.h"
#include "slow_connection.h"

namespace tarvelo::framework {
namespace {

TEST(ServerTest, AnswersOverLoopback) {
  testing::FrameworkSite site("server");
  site.config.server_token = "tok-1";
  site.router().add("", "home", [](Request& request) {
    return Response::html("sveiki " + request.remote_addr + " " +
                          std::to_string(request.form.value("big").size()));
  });
  HttpServer server(site.dispatcher(), ServerOptions{});
  int port = server.start();
  ASSERT_GT(port, 0);

  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_read_timeout(60, 0);  // the library's 5 s is short for a busy machine
  auto first = client.Get("/", {{"Cookie", std::string(SERVER_CHALLENGE_COOKIE) + "=ch-1"}});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "sveiki 127.0.0.1 0");
  EXPECT_EQ(first->get_header_value(SERVER_PROOF_HEADER), server_proof("tok-1", "ch-1"));
  EXPECT_EQ(first->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(first->get_header_value_count("Content-Length"), 1u);

  // A form larger than the HTTP library's own form limit reaches the page; the
  // CSRF check refuses it without a token.
  std::string big = "big=" + std::string(20000, 'x');
  auto refused = client.Post("/", big, "application/x-www-form-urlencoded");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  httplib::Headers headers = {{"Cookie", "csrftoken=" + std::string(43, 'c')}};
  auto posted = client.Post("/", headers, big + "&csrfmiddlewaretoken=" + std::string(43, 'c'),
                            "application/x-www-form-urlencoded");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(posted->body, "sveiki 127.0.0.1 20000");

  httplib::Client other("127.0.0.1", port);
  other.set_read_timeout(60, 0);
  auto bad_host = other.Get("/", {{"Host", "evil.example"}});
  ASSERT_TRUE(bad_host);
  EXPECT_EQ(bad_host->status, 400);
  EXPECT_EQ(bad_host->get_header_value("X-Frame-Options"), "DENY");

  // The HTTP library's own refusals carry the headers too.
  httplib::Request brew;
  brew.method = "BREW";
  brew.path = "/";
  auto refused_method = other.send(brew);
  ASSERT_TRUE(refused_method);
  EXPECT_EQ(refused_method->status, 400);
  EXPECT_EQ(refused_method->get_header_value("X-Content-Type-Options"), "nosniff");
  for (const auto& [name, value] : refused_method->headers)
    EXPECT_EQ(value.find("tok-1"), std::string::npos) << "the secret is never sent: " << name;

  // A second server cannot take the same port.
  ServerOptions same;
  same.port = port;
  HttpServer second(site.dispatcher(), same);
  EXPECT_THROW(second.bind(), std::runtime_error);
  server.stop();
}

TEST(ServerTest, ClientsStillSendingTheirRequestsHoldNoWorker) {
  testing::FrameworkSite site("server-slow");
  std::atomic<int> running{0}, most{0};
  site.router().add("", "home", [&](Request&) {
    const int now = ++running;
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    --running;
    return Response::html("sveiki");
  });
  ServerOptions options;
  options.threads = 2;
  options.max_connections = 64;
  HttpServer server(site.dispatcher(), options);
  const int port = server.start();

  // Far more clients than workers, stopped in the head, in the body, or idle
  // after one answer on a kept-open connection.
  std::vector<int> slow;
  for (int i = 0; i < 40; ++i) {
    const std::string start =
        i % 2 ? std::string("G")
              : "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nx";
    slow.push_back(testing::open_slow_connection(port, start));
    ASSERT_GE(slow.back(), 0);
  }
  std::vector<std::unique_ptr<httplib::Client>> idle;
  for (int i = 0; i < 4; ++i) {
    httplib::Client& client =
        *idle.emplace_back(std::make_unique<httplib::Client>("127.0.0.1", port));
    client.set_keep_alive(true);
    auto r = client.Get("/");
    ASSERT_TRUE(r);
  }

  // Every one of these is answered although each worker could serve a slow
  // client's whole head timeout; only the workers run pages.
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < 8; ++i)
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(5, 0);
      auto r = client.Get("/");
      if (r && r->status == 200) ++answered;
    });
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(answered, 8);
  EXPECT_LE(most, 2);
  for (int fd : slow) ::close(fd);
  server.stop();
}

TEST(ServerTest, AddressParsing) {
  EXPECT_EQ(parse_address_and_port("127.0.0.1:8765"),
            (std::pair<std::string, int>{"127.0.0.1", 8765}));
  EXPECT_EQ(parse_address_and_port("8000"), (std::pair<std::string, int>{"127.0.0.1", 8000}));
  EXPECT_EQ(parse_address_and_port("[::1]:8000"), (std::pair<std::string, int>{"::1", 8000}));
  EXPECT_THROW(parse_address_and_port("127.0.0.1:x"), std::invalid_argument);
  EXPECT_THROW(parse_address_and_port("127.0.0.1:70000"), std::invalid_argument);
}

}  // namespace
}  // namespace tarvelo::framework
