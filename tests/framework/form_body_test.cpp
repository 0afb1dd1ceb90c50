// Form bodies read through a reader: urlencoded pairs, multipart parts across
// the scanner's block boundaries, and malformed bodies.
#include "framework/form_body.h"

#include <gtest/gtest.h>

#include "framework/errors.h"
#include "framework/request.h"

namespace tarvelo::framework {
namespace {

// The reader copies n bytes from the given offset of body. max_fields defaults to unlimited.
Request form_request(std::string_view content_type, const std::string& body,
                     std::size_t max_fields = kUnlimitedFormFields) {
  Request request;
  request.headers.set("Content-Type", content_type);
  read_form_body(
      request, body.size(),
      [&](std::uint64_t offset, char* dst, std::size_t n) { body.copy(dst, n, offset); },
      max_fields);
  return request;
}

// One multipart part under boundary XyZ: delimiter line, Content-Disposition, optional extra
// header lines, a blank line, the content, and the CRLF that precedes the next delimiter.
std::string part(std::string_view disposition, std::string_view content,
                 std::string_view extra = {}) {
  return "--XyZ\r\nContent-Disposition: form-data; " + std::string(disposition) + "\r\n" +
         std::string(extra) + "\r\n" + std::string(content) + "\r\n";
}

TEST(FormBody, UrlencodedPairsAreDecoded) {
  // Six segments give five items: the empty segment between "&&" is dropped. "c" without '=' is
  // kept. An invalid escape like %zz stays literal, and %C4%81 decodes as two UTF-8 bytes.
  Request r = form_request("application/x-www-form-urlencoded", "a=1&b=x+y%21&&c&d=%zz&e=%C4%81");
  EXPECT_EQ(r.form.value("a"), "1");
  EXPECT_EQ(r.form.value("b"), "x y!");
  EXPECT_TRUE(r.form.contains("c"));
  EXPECT_EQ(r.form.value("d"), "%zz");
  EXPECT_EQ(r.form.value("e"), "ā");
  EXPECT_EQ(r.form.items().size(), 5u);
}

TEST(FormBody, MultipartPartsAcrossBlocks) {
  // A file whose end, and so the next delimiter, straddles the scanner's 64 KiB block.
  std::string big(65530, 'x');
  big.back() = 'y';
  // Ignored here: the preamble, the epilogue, a part with an empty filename, and a part with no
  // name. Only logo becomes a file, and quotes and ';' inside the title content are kept as data.
  const std::string body =
      "preamble\r\n" + part("name=\"title\"", "Rēķins; \"1\"") +
      part("name=\"logo\"; filename=\"logo.png\"", big, "Content-Type: image/png\r\n") +
      part("name=\"empty\"; filename=\"\"", "") + part("nameless=1", "z") + "--XyZ--\r\nepilogue";
  Request r = form_request("multipart/form-data; boundary=XyZ", body);
  EXPECT_EQ(r.form.value("title"), "Rēķins; \"1\"");
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].field_name, "logo");
  EXPECT_EQ(r.files[0].filename, "logo.png");
  EXPECT_EQ(r.files[0].content_type, "image/png");
  EXPECT_EQ(r.files[0].content, big);
}

TEST(FormBody, MalformedOrOverfullBodiesAreSuspicious) {
  // A complete body with one field, used as the valid base case and inside the field-limit checks.
  const std::string ok = part("name=\"a\"", "1") + "--XyZ--";
  const struct {
    std::string what;
    std::string type;
    std::string body;
  } cases[] = {
      {"no boundary parameter", "multipart/form-data", ok},
      {"no delimiter at all", "multipart/form-data; boundary=XyZ", "just text"},
      {"no closing delimiter", "multipart/form-data; boundary=XyZ", part("name=\"a\"", "1")},
      {"junk after a delimiter", "multipart/form-data; boundary=XyZ", "--XyZ junk"},
      {"part head without its end", "multipart/form-data; boundary=XyZ",
       "--XyZ\r\nContent-Disposition: form-data; name=\"a\"" + std::string(70000, ' ')},
  };
  // Each case throws SuspiciousOperation. The last one has a part head that runs 70000 bytes
  // without its end.
  for (const auto& c : cases)
    EXPECT_THROW(form_request(c.type, c.body), SuspiciousOperation) << c.what;
  // With a limit of one field, one part passes but two parts throw. An urlencoded body of three
  // pairs throws under a limit of two.
  EXPECT_NO_THROW(form_request("multipart/form-data; boundary=XyZ", ok, 1));
  EXPECT_THROW(form_request("multipart/form-data; boundary=XyZ", part("name=\"b\"", "") + ok, 1),
               SuspiciousOperation);
  EXPECT_THROW(form_request("application/x-www-form-urlencoded", "a=1&b=2&c=3", 2),
               SuspiciousOperation);
}

TEST(FormBody, OtherContentTypesAreNoForm) {
  Request request;
  request.headers.set("Content-Type", "application/json");
  std::string body = "{\"a\":1}";
  // A JSON body makes read_form_body return false and leaves the form empty.
  EXPECT_FALSE(read_form_body(
      request, body.size(), [&](std::uint64_t o, char* d, std::size_t n) { body.copy(d, n, o); }));
  EXPECT_TRUE(request.form.empty());
}

}  // namespace
}  // namespace tarvelo::framework
