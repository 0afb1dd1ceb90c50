// The order of a final invoice's credits.
#include "invoices/lifecycle/credit_order.h"

#include "framework/model_query.h"
#include "invoices/financial_status.h"

namespace tarvelo::invoices {

std::vector<Invoice> later_counting_credits(const Invoice& credit) {
  // Returns nothing for a document that is not a credit, has no original, or is not yet stored (id
  // 0).
  if (!credit.is_credit_note() || !credit.original_invoice || !credit.id) return {};
  // Selects the same original, the credit type, a counting status and a higher id, in ascending id
  // order, so the later credits come oldest first.
  return invoice_model().list(
      framework::Query()
          .where("original_invoice", credit.original_invoice)
          .where("document_type", std::string(DOCUMENT_TYPE_CREDIT))
          .where_in("status", status_values(APPLICABLE_CREDIT_NOTE_STATUSES))
          .where("id", framework::Op::Gt, credit.id)
          .order_by({"id"}));
}

std::optional<Invoice> later_counting_credit(const Invoice& credit) {
  std::vector<Invoice> later = later_counting_credits(credit);
  if (later.empty()) return std::nullopt;
  // The last element has the highest id, so this is the newest later credit, not the one right
  // after.
  return std::move(later.back());
}

// Names the later credit's number twice: as the credit that builds on this one, and as the last
// credit, which may still be edited.
std::string later_credit_edit_refusal(const Invoice& later) {
  return "Uz šī kredītrēķina summām balstās vēlāk izveidotais kredītrēķins " +
         later.invoice_number +
         ": šī kredītrēķina rindas un summas vairs nevar labot. Labot var pēdējo kredītrēķinu " +
         later.invoice_number +
         " vai izveidot jaunu kredītrēķinu par atlikušo summu; piezīmes, datumus, noformējumu un "
         "kreditēšanas iemeslu vari labot. Ja šis kredītrēķins kreditē par daudz un pircējam vēl "
         "nav nodots, atcel to (statuss “Atcelts”, kopā ar vēlākajiem nenosūtītajiem "
         "kredītrēķiniem) un izveido no jauna.";
}

std::string later_handed_out_cancel_refusal(const Invoice& handed_out) {
  return "Kredītrēķinu nevar atcelt: uz tā summām balstās pircējam nodotais kredītrēķins " +
         handed_out.invoice_number + ".";
}

}  // namespace tarvelo::invoices
