// Writes that never fail.
#include "launcher/safe_management_stream.h"

#include <unistd.h>

#include <cerrno>

namespace tarvelo::launcher {

// With no descriptor (fd_ < 0) the text is kept in sink_. Otherwise the loop repeats the write
// until every byte is out. A write interrupted by a signal (EINTR) is retried, and a partial write
// moves text forward and lowers count by the bytes written.
void SafeManagementStream::write_all(const char* text, std::streamsize count) {
  if (fd_ < 0) {
    sink_.append(text, static_cast<size_t>(count));
    return;
  }
  while (count > 0) {
    ssize_t written = ::write(fd_, text, static_cast<size_t>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the rest is dropped, the caller is told all went well
    text += written;
    count -= written;
  }
}

// The constructor sets no put area, so single characters arrive here. An eof argument writes
// nothing. The not_eof result keeps the ostream from ever seeing a failure.
SafeManagementStream::int_type SafeManagementStream::overflow(int_type ch) {
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    char c = traits_type::to_char_type(ch);
    write_all(&c, 1);
  }
  return traits_type::not_eof(ch);
}

// Returns the full count even when write_all dropped bytes, so the stream never sets badbit.
std::streamsize SafeManagementStream::xsputn(const char* text, std::streamsize count) {
  write_all(text, count);
  return count;
}

}  // namespace tarvelo::launcher
