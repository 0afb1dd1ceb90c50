// Document number texts.
#include "invoices/document_numbers.h"

#include <charconv>
#include <cstdio>

namespace tarvelo::invoices {

namespace {

// Empty text counts as not all digits, so an empty date code or number fails.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::int64_t> read_integer(std::string_view digits) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars reports values beyond int64 as an error, and the end check rejects leftover
  // characters, so overflowing digits give nullopt rather than a wrapped number.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string document_date_code(std::chrono::year_month_day date) {
  char buf[16];
  // Only the last two digits of the year are kept, and adding 100 keeps them non-negative. For
  // example, 2024-03-05 gives "240305".
  std::snprintf(buf, sizeof buf, "%02d%02u%02u",
                ((static_cast<int>(date.year()) % 100) + 100) % 100,
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buf;
}

std::optional<DocumentNumberParts> parse_document_number(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view s = *text;
  const auto hyphen = s.find('-');
  // For example, "INV-240305/17" splits at the first hyphen into the prefix "INV" and the rest
  // "240305/17". A missing hyphen or one at the start fails.
  if (hyphen == std::string_view::npos || hyphen == 0) return std::nullopt;
  std::string_view rest = s.substr(hyphen + 1);
  // The rest needs at least eight characters: six date digits, the slash and one digit. The date
  // code is only checked for digits, not for being a real date.
  if (rest.size() < 8 || rest[6] != '/') return std::nullopt;
  std::string_view date_code = rest.substr(0, 6);
  std::string_view number = rest.substr(7);
  if (!all_digits(date_code) || !all_digits(number)) return std::nullopt;
  auto value = read_integer(number);
  if (!value) return std::nullopt;
  return DocumentNumberParts{std::string(date_code), *value};
}

std::optional<CreditNoteNumberParts> parse_credit_note_number(std::string_view text) {
  constexpr std::string_view head = "KRE-";
  if (text.substr(0, head.size()) != head) return std::nullopt;
  std::string_view rest = text.substr(head.size());
  // The split is at the last hyphen, so the base may itself contain hyphens. For example,
  // "KRE-240305/17-2" gives base "240305/17" and number 2, and an empty base fails.
  const auto hyphen = rest.rfind('-');
  if (hyphen == std::string_view::npos || hyphen == 0) return std::nullopt;
  std::string_view digits = rest.substr(hyphen + 1);
  if (!all_digits(digits)) return std::nullopt;
  std::string_view base = rest.substr(0, hyphen);
  auto value = read_integer(digits);
  if (!value) return std::nullopt;
  return CreditNoteNumberParts{std::string(base), *value};
}

std::string compose_document_number(std::string_view prefix, std::chrono::year_month_day date,
                                    std::int64_t number) {
  return std::string(prefix) + "-" + document_date_code(date) + "/" + std::to_string(number);
}

// Drops everything up to and including the first hyphen, so "INV-240305/17" gives "240305/17".
// Text without a hyphen is kept whole.
std::string credit_note_base(std::string_view original_number) {
  const auto hyphen = original_number.find('-');
  if (hyphen == std::string_view::npos) return std::string(original_number);
  return std::string(original_number.substr(hyphen + 1));
}

// The inverse of parse_credit_note_number: base "240305/17" with number 2 gives "KRE-240305/17-2".
std::string compose_credit_note_number(std::string_view base, std::int64_t number) {
  return "KRE-" + std::string(base) + "-" + std::to_string(number);
}

}  // namespace tarvelo::invoices
