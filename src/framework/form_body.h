// Form bodies: filling a Request's `form` and `files` from an
// application/x-www-form-urlencoded or multipart/form-data body that is read
// piece by piece through a BodyReader (a string in memory, or a BodySpool the
// server read from the connection). Each value is copied out once at its exact
// size, so a parsed body costs about its own size in memory, not twice that.
//
// Pure functions over the request; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::framework {

struct Request;

// Copies `n` bytes of a body starting at `offset` into `dst`.
using BodyReader = std::function<void(std::uint64_t offset, char* dst, std::size_t n)>;

inline constexpr std::size_t kUnlimitedFormFields = std::numeric_limits<std::size_t>::max();

// Fills `request.form` and `request.files` from a body of `size` bytes when the
// request's Content-Type is urlencoded or multipart; returns false (and leaves
// them alone) for any other content type. Throws SuspiciousOperation for a
// malformed multipart body (no boundary, a missing delimiter, part headers
// past 64 KiB) and for more than `max_fields` fields or parts.
bool read_form_body(Request& request, std::uint64_t size, const BodyReader& read,
                    std::size_t max_fields = kUnlimitedFormFields);

// The value of a parameter ("boundary", "name") inside a header value such as
// `form-data; name="a"; filename="b;c.txt"`.
std::optional<std::string> header_param(std::string_view header, std::string_view param);

}  // namespace tarvelo::framework
