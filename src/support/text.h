// Text helpers on UTF-8 strings: Unicode folding, upper case and normalisation (ICU),
// trimming, ASCII case mapping, splitting, percent decoding.
//
// All functions are pure and thread-safe. Invalid UTF-8 given to the Unicode
// functions (casefold, nfkd) comes out with U+FFFD in place of the bad bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::support {

// Full Unicode case folding: casefold("Straße") == "strasse".
std::string casefold(std::string_view utf8);
// Full Unicode upper case, the same in every locale: to_upper("Straße") ==
// "STRASSE", to_upper("termiņš") == "TERMIŅŠ".
std::string to_upper(std::string_view utf8);
// Compatibility decomposition: nfkd("ā") is "a" followed by U+0304.
std::string nfkd(std::string_view utf8);

// Without leading and trailing white space (ASCII blanks, tabs, CR, LF, VT,
// FF, and Unicode white space such as U+00A0 and U+3000).
std::string trim(std::string_view utf8);
// Without leading and trailing ASCII white space only (" \t\r\n\v\f").
std::string_view trim_ascii(std::string_view text);
// Trimmed as trim(), with each inner run of white space (as trim counts it)
// made one blank: "  a \t\n b " -> "a b".
std::string collapse_whitespace(std::string_view utf8);

std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
// `text` closed with one point: none is added after a text that already ends
// with one, such as a unit ("2 gab.") or a sentence of its own.
std::string with_final_point(std::string_view text);

// Every piece between separators, empty ones included: split("a,,b", ',')
// is {"a", "", "b"}; split("", ',') is {""}.
std::vector<std::string> split(std::string_view text, char separator);

// Decodes each %XX (hex, either case) once; '+' is left alone; a '%' not
// followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// `& < > " '` replaced by character references, safe inside HTML text, HTML
// attribute values and the PDF paragraph markup.
std::string escape_markup(std::string_view text);

// True when `text` is not empty and every character is a digit of some script
// (Unicode numeric type decimal or digit: 0-9, ٣, ३, ², ①); false for text
// that is not UTF-8.
bool is_all_digits(std::string_view utf8);

// True when `text` is not empty and every character is a letter of some
// script (Unicode general category L) or a decimal digit (Nd): "REK", "RĒĶ2";
// false for text that is not UTF-8.
bool is_letters_and_digits(std::string_view utf8);

// True when `text` holds a character a reader cannot see as itself: a control
// (Cc, U+0085 among them), a format or direction mark (Cf: U+200B, U+202E,
// U+FEFF), a line or paragraph separator (Zl, Zp), a private-use, surrogate or
// unassigned code point (Co, Cs, Cn). Text that is not UTF-8 counts as
// holding one.
bool has_invisible_characters(std::string_view utf8);

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or code
// points above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// True when every character of the well-formed UTF-8 `text` may stand in an
// XML 1.0 document: no C0 control other than TAB, LF and CR, and neither
// U+FFFE nor U+FFFF. Text that is not UTF-8 is not XML text either.
bool is_xml_text(std::string_view utf8);

}  // namespace tarvelo::support
