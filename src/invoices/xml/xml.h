// The e-invoice export as the invoice pages call it: checks, builds, writes
// and records the document's XML (documents/xml_service.h) and answers with
// the written file.
#pragma once

#include <filesystem>

#include "documents/xml_service.h"

namespace tarvelo::invoices {

struct Invoice;

using documents::InvoiceXmlValidationError;
using documents::safe_xml_filename;

// The path of the written XML file; InvoiceXmlValidationError for every
// refusal and failure (the stored run holds the details). `invoice` is
// refreshed with what the export saved.
std::filesystem::path build_invoice_xml(Invoice& invoice);

}  // namespace tarvelo::invoices
