// The readiness poll: cpp-httplib's client for the requests (the server's own
// HTTP library, so the launcher loads nothing more for it), a plain connect
// for the listening port.
#include "launcher/server_probe.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "framework/server_proof.h"
#include "launcher/launcher_error.h"
#include "support/crypto.h"

namespace tarvelo::launcher {
namespace {

constexpr int kMaxRedirects = 10;
// How often the wait looks whether the server listens yet: the server starts
// in tens of milliseconds, and a connect to a closed loopback port costs
// nothing.
constexpr std::chrono::milliseconds kListenCheckInterval{5};

struct Address {
  std::string origin;  // "http://127.0.0.1:8700"
  std::string host;    // "127.0.0.1"
  int port = 80;
  std::string target;  // "/" and what follows
};

// The parts of "http://<host>[:<port>][/<path>]"; nothing for any other URL.
std::optional<Address> parse_http_url(const std::string& url) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  Address address;
  auto path = url.find_first_of("/?#", scheme.size());
  address.origin = path == std::string::npos ? url : url.substr(0, path);
  address.target = path == std::string::npos ? "/" : url.substr(path);
  if (address.target.front() != '/') address.target.insert(0, "/");
  if (auto hash = address.target.find('#'); hash != std::string::npos) {
    address.target.erase(hash);
  }
  std::string authority = address.origin.substr(scheme.size());
  auto colon = authority.rfind(':');
  address.host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    try {
      address.port = std::stoi(authority.substr(colon + 1));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (address.host.empty() || address.port <= 0 || address.port > 65535) return std::nullopt;
  return address;
}

// Where a redirect leads: an absolute URL as it is, a path on the same origin.
std::string resolve(const Address& current, const std::string& location) {
  if (location.rfind("//", 0) == 0) return "http:" + location;
  if (!location.empty() && location.front() == '/') return current.origin + location;
  if (location.find("://") != std::string::npos) return location;
  std::string base = current.target.substr(0, current.target.find('?'));
  return current.origin + base.substr(0, base.rfind('/') + 1) + location;
}

std::string seconds_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000);
  std::ostringstream text;
  text << static_cast<double>(limit.count()) / 1000.0;
  return text.str();
}

// A connection to the address, closed at once: whether the server listens.
ProbeAnswer port_accepts(const Address& address) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(address.port));
  if (inet_pton(AF_INET, address.host.c_str(), &target.sin_addr) != 1) {
    return {true, ""};  // not a loopback address of ours: leave it to the requests
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {true, ""};
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
  } while (rc != 0 && errno == EINTR);
  const int error = errno;
  close(fd);
  if (rc == 0) return {true, ""};
  return {false, "Failed to connect to " + address.host + " port " + std::to_string(address.port) +
                     ": " + std::strerror(error)};
}

std::chrono::milliseconds until(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                               std::chrono::steady_clock::now());
}

}  // namespace

ProbeAnswer probe_server(const std::string& url, const std::string& token,
                         std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<Address> first = parse_http_url(url);
  if (!first) return {false, "Not a plain HTTP address: " + url};
  // A fresh challenge each time: an answer seen earlier proves nothing now.
  const std::string challenge = support::hex_encode(support::random_bytes(32));
  const httplib::Headers challenge_cookie = {
      {"Cookie", std::string(framework::SERVER_CHALLENGE_COOKIE) + "=" + challenge}};
  std::string current = url;
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    std::optional<Address> address = parse_http_url(current);
    if (!address || address->origin != first->origin) {
      return {false, "Redirected away from the local server"};
    }
    auto left = until(deadline);
    if (left.count() <= 0) return {false, "Timeout was reached"};
    httplib::Client client(address->host, address->port);
    client.set_connection_timeout(left);
    client.set_read_timeout(left);
    client.set_write_timeout(left);
    client.set_keep_alive(false);
    client.set_follow_location(false);
    httplib::Result result = client.Get(address->target, challenge_cookie);
    if (!result) {
      if (result.error() == httplib::Error::Connection) {
        return {false,
                "Failed to connect to " + address->host + " port " + std::to_string(address->port)};
      }
      return {false, httplib::to_string(result.error())};
    }
    const int status = result->status;
    if (status >= 300 && status < 400) {
      if (!result->has_header("Location")) return {false, "HTTP Error " + std::to_string(status)};
      current = resolve(*address, result->get_header_value("Location"));
      continue;
    }
    if (status < 200 || status >= 300) return {false, "HTTP Error " + std::to_string(status)};
    if (!token.empty() &&
        !support::constant_time_equals(result->get_header_value(framework::SERVER_PROOF_HEADER),
                                       framework::server_proof(token, challenge))) {
      return {false, "The answer did not come from the launcher's own server"};
    }
    return {true, ""};
  }
  return {false, "Too many redirects"};
}

void wait_for_server(const std::string& url, const std::string& token, const ServerWait& wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait.limit;
  std::string last_error;
  // Until the port listens, every request would be refused: look for that
  // first, often, and only then request the page at the poll's own pace.
  if (std::optional<Address> address = parse_http_url(url)) {
    while (std::chrono::steady_clock::now() < deadline) {
      ProbeAnswer listening = port_accepts(*address);
      if (listening.ok) break;
      last_error = listening.error;
      if (wait.stop_requested && wait.stop_requested()) {
        throw DesktopLauncherError(
            "Desktop launcher interrupted while waiting for the web server.");
      }
      std::this_thread::sleep_for(
          std::min(kListenCheckInterval, std::max(until(deadline), std::chrono::milliseconds(0))));
    }
  }
  while (std::chrono::steady_clock::now() < deadline) {
    ProbeAnswer answer = probe_server(url, token, wait.request_timeout);
    if (answer.ok) return;
    last_error = answer.error;
    if (wait.stop_requested && wait.stop_requested()) {
      throw DesktopLauncherError("Desktop launcher interrupted while waiting for the web server.");
    }
    std::this_thread::sleep_for(wait.interval);
  }
  std::string message = "Web server did not become available at " + url + " within " +
                        seconds_text(wait.limit) + " seconds.";
  if (!last_error.empty()) message += " Last error: " + last_error;
  throw DesktopLauncherError(message);
}

}  // namespace tarvelo::launcher
