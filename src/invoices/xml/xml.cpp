// The export facade of the invoice pages.
#include "invoices/xml/xml.h"

#include "invoices/invoice.h"

namespace tarvelo::invoices {

// Only the cancelled status refuses. A credit note is named before a proforma when a document
// would count as both.
std::string xml_state_refusal(const Invoice& invoice) {
  if (invoice.status != STATUS_CANCELLED) return {};
  const std::string whose = invoice.is_credit_note() ? "kredītrēķina"
                            : invoice.is_proforma()  ? "avansa rēķina"
                                                     : "rēķina";
  return "XML e-rēķins nav pieejams: " + whose + " statuss ir “" + invoice.status_label() +
         "”. Atcelta dokumenta e-rēķinu nesagatavo un neizsniedz.";
}

std::filesystem::path build_invoice_xml(Invoice& invoice) {
  // The refusal is thrown before generation, with its message as the only error, so a cancelled
  // document gets no file and no stored run.
  if (const std::string refusal = xml_state_refusal(invoice); !refusal.empty())
    throw InvoiceXmlValidationError(refusal, std::nullopt, {}, {refusal});
  return documents::generate_and_validate_xml(invoice).xml_path;
}

}  // namespace tarvelo::invoices
