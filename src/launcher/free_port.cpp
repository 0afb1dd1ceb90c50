// Port choice by a trial bind on the loopback address.
#include "launcher/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "launcher/launcher_error.h"

namespace tarvelo::launcher {
namespace {

// Creates a throwaway socket, binds it and closes it again. A port counts as free only when bind
// succeeds, so a failure to create the socket makes the port look busy and the caller moves on to
// the next one.
bool port_binds(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, HOST, &address.sin_addr);
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

}  // namespace

// Ports are tried from first up to last, both included. For example, {8000, 8002} with only 8000
// taken returns 8001. A range whose first is above its last tries nothing and throws at once.
int find_free_port(PortRange range) {
  for (int port = range.first; port <= range.last; ++port) {
    if (port_binds(port)) return port;
  }
  throw DesktopLauncherError("No free local port found for the desktop launcher.");
}

}  // namespace tarvelo::launcher
