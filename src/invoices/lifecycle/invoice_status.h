// How a document's status follows its readiness after a save, the sentence
// that tells the user what happened, and the gate on status changes made by
// hand.
//
// Readiness is validate_invoice_required_fields (invoice_validators.h) being
// empty. Reads through this thread's connection and writes nothing.
// Errors: db::DatabaseError.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "invoices/invoice.h"
#include "invoices/lifecycle/invoice_rule_context.h"
#include "invoices/lifecycle/issued_documents.h"

namespace tarvelo::invoices {

// The missing required data (empty when ready).
std::vector<std::string> get_invoice_missing_required_fields(const Invoice& document);
bool is_invoice_ready(const Invoice& document);

// Which documents are issued (is_issued_document) is issued_documents.h's.

// The automatic status of the context's document after a save, with its
// readiness read from the context: a credit invoice becomes prepared once
// ready (sent stays); an advance invoice falls back to draft when not ready
// unless paid, converted or cancelled, and goes from draft or prepared to
// sent when ready; a final invoice is draft when not ready unless it is
// issued (an issued one keeps its status, see invoice_status_warning), and
// prepared when ready from draft, prepared or converted. Stores nothing: the
// save writes it (document_service.h).
std::string automatic_preparation_status(const InvoiceRuleContext& context);

// After a save: empty, or the warning that an issued final invoice lacks
// required data and kept its status: "Statuss “<label>” netika mainīts, lai
// gan dokumentam nav aizpildīti visi obligātie dati: <missing> Papildini
// trūkstošos datus."
std::string invoice_status_warning(const Invoice& document);
std::string invoice_status_warning(const InvoiceRuleContext& context);

// "Pašreizējais statuss: “<label>”." when the status is `status_before`,
// else "Statuss automātiski mainīts no “<old>” uz “<new>”, <reason>.".
std::string invoice_save_status_message(const Invoice& document, std::string_view status_before);

// "Rēķinu nevar atcelt: tā kredītrēķins <number> ir izsniegts pircējam. ..."
// with every number of `credits` (not empty).
std::string handed_out_credits_cancel_refusal(const std::vector<Invoice>& credits);

struct StatusTransition {
  bool allowed = false;
  std::string message;  // the Latvian refusal; empty when allowed
};

// Whether `requested` may be set by hand on `document` now. Cancelling needs
// no readiness; asking for the current status is allowed where the change
// would be. A cancelled final invoice stays cancelled; a paid one is not
// cancelled (the way is a credit invoice), nor one whose credits were handed
// out (handed_out_credits; naming them); one with nothing left to pay cannot
// be marked paid; a credited one is not sent again; taking a recorded
// payment back to sent needs `payment_removal_confirmed`.
StatusTransition validate_status_transition(const Invoice& document, std::string_view requested,
                                            bool payment_removal_confirmed = false);

// The statuses the status form offers: the manual choices other than the
// current status that the gate allows (a payment taken back counted as
// confirmed, the form asking for it).
std::vector<std::string> allowed_manual_statuses(const Invoice& document);

}  // namespace tarvelo::invoices
