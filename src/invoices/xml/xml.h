// The e-invoice export as the invoice pages call it: checks, builds, writes
// and records the document's XML (documents/xml_service.h) and answers with
// the written file; and the one rule of which documents' e-invoices no page
// or command hands out at all.
#pragma once

#include <filesystem>
#include <string>

#include "documents/xml_service.h"

namespace tarvelo::invoices {

struct Invoice;

using documents::InvoiceXmlValidationError;
using documents::safe_xml_filename;

// Why no e-invoice of `invoice` may go out in its state, in Latvian, or ""
// when one may. A cancelled document asks for nothing, while its e-invoice
// would state an amount to pay (or, for a credit, to refund): none is
// exported, and an earlier file is neither handed out, re-validated nor
// changed. Pure.
std::string xml_state_refusal(const Invoice& invoice);

// The path of the written XML file; InvoiceXmlValidationError for every
// refusal and failure (the stored run holds the details; a refusal of
// xml_state_refusal stores nothing and carries its message as its only
// error; a full disk passes on as the error that met it, with nothing
// stored). `invoice` is refreshed with what the export saved.
std::filesystem::path build_invoice_xml(Invoice& invoice);

}  // namespace tarvelo::invoices
