// The real server under hostile input, watched from outside: requests past the
// limits are refused without the server's memory growing, slow clients do not
// stop others, parallel logins and anonymous load stay bounded, and a new data
// home is its owner's only.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <thread>

#include "sanitizer_bounds.h"
#include "server_process.h"

namespace tarvelo::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
constexpr std::uint64_t kMiB = 1024 * 1024;
const std::string kToken(43, 't');  // a CSRF cookie and field the test makes up

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends `head`, then the pieces `next` gives (an empty piece ends them), while
// watching for an answer; returns its status line's code (0: none came).
// Stops sending as soon as the server answers, as a browser would.
int send_until_answered(int port, const std::string& head,
                        const std::function<std::string()>& next) {
  int fd = connect_to(port);
  if (fd < 0) return 0;
  std::string pending = head;
  std::size_t sent = 0;
  bool more = true;
  std::string answer;
  while (answer.find("\r\n") == std::string::npos) {
    pollfd p{fd, static_cast<short>(POLLIN | (more || sent < pending.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    if (p.revents & POLLIN) {
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      answer.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (sent == pending.size() && more) {
      pending = next();
      sent = 0;
      more = !pending.empty();
    }
    if (sent < pending.size()) {
      ssize_t n = ::send(fd, pending.data() + sent, pending.size() - sent, MSG_NOSIGNAL);
      if (n < 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

// `count` pieces of `size` bytes, each made by `piece`; then nothing.
std::function<std::string()> pieces(std::uint64_t count, std::function<std::string()> piece) {
  auto left = std::make_shared<std::uint64_t>(count);
  return [left, piece = std::move(piece)]() -> std::string {
    if (*left == 0) return {};
    --*left;
    return piece();
  };
}

int get_status(int port, const std::string& path) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  auto r = client.Get(path.c_str());
  return r ? r->status : 0;
}

ServerProcess::Env quiet_env() {
  return {{"ADMIN_ACCESS_CODE", std::nullopt},
          {"APP_BUILD_CHANNEL", std::nullopt},
          {"LOG_LEVEL", "WARNING"}};
}

TEST(ServerLimitsE2E, OversizedRequestsAreRefusedWithoutTheMemoryGrowing) {
  ServerProcess server("limits-memory", quiet_env());
  const int port = server.port();
  const std::uint64_t rss_before = memory_of(server.pid(), "VmRSS");
  const std::string mib(kMiB, 'a');

  const std::string post = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  EXPECT_EQ(send_until_answered(port,
                                post + "Content-Type: application/x-www-form-urlencoded\r\n"
                                       "Transfer-Encoding: chunked\r\n\r\n",
                                pieces(400, [&] { return "100000\r\n" + mib + "\r\n"; })),
            413)
      << "400 MiB chunked";
  EXPECT_EQ(send_until_answered(
                port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n",
                pieces(100 * 1024, [] { return "X-Filler: " + std::string(1000, 'h') + "\r\n"; })),
            431)
      << "100 MiB of headers";
  EXPECT_EQ(send_until_answered(port, post + "Content-Length: 209715200\r\n\r\n",
                                pieces(200, [&] { return mib; })),
            413)
      << "200 MiB by Content-Length";
  const std::uint64_t peak_after_refusals = memory_of(server.pid(), "VmHWM");
  if (testing::bound_applies("shadow memory and quarantined blocks")) {
    EXPECT_LT(peak_after_refusals, 200 * kMiB);
    EXPECT_LT(peak_after_refusals, rss_before + 32 * kMiB);
  }
  EXPECT_EQ(get_status(port, "/"), 200);

  // A 100 MiB upload within the limit is read (then refused for want of a
  // CSRF token) at about its own size.
  const std::string start =
      "--B0undary\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n\r\n";
  const std::string end = "\r\n--B0undary--\r\n";
  const std::uint64_t length = start.size() + 100 * kMiB + end.size();
  auto body = pieces(102, [&, i = 0]() mutable {
    ++i;
    return i == 1 ? start : i == 102 ? end : mib;
  });
  EXPECT_EQ(send_until_answered(port,
                                post +
                                    "Content-Type: multipart/form-data; boundary=B0undary\r\n"
                                    "Content-Length: " +
                                    std::to_string(length) + "\r\n\r\n",
                                body),
            403);
  if (testing::bound_applies("shadow memory and quarantined blocks")) {
    EXPECT_LT(memory_of(server.pid(), "VmHWM"), rss_before + 150 * kMiB);
  }
  EXPECT_EQ(get_status(port, "/"), 200);
}

TEST(ServerLimitsE2E, ThreeHundredTricklingClientsDoNotStopAPage) {
  ServerProcess server("limits-slow", quiet_env());
  // Half have sent one byte of their head, half a head and one byte of a body;
  // each would send its next byte 10 s later, when the server gives up on it.
  std::vector<int> slow;
  for (int i = 0; i < 300; ++i) {
    int fd = connect_to(server.port());
    ASSERT_GE(fd, 0);
    std::string start = i % 2
                            ? std::string("G")
                            : "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\nx";
    ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(start.size()));
    slow.push_back(fd);
  }
  // The page is answered while the server still holds every trickling
  // connection: a page that waited for their threads would come only after
  // their 10 s head and body deadlines had answered or closed them
  // (bench/slow_clients_bench measures how long the answer takes).
  EXPECT_EQ(get_status(server.port(), "/"), 200);
  std::size_t still_waiting = 0;
  for (int fd : slow) {
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++still_waiting;
  }
  EXPECT_EQ(still_waiting, slow.size());
  // More probes, each on a new connection, as a page's next requests would come.
  for (int probe = 1; probe < 5; ++probe)
    EXPECT_EQ(get_status(server.port(), "/"), 200) << "probe " << probe;
  for (int fd : slow) ::close(fd);
}

// The first administrator, through the first-run form.
void create_administrator(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  httplib::Headers headers = {{"Cookie", "csrftoken=" + kToken},
                              {"Origin", "http://127.0.0.1:" + std::to_string(port)}};
  auto r = client.Post("/", headers,
                       httplib::Params{{"csrfmiddlewaretoken", kToken},
                                       {"username", "anna"},
                                       {"password1", "Zalais-kalns-2024"},
                                       {"password2", "Zalais-kalns-2024"},
                                       {"action", "use_default_document_folder"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 302) << r->body;
}

TEST(ServerLimitsE2E, ThirtyTwoParallelWrongLoginsStayUnder300MB) {
  ServerProcess server("limits-logins", quiet_env());
  create_administrator(server.port());
  std::vector<std::thread> logins;
  std::atomic<int> answered{0};
  for (int i = 0; i < 32; ++i) {
    logins.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_read_timeout(60, 0);
      httplib::Headers headers = {{"Cookie", "csrftoken=" + kToken},
                                  {"Origin", "http://127.0.0.1:" + std::to_string(server.port())}};
      auto r = client.Post("/", headers,
                           httplib::Params{{"csrfmiddlewaretoken", kToken},
                                           {"username", i % 2 ? "anna" : "nav-tada"},
                                           {"password", "nepareiza-parole-" + std::to_string(i)}});
      if (r && r->status == 200 &&
          r->body.find("Pārbaudi lietotājvārdu un paroli.") != std::string::npos)
        ++answered;
    });
  }
  for (std::thread& t : logins) t.join();
  EXPECT_EQ(answered, 32);
  if (testing::bound_applies("shadow memory and quarantined blocks")) {
    EXPECT_LT(memory_of(server.pid(), "VmHWM"), 300 * kMiB);
  }
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

long long session_rows(const ServerProcess& server) {
  ProcessResult r =
      run_process({"/usr/bin/sqlite3", (server.data_home() / "data/db.sqlite3").string(),
                   "SELECT COUNT(*) FROM sessions_session;"});
  EXPECT_EQ(r.status, 0) << r.output;
  return std::atoll(r.output.c_str());
}

TEST(ServerLimitsE2E, AnonymousLoadStoresNothingAndTheDataHomeIsPrivate) {
  ServerProcess server("limits-anonymous", quiet_env());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // The recovery step without a session flashes a refusal and redirects.
  ProcessResult wrk =
      run_process({"/usr/bin/wrk", "-t2", "-c8", "-d3s", base + "/password-recovery/reset/"});
  ASSERT_EQ(wrk.status, 0) << wrk.output;
  EXPECT_THAT(wrk.output, HasSubstr("requests in"));
  EXPECT_EQ(session_rows(server), 0);

  // A Host header with a terminal escape (C1 CSI) and a byte that is no UTF-8
  // is refused and logged escaped.
  EXPECT_EQ(send_until_answered(server.port(),
                                "GET / HTTP/1.1\r\nHost: evil\xc2\x9b"
                                "2J\xff.example\r\n\r\n",
                                [] { return std::string(); }),
            400);
  for (const char* log : {"logs/web.log", "logs/errors.log"}) {
    std::string text = read_text(server.data_home() / log);
    EXPECT_THAT(text, HasSubstr("evil\\u009b2J\\xff.example")) << log;
    EXPECT_THAT(text, Not(HasSubstr("\xc2\x9b"))) << log;
  }

  // Stored logos are images; anything else in the media folder is a download.
  std::ofstream(server.data_home() / "media/page.html") << "<script>alert(1)</script>";
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(60, 0);
  auto html = client.Get("/media/page.html");
  ASSERT_TRUE(html);
  EXPECT_EQ(html->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_THAT(html->get_header_value("Content-Disposition"), HasSubstr("attachment"));

  // The start page reads the database, so the WAL and its index exist.
  EXPECT_EQ(get_status(server.port(), "/"), 200);
  namespace fs = std::filesystem;
  auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  for (const char* file : {"data/db.sqlite3", "data/db.sqlite3-wal", "data/db.sqlite3-shm",
                           "logs/web.log", "logs/errors.log", "config/secret.key"})
    EXPECT_EQ(mode(server.data_home() / file), 0600u) << file;
  EXPECT_EQ(mode(server.data_home()), 0700u);
  for (const auto& entry : fs::recursive_directory_iterator(server.data_home()))
    if (entry.is_directory()) {
      EXPECT_EQ(mode(entry.path()), 0700u) << entry.path();
    }
}

}  // namespace
}  // namespace tarvelo::testing
