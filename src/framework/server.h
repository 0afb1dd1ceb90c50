// The HTTP server: cpp-httplib accepts connections, HttpConnection reads each
// request whole within its limits (see http_connection.h), our Dispatcher
// answers. Each answer goes out in one write with TCP_NODELAY, on kept-open
// connections.
//
// Two pools: a connection thread holds its connection while it is open,
// reading requests and writing answers, and waits while a slow client
// trickles; only a request read whole goes to a worker, which runs the
// Dispatcher and is free again as soon as the answer is made. So slow or idle
// clients never keep the workers from answering others; the head and body
// deadlines bound how long one holds its connection thread.
//
// Lifetime: the Dispatcher must outlive the server. start()/stop() may be
// called from any thread; stop() ends the listening and waits for the threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tarvelo::framework {

class Dispatcher;
class CommandRegistry;

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  // Workers that run the Dispatcher; more complete requests than this wait
  // for a free worker.
  std::size_t threads = 128;
  // Connections read and kept open at once, each on a connection thread of
  // its own; more connections than this wait for a free thread.
  std::size_t max_connections = 1024;
  std::size_t keep_alive_max_requests = 10000;
  int keep_alive_timeout_seconds = 5;
  int head_timeout_seconds = 10;
  // The body may take this long plus one second per body_min_bytes_per_second.
  int body_grace_seconds = 10;
  std::size_t body_min_bytes_per_second = 64 * 1024;
  int write_timeout_seconds = 30;
  std::size_t max_line_bytes = 8 * 1024;
  std::size_t max_head_bytes = 64 * 1024;
  // Bodies larger than this wait in a temporary file until they are complete.
  std::size_t body_memory_bytes = 1024 * 1024;
  // Form fields (urlencoded pairs or multipart parts) one request may carry:
  // room for the largest form the pages post, an invoice of 1,000 lines of
  // about 20 fields each, with its header.
  std::size_t max_form_fields = 30000;
  // The largest body is the dispatcher's FrameworkConfig::max_body_bytes.
};

class HttpServer {
 public:
  HttpServer(const Dispatcher& dispatcher, ServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket; returns the port. Throws std::runtime_error
  // when the address cannot be bound.
  int bind();
  // Serves until stop() (binds first when needed). Blocks.
  void serve();
  // bind() and serve() on a thread of its own; returns the port.
  int start();
  void stop();
  int port() const { return port_; }

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::thread thread_;
};

// Parses "127.0.0.1:8000", "8000" or "[::1]:8000" into host and port; throws
// std::invalid_argument.
std::pair<std::string, int> parse_address_and_port(const std::string& text);

// Registers `runserver [addrport] [--noreload]`: builds the dispatcher with
// `make_dispatcher` (after parsing, so settings are read by the command),
// serves on the address (default 127.0.0.1:8000) until SIGINT or SIGTERM,
// and writes its lines to standard error. --noreload is accepted; the server
// never reloads.
void register_server_commands(CommandRegistry& registry,
                              std::function<std::shared_ptr<Dispatcher>()> make_dispatcher);

}  // namespace tarvelo::framework
