// The HTTP server: cpp-httplib underneath, our Dispatcher on top. Each answer
// goes out in one write with TCP_NODELAY, on kept-open connections, from a
// pool of request threads.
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
  std::size_t threads = 16;
  std::size_t keep_alive_max_requests = 10000;
  int keep_alive_timeout_seconds = 5;
  int read_timeout_seconds = 30;
  int write_timeout_seconds = 30;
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
