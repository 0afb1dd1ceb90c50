// A stream buffer that never fails, for the output of management commands:
// writes go to a file descriptor, or into memory when there is none, and a
// failing write is reported as done, so a command never stops on its output.
//
// Ownership: the descriptor stays the caller's. Threads: one writer at a time.
#pragma once

#include <streambuf>
#include <string>

namespace tarvelo::launcher {

class SafeManagementStream : public std::streambuf {
 public:
  // `fd` < 0: an in-memory sink (the text is kept, see captured()).
  explicit SafeManagementStream(int fd = -1) : fd_(fd) {}
  SafeManagementStream(const SafeManagementStream&) = delete;
  SafeManagementStream& operator=(const SafeManagementStream&) = delete;

  const std::string& captured() const { return sink_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override { return 0; }

 private:
  void write_all(const char* text, std::streamsize count);

  int fd_;
  std::string sink_;
};

}  // namespace tarvelo::launcher
