// A private Xvfb display for the window tests: started on the first free display
// number, stopped with the object.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "e2e/wait_until.h"
#include "platform/child_process.h"

namespace tarvelo::e2e {

// The process id an X server wrote into its lock file (-1 when unreadable).
inline pid_t lock_owner(const std::filesystem::path& lock) {
  std::ifstream in(lock);
  long pid = -1;
  in >> pid;
  return in ? static_cast<pid_t>(pid) : -1;
}

class PrivateDisplay {
 public:
  static bool available() { return std::filesystem::exists("/usr/bin/Xvfb"); }

  // Starts Xvfb with one screen of `screen` (WIDTHxHEIGHTxDEPTH) and waits
  // (up to 10 s) for its socket; `name()` is empty when that failed.
  explicit PrivateDisplay(const std::filesystem::path& log,
                          const std::string& screen = "1280x900x24") {
    namespace fs = std::filesystem;
    for (int n = 90; n < 190; ++n) {
      const std::string number = std::to_string(n);
      const fs::path socket = "/tmp/.X11-unix/X" + number;
      if (fs::exists("/tmp/.X" + number + "-lock") || fs::exists(socket)) continue;
      platform::ProcessSpec spec;
      spec.argv = {"/usr/bin/Xvfb", ":" + number, "-screen", "0", screen, "-nolisten", "tcp"};
      spec.environment = {{"PATH", "/usr/bin:/bin"}};
      spec.output_file = log;
      xvfb_.emplace(platform::ChildProcess::start(spec));
      // The display is ours once its lock names our server: two tests that
      // start at the same time may both try this number, and the socket of the
      // other one's server says nothing.
      const fs::path lock = "/tmp/.X" + number + "-lock";
      auto owned = [&] { return fs::exists(socket) && lock_owner(lock) == xvfb_->pid(); };
      if (wait_until(std::chrono::seconds(60),
                     [&] { return owned() || xvfb_->poll().has_value(); }) &&
          !xvfb_->poll()) {
        name_ = ":" + number;
        return;
      }
      xvfb_.reset();  // lost a race for this number: try the next
    }
  }
  ~PrivateDisplay() {
    if (xvfb_) xvfb_->stop(std::chrono::seconds(5));
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& name() const { return name_; }

 private:
  std::optional<platform::ChildProcess> xvfb_;
  std::string name_;
};

}  // namespace tarvelo::e2e
