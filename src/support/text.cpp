// Text helpers; the Unicode parts go through ICU's C interface (ICU is loaded
// on first use, which C++ classes with virtual functions would not allow).
#include "support/text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <stdexcept>

namespace tarvelo::support {
namespace {

// U+FFFD, the character ICU writes in place of each bad sequence in from_utf8 and to_utf8.
constexpr UChar32 kReplacement = 0xFFFD;

// Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so text without such a byte is pure
// ASCII and can skip the ICU conversions.
bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Turns an ICU failure into a runtime_error that carries ICU's own error name; warning codes do
// not count as failures and pass.
void check(UErrorCode status) {
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("Unicode text: ") + u_errorName(status));
}

// Invalid bytes become U+FFFD, each.
std::u16string from_utf8(std::string_view s) {
  // ICU takes lengths as int32_t, so longer text cannot be handed over.
  if (s.size() > static_cast<size_t>(INT32_MAX)) throw std::length_error("text too long");
  std::u16string out(s.size(), u'\0');  // never more UTF-16 units than UTF-8 bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The buffer is already at its upper bound, so one pass is enough; length receives the number of
  // UTF-16 units written, and the string is cut down to that.
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, s.data(),
                       static_cast<int32_t>(s.size()), kReplacement, nullptr, &status);
  check(status);
  out.resize(length);
  return out;
}

std::string to_utf8(const std::u16string& u) {
  // A BMP unit needs at most three UTF-8 bytes and a surrogate pair (two units) needs four, so
  // three bytes per unit covers every case.
  std::string out(u.size() * 3, '\0');  // at most three bytes per UTF-16 unit
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, u.data(),
                     static_cast<int32_t>(u.size()), kReplacement, nullptr, &status);
  check(status);
  out.resize(length);
  return out;
}

// Runs an ICU transformation (source, length, destination, capacity, status)
// into a buffer that grows to the length the transformation asks for.
template <typename Transform>
std::u16string transformed(const std::u16string& in, Transform transform) {
  // The first try has 16 spare units. Folding or upper-casing can make text longer (ß becomes ss),
  // and the transformation then reports U_BUFFER_OVERFLOW_ERROR together with the length it needs.
  std::u16string out(in.size() + 16, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = transform(in.data(), static_cast<int32_t>(in.size()), out.data(),
                             static_cast<int32_t>(out.size()), &status);
  // On overflow the buffer is resized to exactly the reported length and the transformation runs
  // once more. The status has to be reset first, because ICU functions do nothing when given a
  // status that is already a failure.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(length);
    status = U_ZERO_ERROR;
    length = transform(in.data(), static_cast<int32_t>(in.size()), out.data(),
                       static_cast<int32_t>(out.size()), &status);
  }
  // On success length is the number of units written, which can be less than the buffer size,
  // hence the resize.
  check(status);
  out.resize(length);
  return out;
}

// The six ASCII blanks, the same set trim_ascii strips.
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The value of a hex digit in either case, or -1 for any other char, so that percent_decode leaves
// such a sequence as written.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Non-ASCII text goes UTF-8 to UTF-16, through u_strFoldCase with default folding, and back to
// UTF-8; bad bytes become U+FFFD on the way in.
std::string casefold(std::string_view utf8) {
  // Full case folding maps nothing in ASCII but A-Z.
  if (is_ascii(utf8)) return to_lower_ascii(utf8);
  return to_utf8(transformed(from_utf8(utf8), [](const UChar* src, int32_t length, UChar* dest,
                                                 int32_t capacity, UErrorCode* status) {
    return u_strFoldCase(dest, capacity, src, length, U_FOLD_CASE_DEFAULT, status);
  }));
}

std::string to_upper(std::string_view utf8) {
  if (is_ascii(utf8)) return to_upper_ascii(utf8);  // the root locale maps a-z only
  return to_utf8(transformed(from_utf8(utf8), [](const UChar* src, int32_t length, UChar* dest,
                                                 int32_t capacity, UErrorCode* status) {
    return u_strToUpper(dest, capacity, src, length, "", status);  // "": the root locale
  }));
}

std::string nfkd(std::string_view utf8) {
  if (is_ascii(utf8)) return std::string(utf8);  // ASCII is its own decomposition
  UErrorCode status = U_ZERO_ERROR;
  // The instance is owned by ICU and is not released here. A failure means the normalisation data
  // cannot be loaded.
  const UNormalizer2* normalizer = unorm2_getNFKDInstance(&status);
  if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation data missing");
  return to_utf8(
      transformed(from_utf8(utf8), [normalizer](const UChar* src, int32_t length, UChar* dest,
                                                int32_t capacity, UErrorCode* status) {
        return unorm2_normalize(normalizer, src, length, dest, capacity, status);
      }));
}

std::string trim(std::string_view s) {
  // ASCII blanks are stripped first without any decoding, so what remains can only begin or end
  // with non-ASCII white space such as U+00A0.
  s = trim_ascii(s);
  // Text too long for ICU's int32_t offsets comes back with only the ASCII blanks removed.
  if (s.size() > static_cast<size_t>(INT32_MAX)) return std::string(s);
  // Walk code points from both ends (White_Space covers the ASCII blanks
  // too); invalid bytes count as non-space. The ASCII blanks are gone, so an
  // ASCII end is done without asking ICU.
  int32_t begin = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  // Each step decodes one code point forward, and begin moves past it only when it is white space,
  // so begin always sits on a code point boundary.
  while (begin < n) {
    int32_t i = begin;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // c below 0x80 covers both ASCII and the negative value U8_NEXT gives for invalid bytes, and
    // either one ends the walk.
    if (c < 0x80 || !u_isUWhiteSpace(c)) break;
    begin = i;
  }
  int32_t end = n;
  // Walks backward with U8_PREV and never goes below begin, so the two ends cannot cross. Example:
  // bytes C2 A0 78 E3 80 80 (U+00A0, x, U+3000): begin stops at 2, end stops at 3, and the result
  // is "x".
  while (end > begin) {
    int32_t i = end;
    UChar32 c;
    U8_PREV(p, begin, i, c);
    if (c < 0x80 || !u_isUWhiteSpace(c)) break;
    end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string collapse_whitespace(std::string_view utf8) {
  // Trimming first means the loop never meets white space at either end, so the result has no
  // leading or trailing blank.
  std::string s = trim(utf8);
  if (s.size() > static_cast<size_t>(INT32_MAX)) return s;
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  bool in_space = false;
  for (int32_t i = 0; i < n;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // Invalid bytes (c < 0) are not white space; they take the else branch and are copied exactly
    // as U8_NEXT consumed them.
    if (c >= 0 && u_isUWhiteSpace(c)) {
      // Only the first white space character of a run emits a blank: " \t\n " between a and b
      // gives one blank.
      if (!in_space) out.push_back(' ');
      in_space = true;
    } else {
      // Copies the code point's original bytes rather than re-encoding c.
      out.append(s, start, i - start);
      in_space = false;
    }
  }
  return out;
}

// Returns a view into the caller's text, so the result is valid only as long as that text is.
std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a prefix longer than the text compares unequal instead
  // of throwing.
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  // The size check comes first because text.size() - suffix.size() would wrap around on a shorter
  // text.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string with_final_point(std::string_view text) {
  std::string out(text);
  // Empty text also gets a point: "" becomes ".".
  if (!ends_with(out, ".")) out += '.';
  return out;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Each pass adds the piece before the next separator, and the pass that finds no separator adds
  // the rest. So n separators give n + 1 parts, and a trailing separator gives a final "".
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' is decoded only when two more characters follow and both are hex digits. Example:
    // "%41" gives hi 4 and lo 1, so 4*16+1 = 65, 'A', and i then skips the two digits.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // Any byte value from 0 to 255 is produced as it stands, including bytes that are not
        // ASCII.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool is_all_digits(std::string_view utf8) {
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  // Empty text is false.
  if (utf8.empty() || utf8.size() > static_cast<size_t>(INT32_MAX)) return false;
  const auto n = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // U8_NEXT marks an invalid sequence with a negative code point, and that makes the result
    // false.
    if (c < 0) return false;
    // Decided by numeric type, not general category: decimal covers 0-9 and the digits of other
    // scripts, digit covers forms such as ² and ①, and the numeric type (fractions, Roman
    // numerals) is refused.
    const int type = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE);
    if (type != U_NT_DECIMAL && type != U_NT_DIGIT) return false;
  }
  return true;
}

namespace {

// Calls `keep` on each character of `utf8`; false at the first one it refuses
// or at bytes that are not UTF-8.
template <class Keep>
bool every_character(std::string_view utf8, Keep keep) {
  // Text too long for ICU's int32_t offsets counts as refused.
  if (utf8.size() > static_cast<size_t>(INT32_MAX)) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto n = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // Stops at the first invalid sequence or refused character without reading any further.
    if (c < 0 || !keep(c)) return false;
  }
  return true;
}

}  // namespace

bool is_letters_and_digits(std::string_view utf8) {
  // The empty check is needed because every_character answers true for empty text.
  return !utf8.empty() && every_character(utf8, [](UChar32 c) {
    // A letter is any L subcategory, taken through the mask. Digits are Nd only, so ² (No) is
    // refused here even though is_all_digits accepts it.
    return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0 || u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
  });
}

bool has_invisible_characters(std::string_view utf8) {
  constexpr uint32_t kInvisible = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK |
                                  U_GC_CO_MASK | U_GC_CS_MASK | U_GC_CN_MASK;
  // The result is negated, so every_character refusing a character and every_character finding
  // invalid UTF-8 both give true. Empty text holds no character and gives false.
  return !every_character(utf8, [](UChar32 c) { return (U_GET_GC_MASK(c) & kInvisible) == 0; });
}

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // Any ill-formed sequence, including overlongs, surrogates and values above U+10FFFF, gives a
    // negative c from U8_NEXT.
    if (c < 0) return false;
  }
  return true;
}

bool is_xml_text(std::string_view utf8) {
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  if (utf8.size() > static_cast<size_t>(INT32_MAX)) return false;
  const auto n = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // U+FFFE and U+FFFF are the only noncharacters refused here.
    if (c < 0 || c == 0xFFFE || c == 0xFFFF) return false;
    // Only C0 controls are refused, apart from TAB, LF and CR; DEL and the C1 range pass.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// Works byte by byte: the five characters are ASCII, and ASCII bytes never occur inside a
// multi-byte UTF-8 sequence, so every other byte is copied unchanged.
std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        // A numeric character reference for the apostrophe.
        out += "&#x27;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace tarvelo::support
