// The VAT combinations of one document that an EN 16931 e-invoice cannot
// carry: the tax breakdown holds one group per category for the categories
// that need an exemption reason (E, AE, K, G, O), so all lines of such a
// category must share one reason; and a document with lines outside the
// scope of VAT (O) may hold no line of another category. The line forms
// refuse such documents before they are saved, with what the rule means.
//
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "invoices/invoice_line.h"

namespace tarvelo::invoices {

struct LineCombinationError {
  std::size_t line;   // index into the given lines
  std::string field;  // "vat_reference" or "vat_option"
  std::string message;
};

// The faults of `lines` (in document order): a line whose reason differs
// from the first line of its category, and every O line beside lines of
// other categories.
std::vector<LineCombinationError> einvoice_vat_combination_errors(
    const std::vector<InvoiceLine>& lines);

}  // namespace tarvelo::invoices
