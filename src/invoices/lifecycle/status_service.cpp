// Status changes made by hand, in one transaction each.
#include "invoices/lifecycle/status_service.h"

#include <algorithm>

#include "db/database.h"
#include "db/transaction.h"
#include "framework/timestamps.h"
#include "invoices/financial_status.h"
#include "invoices/lifecycle/business_validator.h"
#include "invoices/lifecycle/credit_order.h"
#include "invoices/lifecycle/invoice_rule_context.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/invoice_status.h"
#include "invoices/lifecycle/issued_parties.h"
#include "invoices/lifecycle/proforma_conversion.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::invoices {

namespace {

StatusChangeResult refused(const Invoice& document, std::vector<std::string> refusals) {
  StatusChangeResult result;
  result.document = document;
  result.refusals = std::move(refusals);
  return result;
}

// A credit cancelled by hand takes the later credits built on it with it
// (the gate refuses while the buyer holds one of them); what is left of its
// original, and so its credit status, follows. Returns their numbers.
std::vector<std::string> cancel_credit_and_later(const Invoice& credit) {
  std::vector<std::string> numbers;
  for (Invoice& later : later_counting_credits(credit)) {
    later.status = std::string(STATUS_CANCELLED);
    invoice_model().update(later, {"status"});
    numbers.push_back(later.invoice_number);
  }
  if (std::optional<Invoice> original = invoice_model().get(credit.original_invoice))
    update_original_credit_status(*original);
  return numbers;
}

// Stores a status allowed by hand (not an advance invoice's payment). On a
// final invoice, paid records the payment fact and prepared and sent take it
// back; a credit already made keeps its state beside that (paid, sent as
// partially_credited, credited when nothing is left). Cancelling a final
// invoice cancels its credits that never reached the buyer (the gate refuses
// it while one did); returns their numbers.
std::vector<std::string> store_manual_status(Invoice& document, const std::string& requested) {
  std::vector<std::string> columns;
  if (document.document_type == DOCUMENT_TYPE_INVOICE) {
    if (requested == STATUS_PAID && !document.paid_at) {
      document.paid_at = framework::utc_timestamp_text(support::now_utc());
      columns.push_back("paid_at");
    } else if ((requested == STATUS_SENT || requested == STATUS_PREPARED) && document.paid_at) {
      document.paid_at.reset();
      columns.push_back("paid_at");
    }
  }
  if (document.status != requested) {
    document.status = requested;
    columns.push_back("status");
  }
  if (!columns.empty()) invoice_model().update(document, columns);
  // Issued now: from here on its PDF and XML show the parties as they are.
  keep_issued_parties(document);
  if (document.is_credit_note() && requested == STATUS_CANCELLED)
    return cancel_credit_and_later(document);
  if (document.document_type != DOCUMENT_TYPE_INVOICE) return {};
  // A cancelled invoice takes its credits with it: they correct revenue that
  // is no longer there.
  if (requested == STATUS_CANCELLED) return cancel_applicable_credits(document);
  // The credit state stays what it was, beside the payment or its absence.
  if (credited_total_for_invoice(document) > support::Decimal())
    update_original_credit_status(document);
  return {};
}

bool offered(const Invoice& document, std::string_view requested) {
  const std::vector<std::string> moves = allowed_manual_statuses(document);
  return std::find(moves.begin(), moves.end(), requested) != moves.end();
}

}  // namespace

std::string status_already_set_refusal(const Invoice& document) {
  return "Statuss netika mainīts: dokumentam jau ir statuss “" + document.status_label() + "”.";
}

std::string status_not_offered_refusal(std::string_view requested) {
  return "Statusu “" + choice_label(STATUS_CHOICES, requested) +
         "” šim dokumentam nevar iestatīt ar roku.";
}

std::string status_change_refusal(const Invoice& document, std::string_view requested,
                                  bool payment_removal_confirmed) {
  if (requested.empty()) return STATUS_NOT_CHOSEN;
  // The gate's own reasons first: they say why, where the form only leaves
  // the move out.
  const StatusTransition transition =
      validate_status_transition(document, requested, payment_removal_confirmed);
  if (!transition.allowed) return transition.message;
  if (requested == document.status) return status_already_set_refusal(document);
  // A move the form does not offer (an advance invoice back to draft) would
  // undo what the automatic status or the issue settled.
  if (!offered(document, requested)) return status_not_offered_refusal(requested);
  return {};
}

bool sent_needs_client_vat_rate_confirmation(const Invoice& document) {
  // A credit invoice follows its original's VAT; an issued document's lines
  // cannot change, so there is nothing to confirm.
  if (document.is_credit_note() || is_issued_document(document)) return false;
  return !client_vat_confirmation_conflicts(load_rule_context(document)).empty();
}

StatusChangeResult change_document_status(std::int64_t id, const StatusChangeRequest& request) {
  db::WriteTransaction tx(db::connection());
  std::optional<Invoice> stored = invoice_model().get(id);
  if (!stored) return refused(Invoice{}, {STATUS_DOCUMENT_NOT_FOUND});
  Invoice document = *stored;
  const std::string requested = support::trim(request.status);

  if (std::string refusal =
          status_change_refusal(document, requested, request.payment_removal_confirmed);
      !refusal.empty())
    return refused(*stored, {std::move(refusal)});

  // Sent is the document going out: its lines meet the client's treatment
  // as they would at a save.
  if (requested == STATUS_SENT && !request.client_vat_rate_confirmed &&
      !document.is_credit_note() && !is_issued_document(document)) {
    std::vector<std::string> conflicts =
        client_vat_confirmation_conflicts(load_rule_context(document));
    if (!conflicts.empty()) {
      StatusChangeResult result = refused(*stored, std::move(conflicts));
      result.client_vat_rate_unconfirmed = true;
      return result;
    }
  }

  StatusChangeResult result;
  if (document.is_proforma() && requested == STATUS_PAID && document.status != STATUS_PAID) {
    try {
      result.final_invoice = convert_paid_proforma_to_invoice(document, true);
    } catch (const ProformaConversionError& error) {
      tx.rollback();
      return refused(*stored, {error.what()});
    }
  } else {
    result.cancelled_credits = store_manual_status(document, requested);
    if (document.status == stored->status && document.paid_at == stored->paid_at) {
      tx.rollback();
      return refused(*stored, {STATUS_UNCHANGED});
    }
  }
  if (requested == STATUS_SENT)
    if (std::string pending = vies_pending_warning(document); !pending.empty())
      result.warnings.push_back(std::move(pending));
  tx.commit();
  result.changed = true;
  result.document = document;
  return result;
}

}  // namespace tarvelo::invoices
