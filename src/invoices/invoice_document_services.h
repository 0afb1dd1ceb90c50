// The services the PDF and XML endpoints call, in one place: building and
// storing the PDF, the VIES evidence a document needs before it is sent,
// the e-invoice export and the re-validation of the stored XML.
//
// Each call reads and writes through this thread's connection and may take
// seconds (rendering, the VIES call, the rule files). Errors:
// InvoicePdfValidationError and core::DocumentStorageError from the PDF,
// clients::VatEvidenceError from the evidence, XmlExportError from the
// export; anything else is a technical failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "invoices/invoice.h"

namespace tarvelo::invoices {

// An export the XML service refused, with what the answer shows.
class XmlExportError : public std::runtime_error {
 public:
  XmlExportError(std::string message, std::vector<std::string> errors = {},
                 std::string checks_json = "[]")
      : std::runtime_error(std::move(message)),
        errors_(std::move(errors)),
        checks_json_(std::move(checks_json)) {}
  const std::vector<std::string>& errors() const { return errors_; }
  // The status entries of the refusal as a JSON list.
  const std::string& checks_json() const { return checks_json_; }

 private:
  std::vector<std::string> errors_;
  std::string checks_json_;
};

// Renders the PDF in `language` ("lv" or "en"), stores it and its reference
// on the document; returns the file.
std::filesystem::path build_invoice_pdf_file(Invoice& invoice, std::string_view language);

// Makes sure a document that needs VIES evidence has valid evidence.
void ensure_invoice_vies_evidence(const Invoice& invoice, std::optional<std::int64_t> user_id);

// Writes the e-invoice XML, validates it and stores the run and reference.
void export_invoice_xml(Invoice& invoice);

// Validates `xml` (the stored file's bytes) for the document and stores the
// run with the document's generation time and reference; returns the result
// record as JSON text (overall_valid, errors, ui_statuses, ...).
std::string revalidate_invoice_xml(Invoice& invoice, const std::string& xml);

}  // namespace tarvelo::invoices
