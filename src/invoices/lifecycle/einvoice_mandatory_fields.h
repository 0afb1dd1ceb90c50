// The mandatory fields of an e-invoice (the basic validation level, beside
// business_validator.h) and the buyer reference the e-invoice carries.
//
// Reads the document with its company, client, lines, original invoice and
// e-invoice references through this thread's connection; changes nothing.
// db::DatabaseError passes through.
#pragma once

#include <string>

#include "invoices/invoice.h"
#include "invoices/invoice_einvoice_metadata.h"
#include "invoices/lifecycle/invoice_rule_context.h"
#include "invoices/lifecycle/invoice_rule_result.h"

namespace tarvelo::invoices {

// For a credit invoice with an original invoice, the original; else the
// document itself.
Invoice einvoice_metadata_source(const Invoice& document);

// A field of the document's own e-invoice references, trimmed; empty when it
// has none.
std::string invoice_einvoice_metadata_value(const Invoice& document,
                                            std::string InvoiceEinvoiceMetadata::*field);

// Whether some line's VAT rate is above 0.
bool invoice_applies_vat(const Invoice& document);

// The buyer reference of the metadata source when not empty, else the
// document's own number; trimmed. A credit invoice inherits its original's.
std::string resolved_buyer_reference(const Invoice& document);

// Errors of the mandatory e-invoice fields, in the order checked; no warnings.
InvoiceRuleResult validate_mandatory_invoice_fields(const Invoice& document);
// The same over a context already loaded (a save's, see document_service.h).
InvoiceRuleResult validate_mandatory_invoice_fields(const InvoiceRuleContext& context);

}  // namespace tarvelo::invoices
