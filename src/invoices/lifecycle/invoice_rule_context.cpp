// Loading what the invoice rules read, and their shared helpers.
#include "invoices/lifecycle/invoice_rule_context.h"

#include "invoices/lifecycle/issued_documents.h"
#include "invoices/lifecycle/issued_parties.h"

namespace tarvelo::invoices {

// The context borrows the document. Company and client are looked up only for nonzero ids, and
// apply_issued_parties may then replace them. Lines are read only for a saved document. The issued
// flag is computed once here.
InvoiceRuleContext load_rule_context(const Invoice& document) {
  InvoiceRuleContext context{document, std::nullopt, std::nullopt, {}};
  if (document.company_profile != 0)
    context.company = companies::company_profile_model().get(document.company_profile);
  if (document.client != 0) context.client = clients::client_model().get(document.client);
  apply_issued_parties(document, context.company, context.client);
  if (document.id != 0) context.lines = lines_of(document.id);
  context.issued = is_issued_document(document);
  return context;
}

// The document's own IBAN wins. Without it, the company's is used, or an empty string when there
// is no company.
std::string payment_iban(const InvoiceRuleContext& context) {
  if (!context.document.bank_iban.empty()) return context.document.bank_iban;
  return context.company ? context.company->iban : std::string();
}

support::Decimal money(const support::Decimal& value) {
  return value.quantize(2, support::Rounding::HalfUp);
}

support::Decimal money(const std::optional<support::Decimal>& value) {
  // An absent value becomes zero at scale 2, for example 0.00, matching the scale money gives.
  return value ? money(*value) : support::Decimal::from_minor(0, 2);
}

// The position is used as given, so callers pass it counted from 1.
std::string line_label(std::size_t position) { return "Rinda " + std::to_string(position); }

}  // namespace tarvelo::invoices
