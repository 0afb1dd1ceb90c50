// The endpoints' services. The PDF renderer, the XML service and the VIES
// evidence at issue are separate parts of the system; until a part is in
// place its call refuses with a message the endpoint shows; the VIES evidence
// at issue is the invoice rules'.
#include "invoices/invoice_document_services.h"

#include "invoices/invoice_vat_evidence.h"
#include "invoices/pdf_errors.h"

namespace tarvelo::invoices {

std::filesystem::path build_invoice_pdf_file(Invoice&, std::string_view) {
  throw InvoicePdfValidationError("PDF sagatavošana šajā versijā vēl nav pieejama.");
}

void ensure_invoice_vies_evidence(const Invoice& invoice, std::optional<std::int64_t> user_id) {
  ensure_invoice_vies_evidence_if_required(invoice, user_id);
}

void export_invoice_xml(Invoice&) {
  throw XmlExportError("XML e-rēķina sagatavošana šajā versijā vēl nav pieejama.");
}

std::string revalidate_invoice_xml(Invoice&, const std::string&) {
  throw std::runtime_error("XML validation is not available in this build");
}

}  // namespace tarvelo::invoices
