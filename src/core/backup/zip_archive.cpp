// libzip archives for reading and for writing a new backup.
#include "core/backup/zip_archive.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvelo::backups {
namespace {

// zlib's own default level: members are mostly PDFs, whose streams are
// already compressed, so a higher level buys little.
constexpr zip_uint32_t kDeflateLevel = 1;

// MS-DOS attribute bits in the low byte of the external attributes.
constexpr std::uint32_t kDosDirectory = 0x10;
// Every file member gets this bit from add_source, while folders get kDosDirectory instead;
// set_attributes puts it in the low byte next to the Unix mode.
constexpr std::uint32_t kDosArchive = 0x20;

// libzip 1.7 works out, on a process's first open, which operations an
// archive's source must offer, and keeps the answer in two static variables
// without a lock: an open that runs while another is still filling them in
// takes a new file for read-only and refuses to create it ("Read-only
// archive"), as the parallel part writers of a backup did. Opens take turns.
zip* open_archive(const std::filesystem::path& path, int flags, int& code) {
  // One lock for the whole process, shared by ZipReader::open and ZipWriter::create; only zip_open
  // is serialized, so later reads and writes on open archives still run side by side.
  static std::mutex opening;
  std::lock_guard<std::mutex> lock(opening);
  return zip_open(path.c_str(), flags, &code);
}

// zip_open fails before there is an archive to ask, so its bare code is turned into text through a
// temporary zip_error_t; the same is used for the code zip_fclose returns.
std::string open_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

// ZIP_CHECKCONS makes libzip compare the central directory with the local headers before the
// archive is handed out.
ZipReader ZipReader::open(const std::filesystem::path& path, bool check_consistency) {
  int code = 0;
  zip* archive =
      open_archive(path, ZIP_RDONLY | (check_consistency ? ZIP_CHECKCONS : 0), code);
  if (!archive) throw ZipError("Cannot open ZIP " + path.string() + ": " + open_error_text(code));
  return ZipReader(archive);
}

// The source is left holding null, so its destructor discards nothing.
ZipReader::ZipReader(ZipReader&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)) {}

// Any archive already held is discarded before the other one is taken over, and a self-move leaves
// the handle untouched.
ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
  if (this != &other) {
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
  }
  return *this;
}

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

// The view is copied into a string because zip_name_locate needs a NUL-terminated name; a missing
// member gives -1.
std::int64_t ZipReader::find(std::string_view name) const {
  std::string text(name);
  return zip_name_locate(archive_, text.c_str(), ZIP_FL_ENC_GUESS);
}

// No value both for a missing name and for a member whose stat lacks a valid size, so callers
// cannot tell the two apart.
std::optional<std::uint64_t> ZipReader::size(std::string_view name) const {
  std::int64_t index = find(name);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      !(st.valid & ZIP_STAT_SIZE))
    return std::nullopt;
  return st.size;
}

void ZipReader::read(std::uint64_t index, const std::function<void(std::string_view)>& sink,
                     std::size_t piece_size) const {
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) throw ZipError(zip_strerror(archive_));
  std::vector<char> buffer(piece_size);
  // If the sink throws or a read fails, the member is still closed before the exception goes on.
  try {
    for (;;) {
      zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
      if (got < 0) throw ZipError(zip_file_strerror(file));
      // zip_fread returns 0 only at the end of the member's data.
      if (got == 0) break;
      sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
  } catch (...) {
    zip_fclose(file);
    throw;
  }
  // A nonzero result from closing the member also throws, worded by open_error_text.
  if (int code = zip_fclose(file); code != 0) throw ZipError(open_error_text(code));
}

// The buffer holds limit + 1 bytes; for example, with limit 4 a 10-byte member fills 5, so
// complete is false and 4 are kept, while a 3-byte member stops at got 0 with complete true.
std::string ZipReader::read_prefix(std::uint64_t index, std::size_t limit, bool& complete) const {
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) throw ZipError(zip_strerror(archive_));
  std::string content(limit + 1, '\0');
  std::size_t have = 0;
  zip_int64_t got = 0;
  // One byte past the limit tells whether more follows.
  while (have < content.size() &&
         (got = zip_fread(file, content.data() + have, content.size() - have)) > 0)
    have += static_cast<std::size_t>(got);
  // The message is taken before zip_fclose frees the file it comes from.
  std::string error = got < 0 ? zip_file_strerror(file) : "";
  zip_fclose(file);
  if (got < 0) throw ZipError(error);
  complete = have <= limit;
  content.resize(std::min(have, limit));
  return content;
}

// Parses the 30-byte local file header by hand; only the first member is looked at, and only when
// its name equals `name` byte for byte.
std::optional<LeadingMember> read_leading_member(const std::filesystem::path& path,
                                                 std::string_view name, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ZipError("Cannot read " + path.string());
  unsigned char header[30];
  // A file shorter than one local header gives no value rather than an error.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  // Header fields are little-endian, so the low byte comes first.
  auto u16 = [&](int at) { return static_cast<std::uint32_t>(header[at] | header[at + 1] << 8); };
  auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
  const std::uint32_t flags = u16(6), method = u16(8), crc = u32(14), compressed = u32(18),
                      size = u32(22), name_length = u16(26), extra_length = u16(28);
  // Encrypted, sizes after the data, zip64 sizes, or a method other than
  // store and deflate: the central directory has to tell.
  if (u32(0) != 0x04034b50 || (flags & 0x9) != 0 || (method != 0 && method != 8) ||
      compressed == 0xffffffffu || size == 0xffffffffu || name_length != name.size())
    return std::nullopt;
  std::string stored(name_length, '\0');
  if (!in.read(stored.data(), name_length) || stored != name) return std::nullopt;
  // The extra field is skipped unread, so its sizes are never consulted.
  in.seekg(extra_length, std::ios::cur);

  LeadingMember member;
  std::string& content = member.content;
  // Counts the compressed bytes of this member not yet read, so reading never runs into the next
  // member.
  std::uint32_t left = compressed;
  std::vector<char> input(1 << 16), output(1 << 16);
  // Reads at most one 64 KiB buffer and throws when the file ends before the header's compressed
  // size is used up.
  auto read_input = [&]() {
    std::uint32_t want = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(input.size()));
    if (!in.read(input.data(), want)) throw ZipError("Truncated ZIP member " + stored);
    left -= want;
    return want;
  };
  bool ended = false;
  // For a stored member the content is the raw data; with limit 10 and 100000 bytes, the first
  // 65536-byte read already exceeds the limit, so the loop stops with ended false.
  if (method == 0) {
    while (left > 0 && content.size() <= limit) content.append(input.data(), read_input());
    ended = left == 0;
  } else {
    // The wrapper makes sure inflateEnd runs even when a throw leaves the loop; -MAX_WBITS selects
    // raw deflate with no zlib header, the form ZIP members use.
    struct Inflater {
      z_stream z{};
      Inflater() {
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw ZipError("Cannot start inflating");
      }
      ~Inflater() { inflateEnd(&z); }
    } inflater;
    z_stream& z = inflater.z;
    while (!ended && content.size() <= limit) {
      // New input is read only once the last block is used up; an exhausted member before
      // Z_STREAM_END means the header's compressed size was too small.
      if (z.avail_in == 0) {
        if (left == 0) throw ZipError("Truncated ZIP member " + stored);
        z.avail_in = read_input();
        z.next_in = reinterpret_cast<Bytef*>(input.data());
      }
      z.next_out = reinterpret_cast<Bytef*>(output.data());
      z.avail_out = static_cast<uInt>(output.size());
      // The output buffer is fresh on each pass, so Z_BUF_ERROR here means the input ran dry and
      // the next pass refills it.
      int rc = inflate(&z, Z_NO_FLUSH);
      content.append(output.data(), output.size() - z.avail_out);
      if (rc == Z_STREAM_END)
        ended = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR)
        throw ZipError("Damaged ZIP member " + stored);
    }
  }
  // The CRC is checked only when the whole member was inflated within the limit; a partial read is
  // returned unchecked.
  member.complete = ended && content.size() <= limit;
  if (member.complete) {
    // crc32(0, nullptr, 0) yields zlib's starting value for the checksum.
    uLong check = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()),
                        static_cast<uInt>(content.size()));
    if (check != crc || content.size() != size) throw ZipError("CRC error in " + stored);
  } else {
    // Content can overshoot the limit by up to one buffer, so it is trimmed back.
    content.resize(std::min(content.size(), limit));
  }
  return member;
}

// ZIP_TRUNCATE drops whatever archive already exists at `path`.
ZipWriter ZipWriter::create(const std::filesystem::path& path) {
  int code = 0;
  zip* archive = open_archive(path, ZIP_CREATE | ZIP_TRUNCATE, code);
  if (!archive) throw ZipError("Cannot create ZIP " + path.string() + ": " + open_error_text(code));
  return ZipWriter(archive);
}

ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)) {}

ZipWriter& ZipWriter::operator=(ZipWriter&& other) noexcept {
  if (this != &other) {
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
  }
  return *this;
}

ZipWriter::~ZipWriter() {
  if (archive_) zip_discard(archive_);
}

// Always throws, adding the archive's last libzip error to `what`.
void ZipWriter::fail(const std::string& what) const {
  throw ZipError(what + ": " + zip_strerror(archive_));
}

// The Unix mode goes in the upper 16 bits and the DOS bits in the low byte; validate_backup_zip
// reads the file type back from the upper half.
void ZipWriter::set_attributes(std::int64_t index, std::uint32_t mode,
                               std::uint32_t dos_attributes) {
  if (zip_file_set_external_attributes(archive_, static_cast<zip_uint64_t>(index), 0,
                                       ZIP_OPSYS_UNIX, (mode << 16) | dos_attributes) != 0)
    fail("Cannot set ZIP member attributes");
}

void ZipWriter::add_directory(const std::string& name, std::time_t mtime) {
  zip_int64_t index = zip_dir_add(archive_, name.c_str(), ZIP_FL_ENC_UTF_8);
  if (index < 0) fail("Cannot add ZIP folder " + name);
  set_attributes(index, S_IFDIR | 0755, kDosDirectory);
  if (zip_file_set_mtime(archive_, static_cast<zip_uint64_t>(index), mtime, 0) != 0)
    fail("Cannot set ZIP member time");
}

void ZipWriter::add_bytes(const std::string& name, std::string_view bytes, std::time_t mtime) {
  // At least one byte is allocated so that empty content still has a real buffer; with the last
  // argument 1 the source frees it, and it is freed here only when no source was made.
  void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, bytes.data(), bytes.size());
  zip_source_t* source = zip_source_buffer(archive_, copy, bytes.size(), 1);
  if (!source) {
    std::free(copy);
    fail("Cannot add ZIP member " + name);
  }
  zip_uint64_t index = add_source(name, source);
  if (zip_file_set_mtime(archive_, index, mtime, 0) != 0) fail("Cannot set ZIP member " + name);
}

// Offset 0 and length -1 take the whole file, read only when close() writes the archive, so its
// content is whatever the file holds at that time.
void ZipWriter::add_file(const std::string& name, const std::filesystem::path& source_path) {
  zip_source_t* source = zip_source_file(archive_, source_path.c_str(), 0, -1);
  if (!source) fail("Cannot read " + source_path.string());
  add_source(name, source);
}

// `index` refers to `source`'s archive, which is read when close() runs.
void ZipWriter::add_copy(const std::string& name, const ZipReader& source, std::uint64_t index) {
  // Deflated as in the source, so the compressed data is copied, not redone.
  zip_source_t* data = zip_source_zip(archive_, source.handle(), index, 0, 0, -1);
  if (!data) fail("Cannot copy ZIP member " + name);
  add_source(name, data);
}

zip_uint64_t ZipWriter::add_source(const std::string& name, zip_source_t* source) {
  // When zip_file_add fails it has not taken the source, so it is freed here before the throw.
  zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    fail("Cannot add ZIP member " + name);
  }
  // Every member added through here is marked as a regular file with mode 0644 and deflated at
  // kDeflateLevel.
  set_attributes(index, S_IFREG | 0644, kDosArchive);
  if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                               kDeflateLevel) != 0)
    fail("Cannot set ZIP member " + name);
  return static_cast<zip_uint64_t>(index);
}

void ZipWriter::close() {
  // archive_ is cleared first, so the destructor never discards an archive that zip_close has
  // already freed or that is discarded below.
  zip* archive = std::exchange(archive_, nullptr);
  if (zip_close(archive) != 0) {
    // The text and the errno are read before zip_discard frees the archive they live in; only a
    // ZIP_ET_SYS error carries an errno, such as ENOSPC.
    std::string text = zip_strerror(archive);
    zip_error_t* error = zip_get_error(archive);
    const int system =
        zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    zip_discard(archive);
    throw ZipError("Cannot write ZIP: " + text, system);
  }
}

}  // namespace tarvelo::backups
