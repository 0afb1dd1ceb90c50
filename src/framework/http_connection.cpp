// Reading bounded HTTP/1.1 requests from a socket and writing answers back.
#include "framework/http_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "support/text.h"

namespace tarvelo::framework {
namespace {

using Clock = std::chrono::steady_clock;

// A chunk-size line, with its extensions, longer than this is refused with 400.
constexpr std::size_t kMaxChunkLineBytes = 4096;

bool is_token_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    // NUL is excluded explicitly because std::strchr finds the terminating NUL and would otherwise
    // accept it as a token character.
    return c != '\0' && is_token_char(static_cast<unsigned char>(c));
  });
}

// Bytes of 0x80 and above are not control bytes, so UTF-8 passes this check.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The clamp keeps the timeout within int range and never negative; a deadline already past gives
// 0, so poll returns at once.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 60 * 60 * 1000));
}

// After an interruption by a signal, poll is called again with the full timeout. The result is
// true only when the event is ready, and false on timeout or error.
bool poll_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// Every comma-separated item of every field called `name`, trimmed.
std::vector<std::string> list_values(const Headers& headers, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers.fields()) {
    if (!iequals(n, name)) continue;
    for (const std::string& item : support::split(v, ',')) out.emplace_back(trim_blanks(item));
  }
  return out;
}

// The whole item must match, ignoring case, so "Connection: Keep-Alive, Upgrade" has the token
// "keep-alive".
bool has_token(const Headers& headers, std::string_view name, std::string_view token) {
  for (const std::string& item : list_values(headers, name))
    if (iequals(item, token)) return true;
  return false;
}

}  // namespace

HttpConnection::HttpConnection(int fd, HttpLimits limits, std::function<bool()> stopping)
    : fd_(fd), limits_(limits), stopping_(std::move(stopping)) {}

bool HttpConnection::wait_readable(Clock::time_point deadline) {
  return poll_for(fd_, POLLIN, remaining_ms(deadline));
}

// Refills the buffer once it is used up. False at the end of the stream;
// HttpRefusal 408 when nothing came before the deadline.
bool HttpConnection::fill(Clock::time_point deadline) {
  // While unread bytes remain, nothing is read, so buffered data from a pipelined request is never
  // discarded.
  if (pos_ < len_) return true;
  while (true) {
    if (!wait_readable(deadline)) throw HttpRefusal(408, "The request did not arrive in time");
    ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the peer closed the connection; any other error is also treated as the end of the
    // stream.
    if (n <= 0) return false;
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
  }
}

// One line without its CR LF. Longer than `max`: refused with `status`.
// `budget` (when given) counts down the bytes the whole head may still take.
std::string HttpConnection::read_line(std::size_t max, int status, Clock::time_point deadline,
                                      std::size_t* budget) {
  std::string line;
  while (true) {
    if (!fill(deadline)) throw HttpRefusal(0, "The client closed the connection");
    const char* start = buffer_ + pos_;
    const void* lf = std::memchr(start, '\n', len_ - pos_);
    std::size_t take = lf ? static_cast<const char*>(lf) - start + 1 : len_ - pos_;
    // The budget counts raw bytes, including CR and LF, across every line of the head. Going over
    // it gives 431, whatever `status` is.
    if (budget) {
      if (take > *budget) throw HttpRefusal(431, "The request head is too large");
      *budget -= take;
    }
    line.append(start, take);
    pos_ += take;
    // For example, with max 4: "abcd\r\n" is accepted. A partial "abcd\r" is kept, because its
    // last byte may be the CR. A partial "abcde" followed by "f" is refused once 6 > 5.
    const std::size_t content = line.size() - (lf ? 1 : 0);
    const bool cr = lf && content > 0 && line[content - 1] == '\r';
    // Without the line feed yet, a last byte may still be the CR before it.
    if (content - (cr ? 1 : 0) > max + (lf ? 0 : 1))
      throw HttpRefusal(status, "A request line is too long");
    if (lf) {
      // A bare LF also ends a line. A CR anywhere except just before the LF stays in the returned
      // text.
      line.resize(content - (cr ? 1 : 0));
      return line;
    }
  }
}

std::optional<IncomingRequest> HttpConnection::read_request() {
  // Idle: wait for the first byte, looking now and then whether to stop.
  const Clock::time_point idle_end = Clock::now() + limits_.idle_timeout;
  // The idle wait runs only while the buffer is empty, so leftover pipelined bytes start the next
  // request at once. Waiting in 100 ms steps checks stopping_ at least that often.
  while (pos_ >= len_) {
    if (stopping_ && stopping_()) return std::nullopt;
    const Clock::time_point step =
        std::min(idle_end, Clock::now() + std::chrono::milliseconds(100));
    if (wait_readable(step)) {
      try {
        // A refusal or a close before the first byte ends the connection quietly, with no answer.
        if (!fill(step)) return std::nullopt;
      } catch (const HttpRefusal&) {
        return std::nullopt;
      }
    } else if (Clock::now() >= idle_end) {
      return std::nullopt;
    }
  }
  IncomingRequest request;
  read_head(request);
  read_body(request);
  return request;
}

// A single deadline and byte budget cover the whole head. A request line that is too long gives
// 414, and a header line that is too long gives 431.
void HttpConnection::read_head(IncomingRequest& request) {
  const Clock::time_point deadline = Clock::now() + limits_.head_timeout;
  std::size_t budget = limits_.max_head_bytes;
  std::string line;
  // Blank lines skipped here still use up the budget.
  do {  // empty lines before a request are allowed
    line = read_line(limits_.max_line_bytes, 414, deadline, &budget);
  } while (line.empty());

  std::vector<std::string> parts = support::split(line, ' ');
  if (parts.size() != 3 || !is_token(parts[0]) || parts[1].empty())
    throw HttpRefusal(400, "Malformed request line");
  for (unsigned char c : parts[1])
    if (is_control(c)) throw HttpRefusal(400, "Malformed request target");
  if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") {
    // A version that starts with "HTTP/" but is not 1.0 or 1.1 gets 505; anything else gets 400.
    if (parts[2].rfind("HTTP/", 0) == 0) throw HttpRefusal(505, "Unsupported HTTP version");
    throw HttpRefusal(400, "Malformed request line");
  }
  request.method = std::move(parts[0]);
  request.target = std::move(parts[1]);
  request.version = std::move(parts[2]);

  while (true) {
    line = read_line(limits_.max_line_bytes, 431, deadline, &budget);
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t')
      throw HttpRefusal(400, "Folded header lines are not accepted");
    std::size_t colon = line.find(':');
    // The name must be a token, so a space before the colon, as in "Host :x", is refused.
    if (colon == std::string::npos || !is_token(std::string_view(line).substr(0, colon)))
      throw HttpRefusal(400, "Malformed header line");
    std::string_view value = trim_blanks(std::string_view(line).substr(colon + 1));
    // A tab is allowed, but other control bytes are refused, including a stray CR that read_line
    // left inside the line.
    for (unsigned char c : value)
      if (is_control(c) && c != '\t') throw HttpRefusal(400, "Control character in a header");
    request.headers.add(std::string_view(line).substr(0, colon), value);
  }

  const bool http11 = request.version == "HTTP/1.1";
  // HTTP/1.1 keeps the connection open unless a "close" token is sent. HTTP/1.0 keeps it open only
  // with a "keep-alive" token, and "close" wins over both.
  request.keep_alive = !has_token(request.headers, "Connection", "close") &&
                       (http11 || has_token(request.headers, "Connection", "keep-alive"));
}

// The arithmetic takes body_min_rate as bytes per second, with 0 treated as 1. For example, 50000
// bytes at a rate of 10000 allow 5000 ms beyond the grace period, counted from body_start_.
Clock::time_point HttpConnection::body_deadline(std::uint64_t received) const {
  const std::uint64_t rate = std::max<std::uint64_t>(1, limits_.body_min_rate);
  return body_start_ + limits_.body_grace +
         std::chrono::milliseconds(static_cast<long long>(received * 1000 / rate));
}

void HttpConnection::read_body(IncomingRequest& request) {
  request.body = BodySpool(limits_.body_memory_bytes);
  const std::vector<std::string> codings = list_values(request.headers, "Transfer-Encoding");
  const std::vector<std::string> lengths = list_values(request.headers, "Content-Length");
  // Any Transfer-Encoding header makes the body chunked, so a coding other than plain "chunked" is
  // refused with 501 below, not ignored.
  const bool chunked = request.headers.has("Transfer-Encoding");
  std::uint64_t length = 0;
  if (chunked) {
    if (!lengths.empty() || request.headers.has("Content-Length"))
      throw HttpRefusal(400, "Both Content-Length and Transfer-Encoding");
    if (request.version != "HTTP/1.1") throw HttpRefusal(400, "Transfer-Encoding in HTTP/1.0");
    if (codings.size() != 1 || !iequals(codings.front(), "chunked"))
      throw HttpRefusal(501, "Unsupported transfer coding");
  } else if (request.headers.has("Content-Length")) {
    // Every item must be the same string of digits: "5, 5" is accepted, while "5, 05" and "5, 6"
    // are refused.
    for (const std::string& text : lengths) {
      if (text.empty() || text != lengths.front() ||
          !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw HttpRefusal(400, "Malformed Content-Length");
    }
    if (lengths.empty()) throw HttpRefusal(400, "Malformed Content-Length");
    const std::string& text = lengths.front();
    // Leading zeros are not counted as digits. A value with more than 18 significant digits gives
    // 413 before std::stoull could overflow.
    std::size_t digits = text.find_first_not_of('0');
    if (digits != std::string::npos && text.size() - digits > 18)
      throw HttpRefusal(413, "The body is too large");
    length = std::stoull(text);
    if (length > limits_.max_body_bytes) throw HttpRefusal(413, "The body is too large");
  }
  // With no body there is no 100 Continue, and body_start_ is left unchanged.
  if (!chunked && length == 0) return;

  // 100 Continue is sent only after the length checks have passed, so an oversized body is refused
  // before the client sends it.
  if (request.version == "HTTP/1.1" && has_token(request.headers, "Expect", "100-continue"))
    if (!write("HTTP/1.1 100 Continue\r\n\r\n"))
      throw HttpRefusal(0, "The client closed the connection");
  body_start_ = Clock::now();
  if (chunked)
    read_chunked_body(request);
  else
    copy_body_bytes(request, length);
}

void HttpConnection::copy_body_bytes(IncomingRequest& request, std::uint64_t n) {
  while (n > 0) {
    // The deadline is recomputed from the bytes received so far, so a body that trickles in slower
    // than the minimum rate ends with 408 from fill().
    if (!fill(body_deadline(request.body.size())))
      throw HttpRefusal(0, "The client closed the connection");
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, len_ - pos_));
    request.body.append(std::string_view(buffer_ + pos_, take));
    pos_ += take;
    n -= take;
  }
}

void HttpConnection::read_chunked_body(IncomingRequest& request) {
  while (true) {
    std::string line =
        read_line(kMaxChunkLineBytes, 400, body_deadline(request.body.size()), nullptr);
    std::string_view size_text = trim_blanks(std::string_view(line).substr(0, line.find(';')));
    // At most 16 hex digits fit in 64 bits, so std::stoull cannot overflow here.
    if (size_text.empty() || size_text.size() > 16 ||
        !std::all_of(size_text.begin(), size_text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      throw HttpRefusal(400, "Malformed chunk size");
    const std::uint64_t size = std::stoull(std::string(size_text), nullptr, 16);
    if (size == 0) break;
    // The chunk size is compared with the room left rather than added to the body size, so the sum
    // of chunks stays within max_body_bytes without any overflow.
    if (size > limits_.max_body_bytes - request.body.size())
      throw HttpRefusal(413, "The body is too large");
    copy_body_bytes(request, size);
    // With max 0, only a CR is allowed before the LF that follows the chunk data.
    if (!read_line(0, 400, body_deadline(request.body.size()), nullptr).empty())
      throw HttpRefusal(400, "Malformed chunk");
  }
  // Trailer fields are read within the head's limits and dropped.
  std::size_t budget = limits_.max_head_bytes;
  // The trailers get a fresh budget of their own and are discarded line by line until the empty
  // line.
  while (!read_line(limits_.max_line_bytes, 431, body_deadline(request.body.size()), &budget)
              .empty()) {
  }
}

bool HttpConnection::write(std::string_view bytes) {
  const Clock::time_point deadline = Clock::now() + limits_.write_timeout;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error result instead of a signal.
    // MSG_DONTWAIT lets poll enforce the single write_timeout deadline.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!poll_for(fd_, POLLOUT, remaining_ms(deadline))) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Shutting down only the write side delivers the answer, and the input is then read and discarded
// for up to one second. Clearing the buffer afterwards keeps those bytes from being taken as a
// request.
void HttpConnection::drain() {
  ::shutdown(fd_, SHUT_WR);
  const Clock::time_point end = Clock::now() + std::chrono::seconds(1);
  while (wait_readable(end)) {
    ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  pos_ = len_ = 0;
}

// The result is empty when getpeername fails or the address is neither IPv4 nor IPv6.
std::string HttpConnection::peer_address() const {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
  else if (addr.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr, text, sizeof text);
  return text;
}

}  // namespace tarvelo::framework
