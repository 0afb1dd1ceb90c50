// Which redirect targets taken from a request are safe to follow.
#include "framework/redirects.h"

namespace tarvelo::framework {

bool is_safe_redirect_target(std::string_view target) {
  if (target.empty() || target.front() != '/') return false;
  if (target.size() > 1 && (target[1] == '/' || target[1] == '\\')) return false;
  for (unsigned char c : target)
    if (c < 0x20 || c == 0x7f || c == '\\') return false;
  // A scheme can only come before the first '/', so a path that begins with a
  // single '/' has none.
  return true;
}

std::string safe_redirect_target(std::string_view target, std::string_view fallback) {
  return std::string(is_safe_redirect_target(target) ? target : fallback);
}

}  // namespace tarvelo::framework
