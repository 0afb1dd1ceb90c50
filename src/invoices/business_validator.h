// The business rules of an e-invoice (its basic validation level together
// with the mandatory fields of einvoice_mandatory_fields.h): readiness, the
// electronic addresses of both parties, the VAT check of the buyer, the
// seller's VAT number, the exact totals and VAT logic, the lines' unit codes
// and rates against the buyer's VAT defaults.
//
// Reads the document with its company, client, lines and the client's VIES
// evidence through this thread's connection; changes nothing. Faults become
// Latvian messages (duplicates stay); db::DatabaseError passes through.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "invoices/invoice.h"
#include "invoices/invoice_rule_context.h"
#include "invoices/invoice_rule_result.h"

namespace tarvelo::invoices {

// Whether the endpoint checks run: `setting` when given, else the installed
// settings' E_INVOICE_INCLUDE_ENDPOINT_ID (on without installed settings).
bool include_endpoint_checks(std::optional<bool> setting = std::nullopt);

// Errors and warnings of the business rules; no check records.
InvoiceRuleResult validate_invoice_business_rules(const Invoice& document,
                                                  std::optional<bool> include_endpoint_id = {});
// The same over a context already loaded (a save's, see document_service.h).
InvoiceRuleResult validate_invoice_business_rules(const InvoiceRuleContext& context,
                                                  std::optional<bool> include_endpoint_id = {});

// The lines whose VAT contradicts a client treated without VAT (reverse
// charge, export, manual defaults of a 0 % word category): one warning per
// line with a rate above 0, "Rinda <n>: ..." with the rate and the client's
// transaction type. Empty for a client with standard treatment. The save
// pages show them.
std::vector<std::string> client_vat_treatment_warnings(const Invoice& document);
std::vector<std::string> client_vat_treatment_warnings(const InvoiceRuleContext& context);

// For a client chosen as an EU business with reverse charge whose VAT number
// has no valid VIES result yet: the sentence that Latvian VAT applies until
// the number is checked; empty otherwise.
std::string vies_pending_warning(const Invoice& document);
std::string vies_pending_warning(const InvoiceRuleContext& context);

}  // namespace tarvelo::invoices
