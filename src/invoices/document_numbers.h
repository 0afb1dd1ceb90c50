// The text forms of document numbers, without the database:
//   final invoice    <invoice prefix>-<yymmdd>/<n>     REK-250131/3
//   advance invoice  PRO-<yymmdd>/<n>                  PRO-250131/2
//   credit invoice   KRE-<original after its first hyphen>-<k>   KRE-250131/3-1
// n and k are decimal integers from 1 without leading zeros.
//
// Pure functions; thread-safe. Malformed numbers give no value, never an error.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::invoices {

inline constexpr std::string_view PROFORMA_NUMBER_PREFIX = "PRO";
inline constexpr std::string_view CREDIT_NOTE_NUMBER_PREFIX = "KRE";

// The issue date as two-digit year, month and day: "250131".
std::string document_date_code(std::chrono::year_month_day date);

struct DocumentNumberParts {
  std::string date_code;  // the six digits
  std::int64_t number = 0;
};
// A whole final or advance number (DOCUMENT_NUMBER_RE): one or more
// characters other than '-', '-', six digits, '/', one or more digits, and
// nothing after. Credit numbers never match. No value for no text, a text
// that does not match, or a number too large for 64 bits.
std::optional<DocumentNumberParts> parse_document_number(std::optional<std::string_view> text);

struct CreditNoteNumberParts {
  std::string base;  // up to the last hyphen followed only by digits
  std::int64_t number = 0;
};
// CREDIT_NOTE_NUMBER_RE: "KRE-", a non-empty base, '-', one or more digits,
// and nothing after.
std::optional<CreditNoteNumberParts> parse_credit_note_number(std::string_view text);

// "<prefix>-<yymmdd>/<number>".
std::string compose_document_number(std::string_view prefix, std::chrono::year_month_day date,
                                    std::int64_t number);
// The part of an original's number after its first hyphen (the whole number
// when it has none).
std::string credit_note_base(std::string_view original_number);
// "KRE-<base>-<number>".
std::string compose_credit_note_number(std::string_view base, std::int64_t number);

}  // namespace tarvelo::invoices
