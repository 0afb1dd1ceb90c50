// Fuzz target: form bodies -- url-encoded and multipart, with uploads --
// read from memory and through the body spool's temporary file, and a
// query string.
//
// The input's first line is the Content-Type; the rest is the body.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "framework/body_spool.h"
#include "framework/errors.h"
#include "framework/form_body.h"
#include "framework/query_dict.h"
#include "framework/request.h"

using namespace tarvelo::framework;

namespace {

struct Parsed {
  bool ok = false;
  std::vector<QueryDict::Item> form;
  std::vector<UploadedFile> files;
};

Parsed parse(const std::string& content_type, const BodyReader& read, std::uint64_t size) {
  Request request;
  request.method = "POST";
  request.headers.set("Content-Type", content_type);
  Parsed parsed;
  try {
    read_form_body(request, size, read, 64);
    parsed.ok = true;
  } catch (const SuspiciousOperation&) {
  }
  parsed.form = request.form.items();
  parsed.files = request.files;
  return parsed;
}

bool same(const Parsed& a, const Parsed& b) {
  if (a.ok != b.ok || a.form != b.form || a.files.size() != b.files.size()) return false;
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    const UploadedFile &x = a.files[i], &y = b.files[i];
    if (x.field_name != y.field_name || x.filename != y.filename ||
        x.content_type != y.content_type || x.content != y.content)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const std::string content_type = input.substr(0, line_end);
  const std::string body = line_end == std::string::npos ? "" : input.substr(line_end + 1);

  Parsed in_memory = parse(
      content_type,
      [&body](std::uint64_t offset, char* dst, std::size_t n) {
        if (offset > body.size() || n > body.size() - offset) std::abort();
        body.copy(dst, n, static_cast<std::size_t>(offset));
      },
      body.size());
  // The same body spooled to a file (a threshold of a few bytes) must read alike.
  BodySpool spool(16);
  spool.append(body);
  Parsed spooled = parse(
      content_type,
      [&spool](std::uint64_t offset, char* dst, std::size_t n) { spool.read(offset, dst, n); },
      spool.size());
  if (!same(in_memory, spooled)) {
    std::cerr << "the spooled body reads differently from the same body in memory\n";
    std::abort();
  }
  (void)header_param(content_type, "boundary");
  QueryDict query = QueryDict::parse(body);
  QueryDict again = QueryDict::parse(query.urlencode());
  if (again.items() != query.items()) {
    std::cerr << "a query string does not survive being encoded again\n";
    std::abort();
  }
  return 0;
}
