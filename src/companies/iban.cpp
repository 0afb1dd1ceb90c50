// IBAN normalisation, check digits and display.
#include "companies/iban.h"

#include <cctype>

namespace tarvelo::companies {

std::string normalize_iban(std::string_view text) {
  std::string out;
  // Reading each byte as unsigned char keeps std::isspace and std::toupper defined for bytes of
  // 0x80 and above. Those bytes are copied unchanged, so UTF-8 sequences stay whole.
  for (unsigned char c : text) {
    if (std::isspace(c)) continue;
    out += static_cast<char>(c < 0x80 ? std::toupper(c) : c);
  }
  // A no-break space (U+00A0, U+202F) pasted from a bank's page counts as a blank too.
  for (std::string_view nbsp : {"\xC2\xA0", "\xE2\x80\xAF"}) {
    // After each erase the search starts again from the beginning until no match is left.
    for (auto at = out.find(nbsp); at != std::string::npos; at = out.find(nbsp))
      out.erase(at, nbsp.size());
  }
  return out;
}

bool is_valid_iban(std::string_view iban) {
  // The length must be 15 to 34 characters.
  if (iban.size() < 15 || iban.size() > 34) return false;
  auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!letter(iban[0]) || !letter(iban[1]) || !digit(iban[2]) || !digit(iban[3])) return false;
  int remainder = 0;
  for (std::size_t i = 0; i < iban.size(); ++i) {
    // The index shifted by 4 modulo the length reads characters 4 onward and then the first four.
    // This rotates the number without building a new string.
    const char c = iban[(i + 4) % iban.size()];
    if (digit(c)) {
      remainder = (remainder * 10 + (c - '0')) % 97;
    } else if (letter(c)) {
      // A letter stands for two digits ('L' is 21), so the remainder is multiplied by 100.
      // Reducing at every step keeps it below 97.
      remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
    } else {
      return false;
    }
  }
  return remainder == 1;
}

std::optional<std::string> iban_error(std::string_view text) {
  if (is_valid_iban(normalize_iban(text))) return std::nullopt;
  return std::string(IBAN_ERROR);
}

std::string format_iban(std::string_view text) {
  const std::string iban = normalize_iban(text);
  std::string out;
  for (std::size_t i = 0; i < iban.size(); ++i) {
    // A blank goes before every fourth character except the first: "LV80BANK0000" becomes "LV80
    // BANK 0000".
    if (i && i % 4 == 0) out += ' ';
    out += iban[i];
  }
  return out;
}

}  // namespace tarvelo::companies
