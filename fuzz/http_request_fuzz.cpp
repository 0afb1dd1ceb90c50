// Fuzz target: the server's request reader (request line, headers, bodies by
// length or chunked, trailers, kept-open connections) over a socket pair, and
// each request it accepts turned into a page request.
//
// The first byte picks the mode: even bytes send the rest as raw wire bytes;
// odd bytes send the rest as a body, cut into chunks whose sizes come from the
// input, and the body read back must equal it byte for byte.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "framework/errors.h"
#include "framework/http_connection.h"
#include "framework/request.h"

using tarvelo::framework::HttpConnection;
using tarvelo::framework::HttpLimits;
using tarvelo::framework::HttpRefusal;
using tarvelo::framework::IncomingRequest;

namespace {

HttpLimits small_limits() {
  HttpLimits limits;
  limits.max_line_bytes = 512;
  limits.max_head_bytes = 4096;
  limits.max_body_bytes = 32 * 1024;
  limits.body_memory_bytes = 2048;  // larger bodies go through the spool file
  limits.idle_timeout = std::chrono::milliseconds(0);
  return limits;
}

// Reads every request of `wire` as the server does; returns the bodies read.
std::vector<std::string> serve(const std::string& wire) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  int buffer = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  std::size_t sent = 0;
  while (sent < wire.size()) {
    ssize_t n = ::send(fds[0], wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fds[0], SHUT_WR);
  std::vector<std::string> bodies;
  {
    HttpConnection connection(fds[1], small_limits());
    try {
      while (std::optional<IncomingRequest> request = connection.read_request()) {
        std::string body = request->body.take();
        bodies.push_back(body);
        try {
          tarvelo::framework::make_request(request->method, request->target, request->headers,
                                           body);
        } catch (const tarvelo::framework::SuspiciousOperation&) {
        }
        if (!request->keep_alive) break;
      }
    } catch (const HttpRefusal& refusal) {
      if (refusal.status() != 0 && (refusal.status() < 400 || refusal.status() > 505)) std::abort();
    }
  }
  ::close(fds[0]);
  ::close(fds[1]);
  return bodies;
}

std::string hex(std::size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", n);
  return text;
}

// The body cut into chunks: each size is taken from the next byte of
// `sizes` (0 stands for "the rest"), some lines carry an extension, and a
// trailer field follows the last chunk.
std::string chunked_request(const std::string& body, const std::string& sizes) {
  std::string wire =
      "POST /upload/ HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::size_t at = 0, i = 0;
  while (at < body.size()) {
    unsigned char pick = sizes.empty() ? 0 : static_cast<unsigned char>(sizes[i++ % sizes.size()]);
    std::size_t size = pick == 0 ? body.size() - at : std::min<std::size_t>(pick, body.size() - at);
    wire += hex(size);
    if (pick % 7 == 3) wire += ";ext=1";
    wire += "\r\n" + body.substr(at, size) + "\r\n";
    at += size;
  }
  wire += "0\r\nX-Trailer: yes\r\n\r\n";
  return wire;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    serve(input);
    return 0;
  }
  // Round trip: the first few bytes give the chunk sizes, the rest is the body.
  const std::size_t n_sizes = std::min<std::size_t>(data[0] / 2 % 8, input.size());
  const std::string sizes = input.substr(0, n_sizes);
  const std::string body = input.substr(n_sizes);
  std::vector<std::string> bodies = serve(chunked_request(body, sizes));
  if (bodies.size() != 1 || bodies.front() != body) {
    std::cerr << "chunked body read back wrong: sent " << body.size() << " bytes, got "
              << (bodies.empty() ? std::string("no request") : std::to_string(bodies[0].size()))
              << "\n";
    std::abort();
  }
  return 0;
}
