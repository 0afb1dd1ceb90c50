// The checks run before an e-invoice is built: required values, the original
// of a credit invoice, the electronic addresses, each line, and the amounts
// as the e-invoice will state them, compared within one cent.
//
// Reads the document with its company, client, lines and original invoice
// through this thread's connection; changes nothing. Every fault becomes a
// message and a failed check record; the errors keep only the first of equal
// messages. db::DatabaseError passes through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "invoices/codes/xml_mappings.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/invoice_rule_result.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

// Two amounts disagree when their rounded values differ by more than this.
inline const support::Decimal MONEY_PRECISION = support::Decimal::from_minor(1, 2);
inline const support::Decimal VAT_DIVISOR = support::Decimal::from_int(100);

XmlCheck success_check(std::string name, std::string message = "OK");
XmlCheck error_check(std::string name, std::string message);
// |money(a) - money(b)| > MONEY_PRECISION.
bool exceeds_tolerance(const support::Decimal& a, const support::Decimal& b);

// The XML unit code of the line's unit code, else its unit; for a credit line
// that finds none, of its original line's unit code, else unit. Without a
// code, the lookup's message for the line's own value.
UnitCodeLookup line_unit_code_for_xml(const InvoiceLine& line);

// Result with errors and one check record per check, in the order run; no
// warnings. `include_endpoint_id` as in include_endpoint_checks.
InvoiceRuleResult validate_invoice_for_xml(const Invoice& document,
                                           std::optional<bool> include_endpoint_id = {});

}  // namespace tarvelo::invoices
