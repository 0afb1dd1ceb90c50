// The HTTP adapter: cpp-httplib accepts connections and parses requests; our
// Dispatcher answers. The connection loop is our own so that each answer
// leaves in one write (status line, headers and body buffered, then sent
// together) on a TCP_NODELAY socket: no small first packet waiting for a
// delayed acknowledgement.
#include "framework/server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "support/logging.h"

namespace tarvelo::framework {
namespace {

support::Logger& server_logger() { return support::get_logger("framework.server"); }

// A socket stream that reads through a buffer and collects everything written
// until flush(), which sends it with as few send() calls as the kernel allows.
class BufferedSocketStream final : public httplib::Stream {
 public:
  BufferedSocketStream(int sock, int read_timeout_seconds)
      : sock_(sock), read_timeout_ms_(read_timeout_seconds * 1000) {}

  bool is_readable() const override { return pos_ < len_ || wait(POLLIN, read_timeout_ms_); }
  bool is_writable() const override { return true; }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ >= len_) {
      if (!out_.empty() && !flush()) return -1;  // e.g. "100 Continue" before the body
      if (!wait(POLLIN, read_timeout_ms_)) return -1;
      ssize_t n;
      do {
        n = ::recv(sock_, buf_, sizeof buf_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buf_ + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

  bool has_buffered_input() const { return pos_ < len_; }

  bool flush() {
    size_t sent = 0;
    while (sent < out_.size()) {
      ssize_t n = ::send(sock_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        out_.clear();
        return false;
      }
      sent += static_cast<size_t>(n);
    }
    out_.clear();
    return true;
  }

  bool wait(short events, int timeout_ms) const {
    pollfd p{sock_, events, 0};
    int r;
    do {
      r = ::poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (events | POLLHUP)) != 0;
  }

 private:
  template <class F>
  void address(F get, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ip.clear();
    port = -1;
    if (get(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      port = ntohs(a->sin6_port);
    }
    ip = text;
  }

  int sock_;
  int read_timeout_ms_;
  char buf_[16384];
  size_t pos_ = 0, len_ = 0;
  std::string out_;
};

// httplib's server with our own connection loop.
class OneWriteServer final : public httplib::Server {
 public:
  explicit OneWriteServer(const ServerOptions& options) : options_(options) {}

 private:
  bool process_and_close_socket(socket_t sock) override {
    int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval tv{options_.write_timeout_seconds, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    BufferedSocketStream stream(sock, options_.read_timeout_seconds);
    size_t remaining = options_.keep_alive_max_requests;
    while (remaining > 0 && svr_sock_ != INVALID_SOCKET) {
      if (!wait_for_request(stream)) break;
      bool connection_closed = false;
      bool ok = process_request(stream, remaining == 1, connection_closed, nullptr);
      bool sent = stream.flush();
      if (!ok || !sent || connection_closed) break;
      --remaining;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }

  // Waits for the next request on a kept-open connection, looking every
  // 100 ms whether the server is stopping.
  bool wait_for_request(BufferedSocketStream& stream) {
    if (stream.has_buffered_input()) return true;
    int waited = 0;
    const int limit = options_.keep_alive_timeout_seconds * 1000;
    while (svr_sock_ != INVALID_SOCKET) {
      if (stream.wait(POLLIN, 100)) return true;
      waited += 100;
      if (waited >= limit) return false;
    }
    return false;
  }

  ServerOptions options_;
};

Headers to_headers(const httplib::Headers& in) {
  Headers out;
  for (const auto& [name, value] : in) out.add(name, value);
  return out;
}

void fill_response(httplib::Response& out, Response& in) {
  out.status = in.status;
  for (const auto& [name, value] : in.headers.fields()) out.headers.emplace(name, value);
  for (const std::string& line : in.set_cookie_headers()) out.headers.emplace("Set-Cookie", line);
  out.body = std::move(in.body);
}

}  // namespace

class HttpServer::Impl {
 public:
  Impl(const Dispatcher& dispatcher, ServerOptions options)
      : dispatcher_(dispatcher), options_(std::move(options)), server_(options_) {
    const std::size_t threads = std::max<std::size_t>(2, options_.threads);
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_.set_tcp_nodelay(true);
    // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which
    // would let a second server bind the same port and share its requests.
    server_.set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_.set_keep_alive_max_count(options_.keep_alive_max_requests);
    server_.set_keep_alive_timeout(options_.keep_alive_timeout_seconds);
    server_.set_read_timeout(options_.read_timeout_seconds);
    server_.set_write_timeout(options_.write_timeout_seconds);
    server_.set_payload_max_length(dispatcher_.config().max_body_bytes);

    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
      answer(req, res, req.body, nullptr);
    };
    auto with_reader = [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
      answer(req, res, {}, &reader);
    };
    server_.Get(".*", plain);
    server_.Options(".*", plain);
    server_.Post(".*", with_reader);
    server_.Put(".*", with_reader);
    server_.Patch(".*", with_reader);
    server_.Delete(".*", with_reader);
    // httplib's own refusals (malformed request, body too large, unknown
    // method) get the security headers and a short text.
    server_.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request&, httplib::Response& res) {
          if (res.has_header("X-Content-Type-Options"))
            return httplib::Server::HandlerResponse::Unhandled;
          Response page = Response::text(
              std::to_string(res.status) + " " + std::string(status_reason(res.status)) + "\n",
              res.status);
          apply_security_headers(page, dispatcher_.config());
          fill_response(res, page);
          return httplib::Server::HandlerResponse::Handled;
        }));
  }

  void answer(const httplib::Request& req, httplib::Response& res, std::string body,
              const httplib::ContentReader* reader) {
    Response response;
    try {
      Headers headers = to_headers(req.headers);
      bool multipart = req.is_multipart_form_data();
      std::vector<UploadedFile> parts;
      if (reader && multipart) {
        (*reader)(
            [&](const httplib::MultipartFormData& file) {
              parts.push_back(UploadedFile{file.name, file.filename, file.content_type, {}});
              return true;
            },
            [&](const char* data, size_t length) {
              parts.back().content.append(data, length);
              return true;
            });
      } else if (reader) {
        (*reader)([&](const char* data, size_t length) {
          body.append(data, length);
          return true;
        });
      }
      Request request =
          make_request(req.method, req.target, std::move(headers), std::move(body), !multipart);
      for (UploadedFile& part : parts) {
        if (part.filename.empty())
          request.form.add(part.field_name, std::move(part.content));
        else
          request.files.push_back(std::move(part));
      }
      request.remote_addr = req.remote_addr;
      response = dispatcher_.dispatch(request);
    } catch (const SuspiciousOperation& e) {
      server_logger().warning("Bad request {}: {}", req.target, e.what());
      Request bare;
      bare.method = req.method;
      response = dispatcher_.error_response(bare, 400, e.what());
      apply_security_headers(response, dispatcher_.config());
    } catch (const std::exception& e) {
      server_logger().error("Request {} failed: {}", req.target, e.what());
      Request bare;
      response = dispatcher_.error_response(bare, 500, e.what());
      apply_security_headers(response, dispatcher_.config());
    }
    fill_response(res, response);
  }

  const Dispatcher& dispatcher_;
  ServerOptions options_;
  OneWriteServer server_;
};

HttpServer::HttpServer(const Dispatcher& dispatcher, ServerOptions options)
    : impl_(std::make_unique<Impl>(dispatcher, std::move(options))) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind() {
  if (port_ > 0) return port_;
  const ServerOptions& o = impl_->options_;
  if (o.port == 0) {
    port_ = impl_->server_.bind_to_any_port(o.host);
  } else if (impl_->server_.bind_to_port(o.host, o.port)) {
    port_ = o.port;
  }
  if (port_ <= 0) {
    port_ = 0;
    throw std::runtime_error("Cannot listen on " + o.host + ":" + std::to_string(o.port));
  }
  return port_;
}

void HttpServer::serve() {
  bind();
  impl_->server_.listen_after_bind();
}

int HttpServer::start() {
  bind();
  thread_ = std::thread([this] { impl_->server_.listen_after_bind(); });
  // Wait until the accept loop runs, so a request right after start() is served.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!impl_->server_.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void HttpServer::stop() {
  if (impl_) impl_->server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::pair<std::string, int> parse_address_and_port(const std::string& text) {
  std::string host = "127.0.0.1";
  std::string port_text = text;
  if (!text.empty() && text.front() == '[') {
    std::size_t close = text.find("]:");
    if (close == std::string::npos)
      throw std::invalid_argument("\"" + text +
                                  "\" is not a valid port number or address:port pair.");
    host = text.substr(1, close - 1);
    port_text = text.substr(close + 2);
  } else if (std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
  }
  int port = 0;
  auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (host.empty() || port_text.empty() || ec != std::errc() ||
      ptr != port_text.data() + port_text.size() || port < 1 || port > 65535)
    throw std::invalid_argument("\"" + text +
                                "\" is not a valid port number or address:port pair.");
  return {host, port};
}

}  // namespace tarvelo::framework
