// Turning a paid advance invoice into its final invoice: the final invoice
// takes the advance invoice's number under the company's invoice prefix
// (PRO-250131/2 becomes REK-250131/2), its parties, dates, bank snapshot,
// lines and totals, and is paid; the advance invoice ends in converted and
// names it.
//
// The conversion runs in one db::WriteTransaction (BEGIN IMMEDIATE, or a
// savepoint of the caller's): it re-reads the advance invoice inside it, so
// a second conversion racing the first finds it converted, and the unique
// (company, number) constraint refuses a second final invoice of that
// number. Any refusal rolls everything back. Errors: ProformaConversionError
// (Latvian text shown as it stands), db::DatabaseError.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "invoices/invoice.h"

namespace tarvelo::invoices {

class ProformaConversionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Why `advance` cannot be converted now, each reason once in first-seen
// order; empty when it can. `payment_confirmed` stands in for the paid
// status the conversion itself will record.
std::vector<std::string> validate_proforma_for_conversion(const Invoice& advance,
                                                          bool payment_confirmed = false);

// The final-invoice number for the advance invoice; ProformaConversionError
// when its number does not parse.
std::string final_invoice_number_for_proforma(const Invoice& advance);

// Creates the final invoice and marks the advance invoice converted; returns
// the final invoice and refreshes `advance` from the stored row. On refusal,
// ProformaConversionError with the reasons joined by blanks, and nothing
// changed (`advance` included).
Invoice convert_paid_proforma_to_invoice(Invoice& advance, bool payment_confirmed = false);

}  // namespace tarvelo::invoices
