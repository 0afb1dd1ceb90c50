// The stored run of a validation.
#include "validation/validation_runs.h"

#include <nlohmann/json.hpp>

#include "invoices/invoice.h"
#include "invoices/invoice_xml_validation_run.h"
#include "validation/validation_log.h"
#include "validation/validation_result_json.h"

namespace tarvelo::validation {

// Writes the status to the invoice first, then inserts the run row, then logs. A database error
// from the update escapes before the run row or the log line is written.
void save_invoice_xml_validation(invoices::Invoice& invoice, const ValidationResult& result,
                                 std::optional<std::string> generated_at, std::string xml_file) {
  invoice.xml_validation_status = std::string(xml_validation_status_of(result));
  invoice.xml_validation_errors = xml_validation_status_text(result);
  // The update writes only the named fields. xml_generated_at joins them only when a time is
  // given, so an existing generation time is left as it is otherwise.
  std::vector<std::string> fields = {"xml_validation_status", "xml_validation_errors"};
  if (generated_at) {
    invoice.xml_generated_at = generated_at;
    fields.emplace_back("xml_generated_at");
  }
  invoices::invoice_model().update(invoice, fields);

  invoices::InvoiceXmlValidationRun run;
  run.invoice = invoice.id;
  // An empty `xml_file` argument falls back to the invoice's stored reference, which may itself be
  // empty.
  run.xml_file = !xml_file.empty() ? std::move(xml_file) : invoice.xml_file;
  run.validation_result = to_json(result).dump();
  // Besides the whole result as JSON text, errors and warnings are also stored as separate JSON
  // arrays of their own.
  run.errors = nlohmann::json(result.errors).dump();
  run.warnings = nlohmann::json(result.warnings).dump();
  // generated_at is moved only here, after it was copied into the invoice above, so both the
  // invoice and the run get the value.
  run.generated_at = std::move(generated_at);
  invoices::invoice_xml_validation_run_model().insert(run);

  log_validation_result(invoice.id, result);
}

}  // namespace tarvelo::validation
