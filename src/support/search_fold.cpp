// Search folding through ICU's C interface (ICU is loaded on first use,
// which C++ classes with virtual functions would not allow).
#include "support/search_fold.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <climits>
#include <stdexcept>

#include "support/text.h"

namespace tarvelo::support {
namespace {

// Warning codes pass, since U_FAILURE is false for them; only real failures throw, with ICU's name
// for the code.
void check(UErrorCode status) {
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("Unicode text: ") + u_errorName(status));
}

// Lower case in the root locale (the final-sigma rule included, as the
// script's toLowerCase has it).
std::string to_lower(const std::string& utf8) {
  // ICU takes lengths as int32_t, so longer text cannot be passed at all.
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("text too long");
  // UTF-16 never needs more units than the UTF-8 has bytes, so one conversion always fits; invalid
  // bytes come out as U+FFFD.
  std::u16string in(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(in.data(), static_cast<int32_t>(in.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  check(status);
  in.resize(length);
  // Lower case can be longer than its source, so 16 spare units are given; on overflow ICU returns
  // the length it needs and the call is repeated with exactly that size.
  std::u16string out(in.size() + 16, u'\0');
  status = U_ZERO_ERROR;
  length = u_strToLower(out.data(), static_cast<int32_t>(out.size()), in.data(),
                        static_cast<int32_t>(in.size()), "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(length);
    status = U_ZERO_ERROR;
    length = u_strToLower(out.data(), static_cast<int32_t>(out.size()), in.data(),
                          static_cast<int32_t>(in.size()), "", &status);
  }
  check(status);
  out.resize(length);
  // One UTF-16 unit gives at most 3 UTF-8 bytes and a surrogate pair (2 units) gives 4, so three
  // bytes per unit always fit.
  std::string back(out.size() * 3, '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(back.data(), static_cast<int32_t>(back.size()), &length, out.data(),
                     static_cast<int32_t>(out.size()), 0xFFFD, nullptr, &status);
  check(status);
  back.resize(length);
  return back;
}

// Mn, Me and Mc together are general category M.
bool is_mark(UChar32 c) {
  const int8_t type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

}  // namespace

std::string search_fold(std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return to_lower_ascii(utf8);  // NFKD and the root locale leave ASCII but A-Z alone
  // NFKD first splits letters from their accents and compatibility forms, so the marks become
  // separate code points to drop: "Š" becomes "S" plus U+030C, then "s" plus U+030C, then "s".
  const std::string lower = to_lower(nfkd(utf8));
  std::string out;
  out.reserve(lower.size());
  const auto* p = reinterpret_cast<const uint8_t*>(lower.data());
  const auto n = static_cast<int32_t>(lower.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // U8_NEXT gives a negative value for a malformed sequence; it is kept as U+FFFD rather than
    // dropped.
    if (c < 0) c = 0xFFFD;
    if (is_mark(c)) continue;
    // ß survives both NFKD and lower case, so it is expanded here.
    if (c == 0xDF) {  // ß
      out += "ss";
      continue;
    }
    if (c == 0x3C2) c = 0x3C3;  // ς as σ
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    // The unchecked append fits: bytes holds U8_MAX_LENGTH and c is always a valid code point
    // here.
    U8_APPEND_UNSAFE(bytes, length, c);
    out.append(bytes, length);
  }
  return out;
}

std::string search_text(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    // Skipping empty parts avoids doubled blanks: {"a", "", "b"} gives "a b", not "a  b".
    if (part.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return search_fold(joined);
}

}  // namespace tarvelo::support
