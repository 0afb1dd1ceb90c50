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
#include "invoices/lifecycle/invoice_rule_context.h"
#include "invoices/lifecycle/invoice_rule_result.h"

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

// What the save pages say of the client's VAT treatment: the
// vies_pending_warning (when there is one), then the
// client_vat_confirmation_conflicts.
std::vector<std::string> client_vat_treatment_warnings(const Invoice& document);
std::vector<std::string> client_vat_treatment_warnings(const InvoiceRuleContext& context);

// The lines whose VAT contradicts a client treated without VAT (reverse
// charge, export, exempt, not subject; manual defaults of those categories):
// one message per line with a rate above 0, "Rinda <n>: ..." with the rate
// and the client's transaction type. Empty for a client with standard
// treatment. A save stores such lines only when the user confirmed them.
std::vector<std::string> client_vat_rate_conflicts(const InvoiceRuleContext& context);

// What a save of a final or advance invoice stores only when the user
// confirmed it: the client_vat_rate_conflicts, then the lines whose basis
// does not fit the buyer (client_vat_basis_conflicts, client_vat_basis.h).
std::vector<std::string> client_vat_confirmation_conflicts(const InvoiceRuleContext& context);

// For an EU business whose reverse charge waits for a valid VIES result
// (clients::reverse_charge_awaits_vies): the sentence that Latvian VAT
// applies until the number is checked; empty otherwise.
std::string vies_pending_warning(const Invoice& document);
std::string vies_pending_warning(const InvoiceRuleContext& context);

}  // namespace tarvelo::invoices
