// Choosing the server's port: the first port of a range that binds on 127.0.0.1.
#pragma once

#include "launcher/constants.h"

namespace tarvelo::launcher {

struct PortRange {
  int first = PORT_RANGE_FIRST;
  int last = PORT_RANGE_LAST;  // inclusive
};

// Tries to bind a TCP socket to 127.0.0.1 and each port in ascending order,
// releasing it at once; the first that binds. None binds: DesktopLauncherError
// "No free local port found for the desktop launcher.".
int find_free_port(PortRange range = {});

}  // namespace tarvelo::launcher
