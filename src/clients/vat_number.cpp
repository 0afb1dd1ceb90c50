// VAT-number rules. Normalisation works on Unicode text (any white space goes,
// letters are upper-cased with the root locale) so a number pasted from a
// document with non-breaking spaces compares equal to the typed one.
#include "clients/vat_number.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <map>
#include <regex>

#include "clients/vat_countries.h"
#include "support/text.h"

namespace tarvelo::clients {
namespace {

struct Format {
  std::string_view country;
  std::string_view pattern;
};

constexpr std::array<Format, 27> kFormats = {{
    {"AT", "ATU[0-9]{8}"},
    {"BE", "BE[0-9]{10}"},
    {"BG", "BG[0-9]{9,10}"},
    {"HR", "HR[0-9]{11}"},
    {"CY", "CY[0-9]{8}[A-Z]"},
    {"CZ", "CZ[0-9]{8,10}"},
    {"DK", "DK[0-9]{8}"},
    {"EE", "EE[0-9]{9}"},
    {"FI", "FI[0-9]{8}"},
    {"FR", "FR[A-Z0-9]{2}[0-9]{9}"},
    {"DE", "DE[0-9]{9}"},
    {"GR", "EL[0-9]{9}"},
    {"HU", "HU[0-9]{8}"},
    {"IE", "IE[A-Z0-9]{8,9}"},
    {"IT", "IT[0-9]{11}"},
    {"LV", "LV[0-9]{11}"},
    {"LT", "LT([0-9]{9}|[0-9]{12})"},
    {"LU", "LU[0-9]{8}"},
    {"MT", "MT[0-9]{8}"},
    {"NL", "NL[A-Z0-9]{12}"},
    {"PL", "PL[0-9]{10}"},
    {"PT", "PT[0-9]{9}"},
    {"RO", "RO[0-9]{2,10}"},
    {"SK", "SK[0-9]{10}"},
    {"SI", "SI[0-9]{8}"},
    {"ES", "ES[A-Z0-9][0-9]{7}[A-Z0-9]"},
    {"SE", "SE[0-9]{12}"},
}};

// The compiled form of one of the patterns of kFormats, keyed by the pattern
// itself so that whatever found the pattern also finds its regex.
const std::regex& compiled_pattern(std::string_view pattern) {
  // Built once; std::regex objects are safe to share for matching.
  static const std::map<std::string_view, std::regex> compiled = [] {
    std::map<std::string_view, std::regex> out;
    for (const Format& f : kFormats) out.emplace(f.pattern, std::regex(std::string(f.pattern)));
    return out;
  }();
  return compiled.at(pattern);
}

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Python's notion of white space also counts the four ASCII separators.
bool is_removed(UChar32 c) {
  return c == '.' || c == '-' || u_isUWhiteSpace(c) || (c >= 0x1C && c <= 0x1F);
}

}  // namespace

std::string normalize_vat_number(std::string_view number) {
  std::string kept;
  const auto* bytes = reinterpret_cast<const uint8_t*>(number.data());
  const auto length = static_cast<int32_t>(std::min<size_t>(number.size(), INT32_MAX));
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      kept += "\xEF\xBF\xBD";  // a bad sequence counts as U+FFFD
    } else if (!is_removed(c)) {
      kept.append(number.substr(start, i - start));
    }
  }
  return support::to_upper(kept);
}

ViesIdentity normalized_vies_identity(std::string_view country_code, std::string_view vat_number) {
  return {normalize_country_code(country_code), normalize_vat_number(vat_number)};
}

bool same_vies_identity(const ViesIdentity& a, const ViesIdentity& b) {
  return vies_country_code(a.country_code) == vies_country_code(b.country_code) &&
         a.vat_number == b.vat_number;
}

VatNumberParts split_vat_number(std::string_view number, std::string_view fallback_country) {
  std::string normal = normalize_vat_number(number);
  if (normal.size() >= 2 && is_letter(normal[0]) && is_letter(normal[1])) {
    return {normal.substr(0, 2), normal.substr(2)};
  }
  return {normalize_country_code(fallback_country), normal};
}

std::optional<std::string_view> vat_format_pattern(std::string_view country_code) {
  const std::string country = normalize_country_code(country_code);
  for (const Format& f : kFormats) {
    if (f.country == country) return f.pattern;
  }
  return std::nullopt;
}

VatFormatCheck validate_vat_number_format(std::string_view country_code, std::string_view number) {
  const std::string country = normalize_country_code(country_code);
  const std::string normal = normalize_vat_number(number);
  if (normal.empty()) return {false, "PVN numurs nav norādīts."};
  if (!std::all_of(normal.begin(), normal.end(),
                   [](char c) { return is_letter(c) || is_digit(c); })) {
    return {false, "PVN numura formāts nav korekts."};
  }
  const std::optional<std::string_view> pattern = vat_format_pattern(country);
  if (pattern && !std::regex_match(normal, compiled_pattern(*pattern))) {
    return {false, "PVN numura formāts nav korekts."};
  }
  if (normal.rfind(vat_prefix_for_country(country), 0) != 0) {
    return {false, "PVN numuram jāsākas ar valsts kodu."};
  }
  return {true, ""};
}

}  // namespace tarvelo::clients
