// Styled command output.
#include "framework/command_style.h"

#include <unistd.h>

namespace tarvelo::framework {

// Wraps text in an ANSI escape with `code` and a reset only when standard output is a terminal;
// piped or redirected output stays plain.
static std::string styled(const char* code, const std::string& text) {
  if (::isatty(STDOUT_FILENO) != 1) return text;
  return std::string("\033[") + code + "m" + text + "\033[0m";
}

std::string style_success(const std::string& text) { return styled("32;1", text); }
std::string style_warning(const std::string& text) { return styled("33;1", text); }
std::string style_error(const std::string& text) { return styled("31;1", text); }

}  // namespace tarvelo::framework
