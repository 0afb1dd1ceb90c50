// Delivery note numbers from the invoice's number and the stored notes.
#include "delivery_notes/numbering.h"

#include <charconv>
#include <set>

#include "db/database.h"
#include "invoices/document_numbers.h"
#include "invoices/invoice.h"

namespace tarvelo::delivery_notes {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Empty text counts as no digits, so a number ending in "-" is never read as a version.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// Returns nothing unless the whole view parses. A run of digits that does not fit in 64 bits fails
// with out-of-range, for example twenty nines.
std::optional<std::int64_t> to_int(std::string_view digits) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The optional second value chooses between the one- and two-parameter queries; the first column
// of each row is collected.
std::vector<std::string> numbers_where(std::string_view sql, std::int64_t a,
                                       std::optional<std::int64_t> b = std::nullopt) {
  std::vector<std::string> out;
  auto rows = b ? db::connection().query(sql, a, *b) : db::connection().query(sql, a);
  for (const auto& row : rows) out.push_back(row.get_text(0));
  return out;
}

std::vector<std::string> company_numbers(std::int64_t company) {
  return numbers_where(
      "SELECT number FROM delivery_notes_deliverynote WHERE company_profile_id = ?", company);
}

}  // namespace

// Only the first '-' counts, and something must come before it. For "REK-250314/07B" the result is
// the date "250314", the sequence "07" (leading zero kept) and the suffix "B". The size check
// guarantees six characters, '/' and at least one more.
std::optional<InvoiceNumberParts> parse_invoice_number_for_note(std::string_view number) {
  const std::size_t hyphen = number.find('-');
  if (hyphen == std::string_view::npos || hyphen == 0) return std::nullopt;
  std::string_view rest = number.substr(hyphen + 1);
  if (rest.size() < 8 || !all_digits(rest.substr(0, 6)) || rest[6] != '/') return std::nullopt;
  std::string_view tail = rest.substr(7);
  std::size_t digits = 0;
  while (digits < tail.size() && is_digit(tail[digits])) ++digits;
  if (digits == 0) return std::nullopt;
  return InvoiceNumberParts{std::string(rest.substr(0, 6)), std::string(tail.substr(0, digits)),
                            std::string(tail.substr(digits))};
}

// "REK-250314/7A" gives "PAV-250314/7A", keeping the suffix. An unfitting number gives the seed's
// form without a suffix, for example "PAV-250314/42" for invoice 42 issued on that day.
std::string delivery_note_number_base(const invoices::Invoice& invoice) {
  if (auto parts = parse_invoice_number_for_note(invoice.invoice_number))
    return std::string(DELIVERY_NOTE_NUMBER_PREFIX) + parts->date_part + "/" +
           parts->sequence_part + parts->suffix;
  const NumberSeed seed = delivery_note_number_seed(invoice);
  return std::string(DELIVERY_NOTE_NUMBER_PREFIX) + seed.date_part + "/" +
         std::to_string(seed.number);
}

NumberSeed delivery_note_number_seed(const invoices::Invoice& invoice) {
  if (auto parts = parse_invoice_number_for_note(invoice.invoice_number)) {
    // A sequence too long for 64 bits cannot be counted up; start from 1.
    return {parts->date_part, to_int(parts->sequence_part).value_or(1)};
  }
  // An unsaved invoice (id 0) starts from 1.
  return {invoices::document_date_code(invoice.issue_date), invoice.id ? invoice.id : 1};
}

// The stored base counts as version 0 and "base-k" as version k; other shapes are ignored. The
// search takes the lowest k from 1 that the invoice has not used and the company has not taken, so
// gaps are refilled. For example, {PAV-250314/7, PAV-250314/7-2} gives PAV-250314/7-1 when that
// number is free.
std::optional<std::string> next_version_from(std::string_view base,
                                             const std::vector<std::string>& invoice_numbers,
                                             const std::vector<std::string>& company_numbers) {
  if (invoice_numbers.empty()) return std::nullopt;
  std::set<std::int64_t> versions;
  const std::string prefix = std::string(base) + "-";
  for (const std::string& number : invoice_numbers) {
    if (number == base) {
      versions.insert(0);
    } else if (number.starts_with(prefix) &&
               all_digits(std::string_view(number).substr(prefix.size()))) {
      if (auto k = to_int(std::string_view(number).substr(prefix.size()))) versions.insert(*k);
    }
  }
  const std::set<std::string, std::less<>> taken(company_numbers.begin(), company_numbers.end());
  for (std::int64_t k = 1;; ++k) {
    std::string candidate = prefix + std::to_string(k);
    if (!versions.count(k) && !taken.count(candidate)) return candidate;
  }
}

// The base is returned as it stands unless some note of the company already has it. Otherwise the
// leading digits after "PAV-<date>/" of each number of that day are collected, and the first
// unused value from the seed upward is taken, without a suffix. For example, with base
// PAV-250314/7 taken and PAV-250314/8-1 present, used is {7, 8} and the result is PAV-250314/9.
std::string first_number_from(std::string_view base, const NumberSeed& seed,
                              const std::vector<std::string>& company_numbers) {
  const std::string day_prefix = std::string(DELIVERY_NOTE_NUMBER_PREFIX) + seed.date_part + "/";
  bool base_taken = false;
  std::set<std::int64_t> used;
  for (const std::string& number : company_numbers) {
    // Keeps only the base itself and the numbers of the seed's day. The base can lie outside that
    // day prefix when it carries a suffix-free form of another shape, so both tests are needed.
    if (number != base && !number.starts_with(day_prefix)) continue;
    if (number == base) base_taken = true;
    // "PAV-", six digits equal to the date part, "/", digits, any remainder.
    if (!number.starts_with(day_prefix)) continue;
    std::string_view tail = std::string_view(number).substr(day_prefix.size());
    std::size_t digits = 0;
    while (digits < tail.size() && is_digit(tail[digits])) ++digits;
    if (digits == 0) continue;
    if (auto n = to_int(tail.substr(0, digits))) used.insert(*n);
  }
  if (!base_taken) return std::string(base);
  std::int64_t n = seed.number;
  while (used.count(n)) ++n;
  return day_prefix + std::to_string(n);
}

std::optional<std::string> next_delivery_note_version_number(const invoices::Invoice& invoice,
                                                             std::string_view base) {
  // Only notes of this invoice within the invoice's company count as its own versions.
  auto own = numbers_where(
      "SELECT number FROM delivery_notes_deliverynote"
      " WHERE related_invoice_id = ? AND company_profile_id = ?",
      invoice.id, invoice.company_profile);
  if (own.empty()) return std::nullopt;
  return next_version_from(base, own, company_numbers(invoice.company_profile));
}

// The invoice's versions come first. The day's free numbers are used only for an invoice with no
// stored note.
std::string next_delivery_note_number(const invoices::Invoice& invoice) {
  const std::string base = delivery_note_number_base(invoice);
  if (auto version = next_delivery_note_version_number(invoice, base)) return *version;
  return first_number_from(base, delivery_note_number_seed(invoice),
                           company_numbers(invoice.company_profile));
}

}  // namespace tarvelo::delivery_notes
