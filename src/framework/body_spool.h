// BodySpool: where a request body waits while the server reads it. Up to a
// memory threshold the bytes stay in memory; past it they go to an unlinked
// temporary file, so a large (or hostile) body costs disk space, not memory,
// until it is complete and known to be within the limits. Only then do its
// bytes enter memory, once, at their exact size.
//
// Errors: std::system_error when the temporary file cannot be made, written
// or read. Move-only; one thread at a time. The file disappears with the spool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelo::framework {

class BodySpool {
 public:
  explicit BodySpool(std::size_t memory_threshold = std::size_t{1} << 20)
      : threshold_(memory_threshold) {}
  ~BodySpool();
  BodySpool(BodySpool&& other) noexcept;
  BodySpool& operator=(BodySpool&& other) noexcept;
  BodySpool(const BodySpool&) = delete;
  BodySpool& operator=(const BodySpool&) = delete;

  void append(std::string_view bytes);
  std::uint64_t size() const { return size_; }
  bool in_memory() const { return fd_ < 0; }

  // Copies `n` bytes starting at `offset` into `dst`; the range must lie
  // within size().
  void read(std::uint64_t offset, char* dst, std::size_t n) const;
  // The whole body as one string of exactly size() bytes; the spool is empty
  // afterwards.
  std::string take();

 private:
  void close_file() noexcept;

  std::size_t threshold_;
  std::string memory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace tarvelo::framework
