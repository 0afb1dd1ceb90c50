// The HTTP adapter: cpp-httplib binds, accepts and hands each connection to a
// thread of its pool; everything on the connection is our own: HttpConnection
// reads requests within the limits, the Dispatcher answers, and each answer
// leaves in one write (status line, headers and body together) on a
// TCP_NODELAY socket: no small first packet waiting for a delayed
// acknowledgement.
#include "framework/server.h"

#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/disk_full.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/form_body.h"
#include "framework/http_connection.h"
#include "support/logging.h"

namespace tarvelo::framework {
namespace {

// Connection threads started as connections come, up to `max`, so that the
// start creates none (creating a full pool of stacks costs more than the rest
// of the start); a job waits while `max` threads are busy.
class GrowingThreadPool : public httplib::TaskQueue {
 public:
  explicit GrowingThreadPool(std::size_t max) : max_(max) {}

  ~GrowingThreadPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      if (shutdown_) return;  // nothing runs after the end; callers see a dropped job
      jobs_.push_back(std::move(fn));
      if (idle_ < jobs_.size() && threads_.size() < max_) {
        threads_.emplace_back([this] { work(); });
      }
    }
    cond_.notify_one();
  }

  void shutdown() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      shutdown_ = true;
      threads.swap(threads_);
    }
    cond_.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      cond_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
      --idle_;
      if (jobs_.empty()) return;  // shut down with nothing left to do
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t max_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool shutdown_ = false;
};

support::Logger& server_logger() { return support::get_logger("framework.server"); }

// The allocator keeps what a request freed for later ones; after a large
// request (an invoice of a thousand lines) that is hundreds of megabytes held
// by a desktop application doing nothing. Past this much free memory kept,
// it goes back to the system.
constexpr std::size_t kKeptFreeMemoryBytes = 32 * 1024 * 1024;

// In the sanitizer build the allocator is the sanitizer's: the C library's
// holds nothing to give back, and it sets itself up on first use, which races
// when several connection threads ask for its figures first at once.
void give_back_free_memory() {
#ifndef TARVELO_SANITIZE
  if (::mallinfo2().fordblks > kKeptFreeMemoryBytes) ::malloc_trim(0);
#endif
}

// How the C library's allocator keeps memory between requests: freed memory
// up to kKeptFreeMemoryBytes stays at the top of the heap instead of going
// back to the system after each answer, and blocks under 1 MB come from the
// heap. Left to itself it hands back and maps again the few hundred
// kilobytes a page of a thousand clients needs, and every answer then pays
// for thousands of page faults. A block of 1 MB or more (a PDF, a large
// invoice's data) is mapped alone and returned as soon as it is freed.
void keep_request_memory() {
#if !defined(TARVELO_SANITIZE) && defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeMemoryBytes));
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  });
#endif
}

bool is_served_method(std::string_view method) {
  for (std::string_view known : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
    if (method == known) return true;
  return false;
}

// Header fields the adapter writes itself.
bool is_framing_header(std::string_view name) {
  return iequals(name, "Content-Length") || iequals(name, "Transfer-Encoding") ||
         iequals(name, "Connection") || iequals(name, "Keep-Alive");
}

bool is_clean_field(std::string_view name, std::string_view value) {
  auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  return !name.empty() && std::none_of(name.begin(), name.end(), bad) &&
         std::none_of(value.begin(), value.end(), bad);
}

void append_field(std::string& out, std::string_view name, std::string_view value) {
  if (!is_clean_field(name, value)) {
    server_logger().error("Dropped a response header with a line break: {}", name);
    return;
  }
  out.append(name).append(": ").append(value).append("\r\n");
}

// Status line, headers and body as one piece. `keep_open_for` is how many
// more requests the connection takes; 0 closes it.
std::string serialize(const Response& response, bool head_request, std::size_t keep_open_for,
                      int keep_alive_seconds) {
  std::string out;
  const bool bodiless = response.status < 200 || response.status == 204 || response.status == 304;
  out.reserve(512 + (head_request || bodiless ? 0 : response.body.size()));
  out.append("HTTP/1.1 ")
      .append(std::to_string(response.status))
      .append(" ")
      .append(status_reason(response.status))
      .append("\r\n");
  for (const auto& [name, value] : response.headers.fields())
    if (!is_framing_header(name)) append_field(out, name, value);
  for (const std::string& line : response.set_cookie_headers())
    append_field(out, "Set-Cookie", line);
  if (!bodiless) append_field(out, "Content-Length", std::to_string(response.body.size()));
  if (keep_open_for == 0)
    append_field(out, "Connection", "close");
  else
    append_field(
        out, "Keep-Alive",
        "timeout=" + std::to_string(keep_alive_seconds) + ", max=" + std::to_string(keep_open_for));
  out.append("\r\n");
  if (!head_request && !bodiless) out.append(response.body);
  return out;
}

HttpLimits limits_from(const ServerOptions& o, std::size_t max_body_bytes) {
  using std::chrono::seconds;
  HttpLimits limits;
  limits.max_line_bytes = o.max_line_bytes;
  limits.max_head_bytes = o.max_head_bytes;
  limits.max_body_bytes = max_body_bytes;
  limits.body_memory_bytes = o.body_memory_bytes;
  limits.idle_timeout = seconds(o.keep_alive_timeout_seconds);
  limits.head_timeout = seconds(o.head_timeout_seconds);
  limits.body_grace = seconds(o.body_grace_seconds);
  limits.body_min_rate = o.body_min_bytes_per_second;
  limits.write_timeout = seconds(o.write_timeout_seconds);
  return limits;
}

// httplib's server with our own connection handling.
class ConnectionServer final : public httplib::Server {
 public:
  explicit ConnectionServer(std::function<void(int, const std::function<bool()>&)> serve)
      : serve_(std::move(serve)) {}

  // The library listens with a backlog of 5: a burst of new connections
  // (a page's assets, clients waiting for a thread) would see dropped SYNs
  // and a second's retransmission. Listening again widens the queue.
  void widen_backlog() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    serve_(sock, [this] { return svr_sock_ == INVALID_SOCKET; });
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }

  std::function<void(int, const std::function<bool()>&)> serve_;
};

}  // namespace

class HttpServer::Impl {
 public:
  Impl(const Dispatcher& dispatcher, ServerOptions options)
      : dispatcher_(dispatcher),
        options_(std::move(options)),
        limits_(limits_from(options_, dispatcher_.config().max_body_bytes)),
        workers_(std::max<std::size_t>(2, options_.threads)),
        server_([this](int sock, const std::function<bool()>& stopping) {
          serve_connection(sock, stopping);
        }) {
    const std::size_t connections = std::max<std::size_t>(2, options_.max_connections);
    server_.new_task_queue = [connections] { return new GrowingThreadPool(connections); };
    // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which
    // would let a second server bind the same port and share its requests.
    server_.set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
  }

  void serve_connection(int sock, const std::function<bool()>& stopping) {
    int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    HttpConnection connection(sock, limits_, stopping);
    const std::string peer = connection.peer_address();
    for (std::size_t left = options_.keep_alive_max_requests; left > 0; --left) {
      std::optional<IncomingRequest> incoming;
      try {
        incoming = connection.read_request();
      } catch (const HttpRefusal& refusal) {
        if (refusal.status() != 0) refuse(connection, refusal);
        return;
      } catch (const std::exception& e) {
        server_logger().error("Reading a request failed: {}", e.what());
        // A body too large for memory waits in a temporary file, which a full
        // disk refuses: the page says so.
        if (is_disk_full(e)) {
          Request bare;
          Response page = dispatcher_.error_response(bare, kDiskFullStatus, e.what());
          apply_security_headers(page, dispatcher_.config());
          connection.write(serialize(page, false, 0, 0));
        } else {
          connection.write(serialize(plain_answer(500), false, 0, 0));
        }
        return;
      }
      if (!incoming) return;
      const bool keep = incoming->keep_alive && left > 1 && !stopping();
      std::optional<Response> response = answer_on_worker(*incoming, peer);
      if (!response) return;  // the server stopped before a worker took it
      const bool written =
          connection.write(serialize(*response, incoming->method == "HEAD", keep ? left - 1 : 0,
                                     options_.keep_alive_timeout_seconds));
      response.reset();
      incoming.reset();
      give_back_free_memory();
      if (!written || !keep) return;
    }
  }

  // The request, read whole, answered by a worker while this connection
  // thread waits. No value when the workers have stopped.
  std::optional<Response> answer_on_worker(IncomingRequest& incoming, const std::string& peer) {
    auto task = std::make_shared<std::packaged_task<Response()>>(
        [this, &incoming, &peer] { return answer(incoming, peer); });
    std::future<Response> done = task->get_future();
    workers_.enqueue([task] { (*task)(); });
    try {
      return done.get();
    } catch (const std::future_error&) {
      return std::nullopt;  // dropped unrun at shutdown
    }
  }

  void refuse(HttpConnection& connection, const HttpRefusal& refusal) {
    server_logger().warning("Refused a request with {}: {}", refusal.status(), refusal.what());
    connection.write(serialize(plain_answer(refusal.status()), false, 0, 0));
    connection.drain();
  }

  // A short text answer with the security headers, for refusals made before
  // the Dispatcher sees the request.
  Response plain_answer(int status) const {
    Response page = Response::text(
        std::to_string(status) + " " + std::string(status_reason(status)) + "\n", status);
    apply_security_headers(page, dispatcher_.config());
    return page;
  }

  Response answer(IncomingRequest& incoming, const std::string& peer) {
    if (!is_served_method(incoming.method)) return plain_answer(400);
    try {
      Request request =
          make_request(incoming.method, incoming.target, std::move(incoming.headers), {}, false);
      request.remote_addr = peer;
      BodySpool& body = incoming.body;
      const bool form = read_form_body(
          request, body.size(),
          [&body](std::uint64_t offset, char* dst, std::size_t n) { body.read(offset, dst, n); },
          options_.max_form_fields);
      if (!form) request.body = body.take();
      return dispatcher_.dispatch(request);
    } catch (const SuspiciousOperation& e) {
      server_logger().warning("Bad request {}: {}", incoming.target, e.what());
      Request bare;
      bare.method = incoming.method;
      Response response = dispatcher_.error_response(bare, 400, e.what());
      apply_security_headers(response, dispatcher_.config());
      return response;
    } catch (const std::exception& e) {
      server_logger().error("Request {} failed: {}", incoming.target, e.what());
      Request bare;
      Response response = dispatcher_.error_response(bare, 500, e.what());
      apply_security_headers(response, dispatcher_.config());
      return response;
    }
  }

  const Dispatcher& dispatcher_;
  ServerOptions options_;
  HttpLimits limits_;
  // Declared before the server: the connection threads, which wait for the
  // workers, end first.
  GrowingThreadPool workers_;
  ConnectionServer server_;
};

HttpServer::HttpServer(const Dispatcher& dispatcher, ServerOptions options)
    : impl_(std::make_unique<Impl>(dispatcher, std::move(options))) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind() {
  if (port_ > 0) return port_;
  keep_request_memory();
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
  impl_->server_.widen_backlog();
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
