// The endpoints' services: VIES evidence at issue is the invoice rules'; the
// re-validation runs the validation pipeline on the stored bytes and stores
// the run.
#include "invoices/xml/invoice_document_services.h"

#include <string_view>

#include "documents/xml_export_rules.h"
#include "invoices/lifecycle/invoice_vat_evidence.h"
#include "validation/services.h"
#include "validation/validation_runs.h"

namespace tarvelo::invoices {

void ensure_invoice_vies_evidence(const Invoice& invoice, std::optional<std::int64_t> user_id) {
  ensure_invoice_vies_evidence_if_required(invoice, user_id);
}

validation::ValidationResult revalidate_invoice_xml(Invoice& invoice, const std::string& xml) {
  const documents::XmlExportRules rules = documents::xml_export_rules();
  const validation::InvoiceToValidate subject{invoice.id,
                                              [&] { return rules.data_checks(invoice); }};
  validation::ValidationResult result =
      validation::validate_invoice_xml(subject, std::string_view(xml));
  validation::save_invoice_xml_validation(invoice, result, invoice.xml_generated_at,
                                          invoice.xml_file);
  return result;
}

}  // namespace tarvelo::invoices
