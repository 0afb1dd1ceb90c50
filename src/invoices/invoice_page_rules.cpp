// The pages' status rules. Until the readiness rules are in place, a saved
// document keeps its status and only the statuses a user may pick by hand
// are accepted.
#include "invoices/invoice_page_rules.h"

namespace tarvelo::invoices {

std::string refresh_status_after_save(Invoice& document) { return document.status; }

std::string status_sentence_after_save(const Invoice& document, std::string_view status_before) {
  if (document.status == status_before)
    return "Pašreizējais statuss: “" + document.status_label() + "”.";
  return "Statuss automātiski mainīts no “" + choice_label(STATUS_CHOICES, status_before) +
         "” uz “" + document.status_label() + "”.";
}

std::string manual_status_refusal(const Invoice& document, std::string_view requested) {
  for (const framework::Choice& choice : document.manual_status_choices())
    if (choice.value == requested) return {};
  if (requested == document.status) return {};
  Invoice probe = document;
  probe.status = std::string(requested);
  return disallowed_status_message(probe);
}

Invoice convert_paid_advance_invoice(Invoice&) {
  throw StatusChangeError("Avansa rēķina konvertēšana vēl nav pieejama.");
}

}  // namespace tarvelo::invoices
