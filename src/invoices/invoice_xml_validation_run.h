// One stored validation of a document's XML: the stored reference of the XML
// that was validated, the validation result record and its errors and
// warnings (JSON texts), and when the XML was generated. Ordered newest
// first, so a document's first run is its latest. Table
// invoices_invoicexmlvalidationrun; deleted with the document. Not on the
// admin site.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/model_record.h"

namespace tarvelo::invoices {

struct InvoiceXmlValidationRun {
  std::int64_t id = 0;
  std::int64_t invoice = 0;
  std::string xml_file;
  std::string validation_result = "{}";     // JSON object
  std::string errors = "[]";                // JSON list
  std::string warnings = "[]";              // JSON list
  std::optional<std::string> generated_at;  // UTC text
  std::string created_at;                   // UTC text
};

// Text: "<document number> XML validation <created_at YYYY-MM-DD HH:MM:SS>".
const framework::Model<InvoiceXmlValidationRun>& invoice_xml_validation_run_model();

}  // namespace tarvelo::invoices
