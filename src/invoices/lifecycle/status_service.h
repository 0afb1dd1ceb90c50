// Changing a document's status by hand: the one place where the status form's
// moves are checked and stored. A move takes exactly what the form offers
// for the document's state (allowed_manual_statuses, invoice_status.h); any
// other value, posted directly, is refused and stores nothing. Paying an
// advance invoice converts it (proforma_conversion.h); cancelling a final
// invoice takes its credits that never reached the buyer with it, and
// cancelling a credit nobody received the later credits built on it
// (credit_order.h); moving a
// document to sent checks its lines against the client's VAT treatment as a
// save does and asks the same confirmation.
//
// Threads and transactions: this thread's connection. One call is one write
// transaction (or a savepoint of the caller's) in which the document is read
// and changed; a refusal rolls back everything and is an answer
// (StatusChangeResult::refusals), not an error. Errors: db::DatabaseError
// passes through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoices/invoice.h"

namespace tarvelo::invoices {

struct StatusChangeRequest {
  std::string status;  // as posted; trimmed by the call
  // The user confirmed that taking a recorded payment back deletes it.
  bool payment_removal_confirmed = false;
  // The user confirmed the rates of taxed lines for a client whose treatment
  // carries no VAT or a basis that does not fit the buyer
  // (client_vat_confirmation_conflicts, business_validator.h).
  bool client_vat_rate_confirmed = false;
};

struct StatusChangeResult {
  bool changed = false;
  Invoice document;  // as stored after the call (before it when refused)
  // Why nothing was stored, in Latvian.
  std::vector<std::string> refusals;
  // The refusals are taxed lines the user may confirm
  // (StatusChangeRequest::client_vat_rate_confirmed): the form asks for it.
  bool client_vat_rate_unconfirmed = false;
  // The final invoice a paid advance invoice became.
  std::optional<Invoice> final_invoice;
  // The numbers of the credits cancelled with their invoice, in number
  // order, or with a credit cancelled by hand, the later ones built on it.
  std::vector<std::string> cancelled_credits;
  // Said after the move (a sent invoice whose reverse charge waits for VIES).
  std::vector<std::string> warnings;
};

// The refusals besides the status rules' own.
inline constexpr const char* STATUS_NOT_CHOSEN = "Izvēlies jauno statusu.";
inline constexpr const char* STATUS_UNCHANGED = "Statuss netika mainīts.";
inline constexpr const char* STATUS_DOCUMENT_NOT_FOUND = "Dokuments nav atrasts.";
// "Statuss netika mainīts: dokumentam jau ir statuss “<label>”."
std::string status_already_set_refusal(const Invoice& document);
// "Statusu “<label>” šim dokumentam nevar iestatīt ar roku." for a move the
// form does not offer in the document's state.
std::string status_not_offered_refusal(std::string_view requested);

// Empty when the status form may move `document` to `requested` now (one of
// the offered moves, with the payment removal confirmed where it needs it),
// else the first refusal.
std::string status_change_refusal(const Invoice& document, std::string_view requested,
                                  bool payment_removal_confirmed = false);

// Whether moving `document` to sent needs the confirmation of taxed lines:
// a final or advance invoice not yet issued whose stored lines contradict
// its client's VAT treatment.
bool sent_needs_client_vat_rate_confirmation(const Invoice& document);

// Moves the document `id` as requested, or refuses.
StatusChangeResult change_document_status(std::int64_t id, const StatusChangeRequest& request);

}  // namespace tarvelo::invoices
