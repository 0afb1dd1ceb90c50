// Storing one validation of a document as its latest run: the document's XML
// status and status text (and the generation time when given) are saved, one
// InvoiceXmlValidationRun is created with the whole result, and the result's
// per-level lines go to the XML log.
//
// Uses this thread's database connection; the document and the run are two
// separate writes (a caller's transaction, if any, joins them). Errors:
// db::DatabaseError passes through.
#pragma once

#include <optional>
#include <string>

#include "validation/validation_result.h"

namespace tarvelo::invoices {
struct Invoice;
}

namespace tarvelo::validation {

// `invoice` is updated in place (xml_validation_status, xml_validation_errors,
// xml_generated_at when `generated_at` is given, updated_at). The run's
// xml_file is `xml_file`, else the invoice's stored reference, else empty.
void save_invoice_xml_validation(invoices::Invoice& invoice, const ValidationResult& result,
                                 std::optional<std::string> generated_at = std::nullopt,
                                 std::string xml_file = {});

}  // namespace tarvelo::validation
