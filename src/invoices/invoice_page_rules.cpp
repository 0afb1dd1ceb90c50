// The pages' status rules, through the invoice rules.
#include "invoices/invoice_page_rules.h"

#include "invoices/invoice_status.h"
#include "invoices/proforma_conversion.h"

namespace tarvelo::invoices {

std::string refresh_status_after_save(Invoice& document) {
  // Passes straight through to the invoice rules; the returned text is whatever they return.
  return refresh_invoice_preparation_status(document);
}

std::string status_sentence_after_save(const Invoice& document, std::string_view status_before) {
  return invoice_save_status_message(document, status_before);
}

std::string manual_status_refusal(const Invoice& document, std::string_view requested) {
  // Returns empty text when the transition is allowed, otherwise the transition's refusal message.
  const StatusTransition transition = validate_status_transition(document, requested);
  return transition.allowed ? std::string() : transition.message;
}

Invoice convert_paid_advance_invoice(Invoice& advance) {
  try {
    // Turns a conversion refusal into a StatusChangeError with the same message, so callers catch
    // one error type. Any other exception passes through unchanged.
    return convert_paid_proforma_to_invoice(advance, true);
  } catch (const ProformaConversionError& error) {
    throw StatusChangeError(error.what());
  }
}

}  // namespace tarvelo::invoices
