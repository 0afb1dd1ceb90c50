// The status rules the detail page calls on a status change by hand: the
// manual gate, storing the status with its payment fact, and the conversion
// of a paid advance invoice. (A save's automatic status is the document
// service's, invoices/document_service.h.)
//
// Reads and writes through this thread's connection; call inside the page's
// transaction. Errors: StatusChangeError (Latvian text), db::DatabaseError.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "invoices/invoice.h"

namespace tarvelo::invoices {

class StatusChangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Empty when `requested` may be set by hand now, else the refusal; taking a
// recorded payment back needs `payment_removal_confirmed`.
std::string manual_status_refusal(const Invoice& document, std::string_view requested,
                                  bool payment_removal_confirmed = false);
// Stores a status allowed by hand (not an advance invoice's payment). On a
// final invoice, paid records the payment fact and prepared and sent take
// it back; a credit already made keeps its state beside that (paid, sent as
// partially_credited, credited when nothing is left). Cancelling a final
// invoice cancels its credits in prepared or sent with it; returns their
// numbers (empty otherwise).
std::vector<std::string> store_manual_status(Invoice& document, const std::string& requested);
// Converts a paid advance invoice; returns its new final invoice.
Invoice convert_paid_advance_invoice(Invoice& advance);

}  // namespace tarvelo::invoices
