// Exporting one invoice as its UBL 2.1 e-invoice: refuse what may not be
// exported, normalise the line units, run the pre-generation checks and the
// validation pipeline (without, then with the document), build the document,
// write it into the export date folder of its issue date, record it on the
// invoice, and store a validation run for every outcome.
//
// Every call leaves exactly one new validation run: the refusal's, the
// technical failure's or the success's. A refusal sets the XML status
// `invalid` and leaves any earlier file and reference in place; the file is
// written to a temporary file and renamed into place, so a failed write
// never damages it either.
//
// Uses this thread's database connection; holds no lock (two exports of one
// invoice write the same name, the later wins). Errors: every failure is
// InvoiceXmlValidationError; the pages read the stored run for the details.
// A full disk is the one exception: nothing is stored for it, no run either,
// and the error that met it passes on (framework::is_disk_full tells it).
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "documents/xml_builder.h"
#include "documents/xml_export_rules.h"
#include "validation/validation_options.h"
#include "validation/validation_result.h"

namespace tarvelo::invoices {
struct Invoice;
}

namespace tarvelo::documents {

class InvoiceXmlValidationError : public std::invalid_argument {
 public:
  InvoiceXmlValidationError(const std::string& message,
                            std::optional<validation::ValidationResult> result,
                            std::vector<validation::ValidationUiStatus> checks,
                            std::vector<std::string> errors)
      : std::invalid_argument(message),
        result_(std::move(result)),
        checks_(std::move(checks)),
        errors_(std::move(errors)) {}

  // The result stored for the refusal; none for a technical failure.
  const std::optional<validation::ValidationResult>& validation_result() const { return result_; }
  // The status entries of a refusal by the pre-generation checks; else empty.
  const std::vector<validation::ValidationUiStatus>& checks() const { return checks_; }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::optional<validation::ValidationResult> result_;
  std::vector<validation::ValidationUiStatus> checks_;
  std::vector<std::string> errors_;
};

struct XmlExportResult {
  bool overall_valid = true;
  bool is_valid = true;
  std::filesystem::path xml_path;  // the written file
  std::string xml_content;         // its bytes
  std::vector<std::string> errors;
  std::vector<std::string> warnings;        // the stored result's
  validation::ValidationResult validation;  // the stored result
};

// What an export reads besides the records.
struct XmlExportSettings {
  validation::ValidationOptions validation;
  XmlBuildOptions build;
  XmlExportRules rules;
};
// From the installed settings and export rules.
XmlExportSettings xml_export_settings();

// `invoice` (a stored document) is refreshed with what the export saved.
XmlExportResult generate_and_validate_xml(invoices::Invoice& invoice,
                                          const XmlExportSettings& settings);
XmlExportResult generate_and_validate_xml(invoices::Invoice& invoice);

// The file name of a document number: every run of characters other than
// ASCII letters, digits, '.', '_' and '-' becomes one '-', '-' is trimmed
// from both ends, the safe file-name rule applies (default "invoice"), and
// ".xml" is appended: "REK-250301/1" gives "REK-250301-1.xml".
std::string safe_xml_filename(std::string_view invoice_number);

}  // namespace tarvelo::documents
