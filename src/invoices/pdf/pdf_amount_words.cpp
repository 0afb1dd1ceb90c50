// The Latvian amount in words of the invoice PDFs.
#include <array>
#include <string>

#include "invoices/pdf/pdf_content.h"

namespace tarvelo::invoices {

namespace {

// Indexed by a single digit, 0 to 9.
constexpr std::array<std::string_view, 10> kUnits = {
    "nulle", "viens", "divi", "trīs", "četri", "pieci", "seši", "septiņi", "astoņi", "deviņi"};
// Covers 10 to 19, indexed by the value minus 10.
constexpr std::array<std::string_view, 10> kTeens = {
    "desmit",      "vienpadsmit", "divpadsmit",    "trīspadsmit",  "četrpadsmit",
    "piecpadsmit", "sešpadsmit",  "septiņpadsmit", "astoņpadsmit", "deviņpadsmit"};
// Entries 0 and 1 stay empty because 0 to 19 are covered by kUnits and kTeens.
constexpr std::array<std::string_view, 10> kTens = {
    "",           "",          "divdesmit",    "trīsdesmit",  "četrdesmit",
    "piecdesmit", "sešdesmit", "septiņdesmit", "astoņdesmit", "deviņdesmit"};

// Words are separated by a single space, with none before the first.
void append(std::string& out, std::string_view word) {
  if (!out.empty()) out += ' ';
  out += word;
}

// A number below 1000; 0 is "nulle".
std::string group_words(int n) {
  if (n == 0) return std::string(kUnits[0]);
  std::string out;
  // The hundreds come first, then the rest. 342 becomes "trīs simti četrdesmit divi", and 115
  // becomes "simts piecpadsmit".
  const int hundreds = n / 100;
  const int rest = n % 100;
  if (hundreds == 1) append(out, "simts");
  if (hundreds > 1) {
    append(out, kUnits[hundreds]);
    append(out, "simti");
  }
  if (rest > 0 && rest < 10) append(out, kUnits[rest]);
  if (rest >= 10 && rest < 20) append(out, kTeens[rest - 10]);
  if (rest >= 20) {
    append(out, kTens[rest / 10]);
    if (rest % 10) append(out, kUnits[rest % 10]);
  }
  return out;
}

}  // namespace

std::string amount_to_words(const support::Decimal& amount, std::string_view currency) {
  // The sign is dropped, and the amount is rounded to cents with halves to even. 1234.565 gives
  // 123456 cents, that is 1234 euros and 56 cents.
  const auto cents_total = amount.abs().quantize(2, support::Rounding::HalfEven).to_minor(2);
  const auto euros = cents_total / 100;
  const int cents = static_cast<int>(cents_total % 100);
  std::string words;
  // Amounts of a million or more have their whole part written in digits, not words.
  if (euros >= 1000000) {
    words = std::to_string(euros);
  } else {
    const int thousands = static_cast<int>(euros / 1000);
    const int rest = static_cast<int>(euros % 1000);
    if (thousands == 1) words = "viens tūkstotis";
    if (thousands > 1) words = group_words(thousands) + " tūkstoši";
    // Whole thousands add no "nulle": 2000 gives "divi tūkstoši". Only a zero whole part gives
    // "nulle".
    if (rest != 0 || thousands == 0) append(words, group_words(rest));
  }
  std::string cents_text = std::to_string(cents);
  // Cents always show two digits: 5 cents give "05". The currency text is inserted as given.
  if (cents < 10) cents_text = "0" + cents_text;
  return words + " " + std::string(currency) + " un " + cents_text + " centi";
}

}  // namespace tarvelo::invoices
