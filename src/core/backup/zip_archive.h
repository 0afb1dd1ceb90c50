// Thin owners of libzip archives: a reader for archives on the disk and a
// writer that builds a new archive in one file.
//
// Ownership: each object owns its archive handle and closes it (discarding
// unwritten changes) when destroyed; move-only. Threads: one object is used by
// one thread at a time; separate objects are independent. Errors: ZipError
// with libzip's own description.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct zip;
struct zip_source;

namespace tarvelo::backups {

class ZipError : public std::runtime_error {
 public:
  explicit ZipError(const std::string& what, int system_error = 0)
      : std::runtime_error(what), system_error_(system_error) {}
  // The operating system's errno behind the failure (ENOSPC for a full disk),
  // or 0 when libzip gave none.
  int system_error() const { return system_error_; }

 private:
  int system_error_ = 0;
};

class ZipReader {
 public:
  // Opens an existing archive read-only; with `check_consistency`, its
  // central directory is also checked against the local headers (which reads
  // the whole file). Throws ZipError for a file that is no readable ZIP.
  static ZipReader open(const std::filesystem::path& path, bool check_consistency = true);

  ZipReader(ZipReader&& other) noexcept;
  ZipReader& operator=(ZipReader&& other) noexcept;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ~ZipReader();

  zip* handle() const { return archive_; }

  // The index of the member called exactly `name`, or -1.
  std::int64_t find(std::string_view name) const;
  // The uncompressed size of the member called exactly `name`, if there is one.
  std::optional<std::uint64_t> size(std::string_view name) const;

  // Reads the whole uncompressed content of member `index`, handing it to
  // `sink` in pieces of at most `piece_size` bytes. A stored CRC that does not
  // match the content, or a damaged member, throws ZipError.
  void read(std::uint64_t index, const std::function<void(std::string_view)>& sink,
            std::size_t piece_size = 1 << 20) const;

  // At most the first `limit` bytes of member `index`; `complete` tells
  // whether that was all of it.
  std::string read_prefix(std::uint64_t index, std::size_t limit, bool& complete) const;

 private:
  explicit ZipReader(zip* archive) : archive_(archive) {}
  zip* archive_ = nullptr;
};

// The start of an archive's first member, read straight from its local
// header without the central directory: at most `limit` bytes of its content
// and whether that was all of it. No value when the archive does not begin
// with a member called `name` whose sizes the header gives (then read it with
// ZipReader). Throws ZipError for a file that cannot be read, damaged data or,
// once the whole member was read, a CRC that does not match.
struct LeadingMember {
  std::string content;
  bool complete = false;
};
std::optional<LeadingMember> read_leading_member(const std::filesystem::path& path,
                                                 std::string_view name, std::size_t limit);

class ZipWriter {
 public:
  // Starts a new archive that will replace `path` when closed.
  static ZipWriter create(const std::filesystem::path& path);

  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&& other) noexcept;
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  // A folder member `name` (ending in "/") with the directory attributes.
  void add_directory(const std::string& name, std::time_t mtime);
  // A deflated member with `bytes` (copied) as its content.
  void add_bytes(const std::string& name, std::string_view bytes, std::time_t mtime);
  // A deflated member read from `source` when the archive is written; it
  // carries the file's modification time.
  void add_file(const std::string& name, const std::filesystem::path& source);

  // A member `name` with the content of member `index` of `source`, copied
  // as it is compressed there; `source` must stay open until close().
  void add_copy(const std::string& name, const ZipReader& source, std::uint64_t index);

  // Writes the archive. Throws ZipError (a source file that cannot be read,
  // a full disk); the archive is discarded either way.
  void close();

 private:
  explicit ZipWriter(zip* archive) : archive_(archive) {}
  void set_attributes(std::int64_t index, std::uint32_t mode, std::uint32_t dos_attributes);
  // Adds a deflated file member reading `source` (taken over, also on failure).
  std::uint64_t add_source(const std::string& name, zip_source* source);
  [[noreturn]] void fail(const std::string& what) const;

  zip* archive_ = nullptr;
};

}  // namespace tarvelo::backups
