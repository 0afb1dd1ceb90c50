// Reading requests from a socket within the limits: framing, refusals with
// their status, deadlines and bodies kept outside memory.
#include "framework/http_connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tarvelo::framework {
namespace {

using namespace std::chrono_literals;

// A connected socket pair: the test writes the client's bytes into one end,
// the connection reads the other.
class Wire {
 public:
  // Drives HttpConnection over a Unix socket pair: Wire writes the client's bytes from a thread of
  // its own, and the connection reads the other end under the given HttpLimits. read_request gives
  // one IncomingRequest per call, gives nothing when the client closes or stays idle, and throws
  // HttpRefusal with a status when framing, sizes or deadlines are broken; refusal_status turns
  // that into a number for table-driven cases. The tests cover pipelined and chunked requests,
  // size and syntax refusals, bodies kept out of memory, slow-client deadlines and the 100
  // Continue reply.
  Wire() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    client_ = fds[0];
    server_ = fds[1];
  }
  // Joining first keeps the writer thread from using a descriptor after it is closed.
  ~Wire() {
    if (writer_.joinable()) writer_.join();
    ::close(client_);
    ::close(server_);
  }
  int server() const { return server_; }

  // Sends the bytes from a thread of its own (they may exceed the socket's
  // buffer), then closes the client's sending side unless told to keep it open.
  void send(std::string bytes, bool then_close = true) {
    // The thread owns the moved bytes. Call send at most once per Wire: assigning a new thread
    // over a joinable one calls std::terminate.
    writer_ = std::thread([this, bytes = std::move(bytes), then_close] {
      std::string_view rest = bytes;
      while (!rest.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test.
        ssize_t n = ::send(client_, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;  // the server refused and went away
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      // The half-close ends the request stream while the client end can still read what the server
      // writes back.
      if (then_close) ::shutdown(client_, SHUT_WR);
    });
  }
  std::string received() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(client_, buf, sizeof buf, MSG_DONTWAIT)) > 0) out.append(buf, n);
    return out;
  }

 private:
  int client_ = -1;
  int server_ = -1;
  std::thread writer_;
};

// Small sizes; deadlines long enough for a busy machine (the writer thread
// may wait its turn), the tests of deadlines set their own.
HttpLimits small_limits() {
  HttpLimits limits;
  // This body limit is what the 413 cases measure against.
  limits.max_body_bytes = 1000;
  limits.idle_timeout = 30s;
  limits.head_timeout = 30s;
  limits.body_grace = 30s;
  return limits;
}

// The status of the refusal (0: the client went away), or -1 when the
// request was read.
int refusal_status(const std::string& bytes, HttpLimits limits = small_limits()) {
  Wire wire;
  wire.send(bytes);
  HttpConnection connection(wire.server(), limits);
  try {
    // The request itself is dropped; a fully read request gives -1.
    connection.read_request();
    return -1;
  } catch (const HttpRefusal& refusal) {
    return refusal.status();
  }
}

TEST(HttpConnection, ReadsHeadBodyAndPipelinedRequests) {
  Wire wire;
  // One stream holds a leading blank line, a request with Content-Length and a tab in a header
  // value, a chunked request with a chunk extension and a trailer, and an HTTP/1.0 request ended
  // by bare LFs.
  wire.send(
      "\r\nPOST /a?b=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nX-Tab:\tv 1 \r\n\r\nhello"
      "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
      "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: t\r\n\r\n"
      "GET /old HTTP/1.0\n\n");
  HttpConnection connection(wire.server(), small_limits());
  std::optional<IncomingRequest> first = connection.read_request();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->method, "POST");
  EXPECT_EQ(first->target, "/a?b=1");
  // Header lookup ignores case: "Host" is found as "host".
  EXPECT_EQ(first->headers.get("host"), "x");
  // The value "\tv 1 " loses its leading tab and trailing blank but keeps the inner one.
  EXPECT_EQ(first->headers.get("X-Tab"), "v 1");
  EXPECT_TRUE(first->keep_alive);
  EXPECT_EQ(first->body.take(), "hello");

  std::optional<IncomingRequest> second = connection.read_request();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->target, "/c");
  // "Connection: close" turns keep-alive off.
  EXPECT_FALSE(second->keep_alive);
  EXPECT_EQ(second->body.take(), "hello world");

  std::optional<IncomingRequest> third = connection.read_request();
  ASSERT_TRUE(third);
  // An HTTP/1.0 request without a keep-alive header is not kept alive.
  EXPECT_EQ(third->version, "HTTP/1.0");
  EXPECT_FALSE(third->keep_alive);
  EXPECT_EQ(third->body.size(), 0u);
  EXPECT_FALSE(connection.read_request());  // the client closed
}

TEST(HttpConnection, RefusesOversizedAndMalformedRequests) {
  const std::string head = "POST / HTTP/1.1\r\nHost: x\r\n";
  // Adds 100-character headers until the head passes 70 KiB, each line staying under the per-line
  // limit.
  std::string many_headers = head;
  while (many_headers.size() < 70 * 1024) many_headers += "X-A: " + std::string(100, 'a') + "\r\n";
  // Expected statuses: 414 for a long request line, 431 for an oversized header or head, 413 for
  // bodies past max_body_bytes (a length too large to parse, or chunks of 0x3e8 = 1000 bytes plus
  // one more), 400 for malformed framing and syntax, 501 for an unsupported transfer coding, 505
  // for another version, and 0 when the client closes mid-head.
  const struct {
    std::string what;
    std::string bytes;
    int status;
  } cases[] = {
      {"request line past 8 KiB", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
      {"one header past 8 KiB", head + "X-A: " + std::string(9000, 'a') + "\r\n\r\n", 431},
      {"head past 64 KiB", many_headers + "\r\n", 431},
      {"Content-Length past the limit", head + "Content-Length: 1001\r\n\r\n", 413},
      {"huge Content-Length", head + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
      {"chunks past the limit",
       head + "Transfer-Encoding: chunked\r\n\r\n3e8\r\n" + std::string(1000, 'a') +
           "\r\n1\r\na\r\n0\r\n\r\n",
       413},
      {"bad chunk size", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", 400},
      {"negative chunk size", head + "Transfer-Encoding: chunked\r\n\r\n-1\r\nab\r\n0\r\n\r\n",
       400},
      {"chunk without its CRLF", head + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
       400},
      {"both lengths", head + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"other coding", head + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"conflicting lengths", head + "Content-Length: 5, 6\r\n\r\nhello", 400},
      {"length not a number", head + "Content-Length: 5x\r\n\r\nhello", 400},
      {"folded header", head + "X-A: a\r\n b\r\n\r\n", 400},
      {"header without colon", head + "X-A\r\n\r\n", 400},
      {"blank in a header name", head + "X A: a\r\n\r\n", 400},
      {"control character in a value", head + "X-A: a\x1b[31m\r\n\r\n", 400},
      {"request line without version", "GET /\r\n\r\n", 400},
      {"control character in the target", "GET /a\x01 HTTP/1.1\r\n\r\n", 400},
      {"other HTTP version", "GET / HTTP/2.0\r\n\r\n", 505},
      {"head cut short", head, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal_status(c.bytes), c.status) << c.what;
}

TEST(HttpConnection, LargeBodyWaitsOutsideMemory) {
  HttpLimits limits = small_limits();
  // 900 body bytes against 100 in memory, so the body is kept outside memory.
  limits.body_memory_bytes = 100;
  Wire wire;
  std::string body(900, 'b');
  body[0] = 'a';
  wire.send("POST / HTTP/1.1\r\nContent-Length: 900\r\n\r\n" + body);
  HttpConnection connection(wire.server(), limits);
  std::optional<IncomingRequest> request = connection.read_request();
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->body.in_memory());
  char piece[3] = {};
  // read copies two bytes from offset 0; piece has a third byte left zero to end the string.
  request->body.read(0, piece, 2);
  EXPECT_EQ(std::string(piece), "ab");
  // take still returns the whole body after the partial read.
  EXPECT_EQ(request->body.take(), body);
}

TEST(HttpConnection, SlowHeadsAndBodiesMissTheirDeadlines) {
  HttpLimits limits = small_limits();
  limits.head_timeout = 200ms;
  limits.body_grace = 200ms;
  // The body case stalls after 3 of 900 announced bytes, well below the minimum rate.
  limits.body_min_rate = 1000;
  for (const std::string& start :
       {std::string("GET / HTTP/1.1\r\nHost: x\r\n"),
        std::string("POST / HTTP/1.1\r\nContent-Length: 900\r\n\r\nabc")}) {
    Wire wire;
    // The client stays open, so only the head or body deadline can end the read.
    wire.send(start, /*then_close=*/false);
    HttpConnection connection(wire.server(), limits);
    try {
      connection.read_request();
      ADD_FAILURE() << "read a request that never ended: " << start;
    } catch (const HttpRefusal& refusal) {
      EXPECT_EQ(refusal.status(), 408);
    }
    // The refusal ended the wait: the client never closes, so only the head
    // or body deadline can end it.
  }
  Wire idle;
  // Nothing is ever sent: after idle_timeout read_request returns empty instead of refusing.
  limits.idle_timeout = 100ms;
  HttpConnection connection(idle.server(), limits);
  EXPECT_FALSE(connection.read_request());
}

TEST(HttpConnection, ContinueIsSentBeforeTheBody) {
  Wire wire;
  // The Expect header makes the connection write the interim reply before it reads the body;
  // received() shows exactly that reply and nothing else.
  wire.send("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nok");
  HttpConnection connection(wire.server(), small_limits());
  std::optional<IncomingRequest> request = connection.read_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->body.take(), "ok");
  EXPECT_EQ(wire.received(), "HTTP/1.1 100 Continue\r\n\r\n");
}

}  // namespace
}  // namespace tarvelo::framework
