// Safe output streams for a management command: in the packaged build, standard
// output and standard error both go to the launcher log; in a source run only a
// stream that is unusable (closed, or failing) does. While redirected, the C
// streams (descriptors 1 and 2) point at the log and std::cout, std::cerr and
// std::clog write through a SafeManagementStream. When the log cannot be opened
// the output is lost rather than failing the command.
//
// Lifetime: the redirection lasts as long as the object; its destructor puts both
// previous streams back. Threads: create and destroy on the main thread, with no
// other thread writing to the standard streams meanwhile.
#pragma once

#include <filesystem>
#include <memory>
#include <streambuf>

#include "launcher/safe_management_stream.h"

namespace tarvelo::launcher {

// The descriptor is open and writable: not closed, not a pipe whose reader has
// gone.
bool stream_is_usable_for_management_command(int fd);

class SafeManagementStdio {
 public:
  SafeManagementStdio(bool packaged, const std::filesystem::path& launcher_log);
  ~SafeManagementStdio();
  SafeManagementStdio(const SafeManagementStdio&) = delete;
  SafeManagementStdio& operator=(const SafeManagementStdio&) = delete;

  bool stdout_redirected() const { return out_.active; }
  bool stderr_redirected() const { return err_.active; }

 private:
  struct Redirect {
    bool active = false;
    int saved_fd = -1;  // the previous descriptor (-1: it was closed)
    std::unique_ptr<SafeManagementStream> stream;
  };
  void redirect(Redirect& redirect, int fd);
  void restore(Redirect& redirect, int fd);

  int log_fd_ = -1;
  bool log_open_ = false;
  Redirect out_;
  Redirect err_;
  std::streambuf* previous_cout_ = nullptr;
  std::streambuf* previous_cerr_ = nullptr;
  std::streambuf* previous_clog_ = nullptr;
};

}  // namespace tarvelo::launcher
