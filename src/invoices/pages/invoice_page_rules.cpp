// The pages' status rules, through the invoice rules.
#include "invoices/pages/invoice_page_rules.h"

#include "framework/timestamps.h"
#include "invoices/invoice_service.h"
#include "invoices/invoice_status.h"
#include "invoices/issued_parties.h"
#include "invoices/proforma_conversion.h"
#include "support/clock.h"

namespace tarvelo::invoices {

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
  if (document.document_type != DOCUMENT_TYPE_INVOICE) return {};
  // A cancelled invoice takes its credits with it: they correct revenue
  // that is no longer there.
  if (requested == STATUS_CANCELLED) return cancel_applicable_credits(document);
  // The credit state stays what it was, beside the payment or its absence.
  if (credited_total_for_invoice(document) > support::Decimal())
    update_original_credit_status(document);
  return {};
}

std::string manual_status_refusal(const Invoice& document, std::string_view requested,
                                  bool payment_removal_confirmed) {
  const StatusTransition transition =
      validate_status_transition(document, requested, payment_removal_confirmed);
  return transition.allowed ? std::string() : transition.message;
}

Invoice convert_paid_advance_invoice(Invoice& advance) {
  try {
    return convert_paid_proforma_to_invoice(advance, true);
  } catch (const ProformaConversionError& error) {
    throw StatusChangeError(error.what());
  }
}

}  // namespace tarvelo::invoices
