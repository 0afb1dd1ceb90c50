// HttpConnection: one accepted client connection as the server adapter sees
// it. Each request is read whole, head and body, within fixed limits before
// any page runs, and each answer is written back within a deadline.
//
// Limits, all enforced while reading, before anything past them is buffered:
//  - the request line (max_line_bytes; 414) and each header line (431),
//  - the whole head (max_head_bytes; 431), which must arrive within
//    head_timeout of its first byte (408),
//  - the body, by Content-Length or chunked (max_body_bytes; 413 before the
//    body is read when the length says so), arriving at body_min_rate or
//    faster after body_grace (408),
//  - malformed framing (bad request line, header syntax, chunk sizes,
//    conflicting lengths; 400) and transfer codings other than chunked (501).
// Every refusal ends the connection. A body past body_memory_bytes waits in a
// temporary file (BodySpool) until it is complete.
//
// One thread uses a connection; the file descriptor stays the caller's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/body_spool.h"
#include "framework/headers.h"

namespace tarvelo::framework {

struct HttpLimits {
  std::size_t max_line_bytes = 8 * 1024;
  std::size_t max_head_bytes = 64 * 1024;
  std::uint64_t max_body_bytes = 128 * 1024 * 1024;
  std::size_t body_memory_bytes = 1024 * 1024;
  // Waiting for the first byte of a request (also between kept-open requests).
  std::chrono::milliseconds idle_timeout{5000};
  std::chrono::milliseconds head_timeout{10000};
  // The body may take body_grace plus one second for every body_min_rate bytes.
  std::chrono::milliseconds body_grace{10000};
  std::uint64_t body_min_rate = 64 * 1024;  // bytes per second
  std::chrono::milliseconds write_timeout{30000};
};

// A request the connection will not serve: answer `status` (when not 0) and
// close. Status 0: the client went away mid-request; nothing to answer.
class HttpRefusal : public std::runtime_error {
 public:
  HttpRefusal(int status, const std::string& reason)
      : std::runtime_error(reason), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct IncomingRequest {
  std::string method;   // a token as sent
  std::string target;   // as sent
  std::string version;  // "HTTP/1.1" or "HTTP/1.0"
  Headers headers;
  bool keep_alive = false;  // the client allows another request afterwards
  BodySpool body;
};

class HttpConnection {
 public:
  // `stopping` (may be empty) is asked while waiting for a request; true ends
  // the connection.
  HttpConnection(int fd, HttpLimits limits, std::function<bool()> stopping = {});
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // The next request, read whole. No value when the connection closed or
  // stayed idle (or the server is stopping) before a request began. Throws
  // HttpRefusal; std::system_error when a body cannot be spooled.
  std::optional<IncomingRequest> read_request();

  // Sends every byte within write_timeout; false when the client is gone or
  // too slow.
  bool write(std::string_view bytes);

  // After a refusal has been written: ends our side and reads (and drops)
  // what the client still sends for a moment, so that it reads the answer
  // instead of a reset.
  void drain();

  // The peer's address ("127.0.0.1"), empty when unknown.
  std::string peer_address() const;

 private:
  using Clock = std::chrono::steady_clock;

  bool wait_readable(Clock::time_point deadline);
  bool fill(Clock::time_point deadline);
  std::string read_line(std::size_t max, int status, Clock::time_point deadline,
                        std::size_t* budget);
  void read_head(IncomingRequest& request);
  void read_body(IncomingRequest& request);
  void read_fixed_body(IncomingRequest& request, std::uint64_t length);
  void read_chunked_body(IncomingRequest& request);
  void copy_body_bytes(IncomingRequest& request, std::uint64_t n);
  Clock::time_point body_deadline(std::uint64_t received) const;

  int fd_;
  HttpLimits limits_;
  std::function<bool()> stopping_;
  char buffer_[16 * 1024];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  Clock::time_point body_start_;
};

}  // namespace tarvelo::framework
