// Delivery note numbers: "PAV-" and the date and sequence parts of the
// invoice's number, "PAV-250314/7" for REK-250314/7, with versions
// "PAV-250314/7-1", "-2", ... for the notes made after a cancellation, and a
// free number of the day when the base belongs to another invoice's note.
//
// An invoice number fits when it is one or more characters other than '-',
// '-', six digits, '/', one or more digits and any remainder (the suffix);
// an invoice number that does not fit gives "PAV-<issue yymmdd>/<invoice id>".
//
// The functions read the company's note numbers through this thread's
// connection; call next_delivery_note_number inside the creation
// transaction, where the unique number per company is the last guard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::invoices {
struct Invoice;
}

namespace tarvelo::delivery_notes {

inline constexpr std::string_view DELIVERY_NOTE_NUMBER_PREFIX = "PAV-";

struct InvoiceNumberParts {
  std::string date_part;      // the six digits
  std::string sequence_part;  // the digits as written (leading zeros kept)
  std::string suffix;         // whatever follows, possibly empty
};
// The parts of a fitting invoice number; no value when it does not fit.
std::optional<InvoiceNumberParts> parse_invoice_number_for_note(std::string_view number);

struct NumberSeed {
  std::string date_part;
  std::int64_t number = 1;
};

std::string delivery_note_number_base(const invoices::Invoice& invoice);
NumberSeed delivery_note_number_seed(const invoices::Invoice& invoice);

// The pure steps, over the numbers already stored: `invoice_numbers` of
// this invoice's notes, `company_numbers` of all the company's notes.
// The next version when the invoice has notes; no value when it has none.
std::optional<std::string> next_version_from(std::string_view base,
                                             const std::vector<std::string>& invoice_numbers,
                                             const std::vector<std::string>& company_numbers);
// The number of the invoice's first note.
std::string first_number_from(std::string_view base, const NumberSeed& seed,
                              const std::vector<std::string>& company_numbers);

// The next version number of `base` for an invoice with notes; no value
// when the invoice has none.
std::optional<std::string> next_delivery_note_version_number(const invoices::Invoice& invoice,
                                                             std::string_view base);
std::string next_delivery_note_number(const invoices::Invoice& invoice);

}  // namespace tarvelo::delivery_notes
