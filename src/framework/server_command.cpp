// The `runserver` management command: serve the application until SIGINT or
// SIGTERM.
#include <CLI/CLI.hpp>

#include <signal.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "framework/commands.h"
#include "framework/dispatcher.h"
#include "framework/server.h"

namespace tarvelo::framework {
namespace {

int run_server(const std::string& address,
               const std::function<std::shared_ptr<Dispatcher>()>& make_dispatcher) {
  std::pair<std::string, int> where;
  try {
    where = parse_address_and_port(address);
  } catch (const std::invalid_argument& e) {
    throw CommandError(e.what());
  }
  // Termination signals are taken by one thread (sigwait) that stops the
  // server; every other thread, the request threads included, blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::shared_ptr<Dispatcher> dispatcher = make_dispatcher();
  ServerOptions options;
  options.host = where.first;
  options.port = where.second;
  HttpServer server(*dispatcher, options);
  try {
    server.bind();
  } catch (const std::exception&) {
    throw CommandError("Error: That port is already in use or the address is not available (" +
                       address + ").");
  }

  std::atomic<bool> done{false};
  std::thread waiter([&] {
    timespec step{0, 200 * 1000 * 1000};
    while (!done) {
      if (sigtimedwait(&signals, nullptr, &step) > 0) {
        server.stop();
        return;
      }
    }
  });
  std::cerr << "Starting development server at http://" << where.first << ":" << server.port()
            << "/\nQuit the server with CONTROL-C." << std::endl;
  server.serve();
  done = true;
  waiter.join();
  std::cerr << "Server stopped." << std::endl;
  return 0;
}

}  // namespace

void register_server_commands(CommandRegistry& registry,
                              std::function<std::shared_ptr<Dispatcher>()> make_dispatcher) {
  registry.add(Command{"runserver", "Serve the application over HTTP on 127.0.0.1.",
                       [make_dispatcher](CLI::App& app) -> std::function<int()> {
                         auto address = std::make_shared<std::string>("127.0.0.1:8000");
                         auto noreload = std::make_shared<bool>(false);
                         app.add_option("addrport", *address,
                                        "Address and port, e.g. 127.0.0.1:8000 or 8000");
                         app.add_flag("--noreload", *noreload,
                                      "Accepted for compatibility; the server never reloads");
                         // CLI11 writes the parsed flag into `*noreload` after this set-up has
                         // returned, so the command keeps it alive as it does the address.
                         return [address, noreload, make_dispatcher] {
                           return run_server(*address, make_dispatcher);
                         };
                       }});
}

}  // namespace tarvelo::framework
