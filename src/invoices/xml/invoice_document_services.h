// The services the PDF and XML endpoints call besides the generators
// themselves (build_invoice_pdf, build_invoice_xml): the VIES evidence a
// document needs before it is sent, and the re-validation of a stored XML
// file without building it again.
//
// Each call reads and writes through this thread's connection and may take
// seconds (the VIES call, the rule files). Errors: clients::VatEvidenceError
// from the evidence; db::DatabaseError passes through; the validation itself
// never throws for a failing level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "invoices/invoice.h"
#include "validation/validation_result.h"

namespace tarvelo::invoices {

// Makes sure a document that needs VIES evidence has valid evidence.
void ensure_invoice_vies_evidence(const Invoice& invoice, std::optional<std::int64_t> user_id);

// Validates `xml` (the stored file's bytes) for the document at every level,
// with the invoice's data checks but without the pre-generation checks and
// the external hook, and stores the run with the document's current
// generation time and reference; `invoice` is updated in place.
validation::ValidationResult revalidate_invoice_xml(Invoice& invoice, const std::string& xml);

}  // namespace tarvelo::invoices
