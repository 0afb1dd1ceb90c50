// Urlencoded and multipart form bodies, read through a BodyReader.
#include "framework/form_body.h"

#include <algorithm>
#include <vector>

#include "framework/errors.h"
#include "framework/query_dict.h"
#include "framework/request.h"
#include "support/text.h"

namespace tarvelo::framework {
namespace {

// Means "no match"; as the default limit it also means "to the end of the body", since find clamps
// the limit to the size.
constexpr std::uint64_t kNotFound = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kBlock = 64 * 1024;
// A part's headers must end within this many bytes of the part's start, or the part is refused as
// malformed.
constexpr std::uint64_t kMaxPartHeaderBytes = 64 * 1024;

// Random-access searching in a body that is only reachable through a reader.
class BodyScanner {
 public:
  // Keeps a reference to the reader, so the reader must outlive the scanner; read_form_body uses
  // it only for the length of the call.
  BodyScanner(std::uint64_t size, const BodyReader& read) : size_(size), read_(read) {}

  std::uint64_t size() const { return size_; }

  // The position of the first `needle` in [from, limit), or kNotFound.
  std::uint64_t find(std::string_view needle, std::uint64_t from,
                     std::uint64_t limit = kNotFound) const {
    limit = std::min(limit, size_);
    // An empty needle, a start past the limit, or a range shorter than the needle finds nothing.
    if (needle.empty() || from > limit || limit - from < needle.size()) return kNotFound;
    std::string window;
    std::uint64_t pos = from;
    while (pos + needle.size() <= limit) {
      // Each window holds at most kBlock + needle.size() - 1 bytes, and the next one starts
      // needle.size() - 1 bytes before this one ends. A match that spans a block edge is therefore
      // still seen. For "\r\n\r\n", windows of 65539 bytes start 65536 apart.
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>(limit - pos, kBlock + needle.size() - 1));
      window.resize(n);
      read_(pos, window.data(), n);
      std::size_t hit = window.find(needle);
      if (hit != std::string::npos) return pos + hit;
      if (n < needle.size()) break;
      pos += n - (needle.size() - 1);
    }
    return kNotFound;
  }

  std::string text(std::uint64_t offset, std::uint64_t n) const {
    std::string out(static_cast<std::size_t>(n), '\0');
    // With n of zero the reader is not called and the string is empty.
    if (n > 0) read_(offset, out.data(), out.size());
    return out;
  }

 private:
  std::uint64_t size_;
  const BodyReader& read_;
};

void count_field(std::size_t& fields, std::size_t max_fields) {
  // Counts one field; with max_fields 2, the third field throws, which is answered with 400.
  if (++fields > max_fields) throw SuspiciousOperation("The form has too many fields");
}

void read_urlencoded(Request& request, const BodyScanner& body, std::size_t max_fields) {
  std::size_t fields = 0;
  std::uint64_t pos = 0;
  while (pos < body.size()) {
    std::uint64_t amp = body.find("&", pos);
    if (amp == kNotFound) amp = body.size();
    // Empty pieces, as in "a=1&&b=2" or after a trailing '&', are skipped and not counted.
    if (amp > pos) {
      count_field(fields, max_fields);
      // The value is decoded where it lies: no second copy of a large field.
      std::string value = body.text(pos, amp - pos);
      // Splits at the first '=' only: "a=b=c" gives name "a" and value "b=c"; a piece without '='
      // is a name with an empty value.
      std::size_t eq = value.find('=');
      std::string name;
      if (eq == std::string::npos) {
        name = std::move(value);
        value.clear();
      } else {
        name = value.substr(0, eq);
        value.erase(0, eq + 1);
      }
      // Decoding comes after splitting, so an encoded '&' or '=' in a name or value does not split
      // it.
      url_unquote_plus_in_place(name);
      url_unquote_plus_in_place(value);
      request.form.add(std::move(name), std::move(value));
    }
    // When no '&' is left, amp is the body size and pos moves past the end, which ends the loop.
    pos = amp + 1;
  }
}

Headers part_headers(std::string_view block) {
  Headers headers;
  for (const std::string& line : support::split(block, '\n')) {
    std::string_view l = support::trim_ascii(line);
    std::size_t colon = l.find(':');
    // Lines without a colon are ignored; each line is split at its first colon, and the name and
    // value are trimmed.
    if (colon == std::string_view::npos) continue;
    headers.add(support::trim_ascii(l.substr(0, colon)), support::trim_ascii(l.substr(colon + 1)));
  }
  return headers;
}

void read_multipart(Request& request, const BodyScanner& body, std::string_view boundary_value,
                    std::size_t max_fields) {
  const std::string boundary = "--" + std::string(boundary_value);
  // Parts are separated by CRLF followed by "--boundary"; the first boundary is searched without
  // the CRLF because the body may start with it. Anything before it is skipped.
  const std::string delimiter = "\r\n" + boundary;
  std::uint64_t pos = body.find(boundary, 0);
  if (pos == kNotFound) throw SuspiciousOperation("Malformed multipart body");
  pos += boundary.size();
  std::size_t fields = 0;
  while (true) {
    // After each boundary, "--" ends the body, CRLF starts another part, and anything else is
    // malformed. Near the end, fewer than 2 bytes are read.
    std::string after = body.text(pos, std::min<std::uint64_t>(2, body.size() - pos));
    if (after == "--") return;  // closing delimiter
    if (after != "\r\n") throw SuspiciousOperation("Malformed multipart body");
    pos += 2;
    std::uint64_t header_end = body.find("\r\n\r\n", pos, pos + kMaxPartHeaderBytes);
    if (header_end == kNotFound) throw SuspiciousOperation("Malformed multipart part");
    Headers headers = part_headers(body.text(pos, header_end - pos));
    const std::uint64_t content_start = header_end + 4;
    // The content runs up to the next CRLF and boundary, so that CRLF belongs to the delimiter,
    // not to the content.
    const std::uint64_t next = body.find(delimiter, content_start);
    if (next == kNotFound) throw SuspiciousOperation("Malformed multipart body");
    pos = next + delimiter.size();

    std::string_view disposition = headers.get("Content-Disposition");
    std::optional<std::string> name = header_param(disposition, "name");
    // A part without a name is skipped and not counted.
    if (!name) continue;
    count_field(fields, max_fields);
    std::optional<std::string> filename = header_param(disposition, "filename");
    // A file part with an empty filename is counted but not stored.
    if (filename && filename->empty()) continue;  // a file input left empty
    std::string content = body.text(content_start, next - content_start);
    if (filename)
      request.files.push_back(UploadedFile{
          *name, *filename, std::string(headers.get("Content-Type")), std::move(content)});
    else
      request.form.add(*name, std::move(content));
  }
}

std::string_view media_type(std::string_view content_type) {
  // The media type is the text before the first ';', trimmed: "multipart/form-data; boundary=x"
  // gives "multipart/form-data".
  return support::trim_ascii(content_type.substr(0, content_type.find(';')));
}

}  // namespace

// Skips the value before the first ';' and returns the first parameter whose whole name matches
// case-insensitively, so asking for "name" does not match "filename". A quoted value keeps each
// character that follows a backslash as it is, and text after the closing quote up to the next ';'
// is dropped. A parameter without '=' gives an empty value. Example: form-data; name="a\"b" gives
// a"b.
std::optional<std::string> header_param(std::string_view header, std::string_view param) {
  std::size_t i = header.find(';');
  const std::size_t n = header.size();
  while (i != std::string_view::npos && i < n) {
    ++i;  // past ';'
    std::size_t name_start = i;
    while (i < n && header[i] != '=' && header[i] != ';') ++i;
    std::string_view name = support::trim_ascii(header.substr(name_start, i - name_start));
    std::string value;
    if (i < n && header[i] == '=') {
      ++i;
      while (i < n && (header[i] == ' ' || header[i] == '\t')) ++i;
      if (i < n && header[i] == '"') {
        for (++i; i < n && header[i] != '"'; ++i) {
          if (header[i] == '\\' && i + 1 < n) ++i;
          value += header[i];
        }
        if (i < n) ++i;  // closing quote
        while (i < n && header[i] != ';') ++i;
      } else {
        std::size_t value_start = i;
        while (i < n && header[i] != ';') ++i;
        value = std::string(support::trim_ascii(header.substr(value_start, i - value_start)));
      }
    }
    if (iequals(name, param)) return value;
  }
  return std::nullopt;
}

// Any other content type returns false and leaves form and files untouched; true means the body
// was read.
bool read_form_body(Request& request, std::uint64_t size, const BodyReader& read,
                    std::size_t max_fields) {
  std::string_view content_type = request.headers.get("Content-Type");
  std::string_view type = media_type(content_type);
  BodyScanner body(size, read);
  if (iequals(type, "application/x-www-form-urlencoded")) {
    read_urlencoded(request, body, max_fields);
    return true;
  }
  if (iequals(type, "multipart/form-data")) {
    std::optional<std::string> boundary = header_param(content_type, "boundary");
    // A multipart body with a missing or empty boundary is answered with 400.
    if (!boundary || boundary->empty())
      throw SuspiciousOperation("Multipart body without boundary");
    read_multipart(request, body, *boundary, max_fields);
    return true;
  }
  return false;
}

}  // namespace tarvelo::framework
