// The export facade of the invoice pages.
#include "invoices/xml/xml.h"

#include "invoices/invoice.h"

namespace tarvelo::invoices {

std::filesystem::path build_invoice_xml(Invoice& invoice) {
  return documents::generate_and_validate_xml(invoice).xml_path;
}

}  // namespace tarvelo::invoices
