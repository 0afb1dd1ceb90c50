// The lines whose zero-rated or no-VAT basis does not fit the buyer: an
// intra-Community supply for a buyer in Latvia or outside the EU, an export
// of goods for a buyer in the EU (Latvia too), the services basis of a
// business outside the EU for a buyer inside it, reverse charge for a buyer
// outside the EU or without a VAT number. Such a basis can be right (goods
// an EU buyer has shipped out of the EU; a domestic reverse charge of a
// buyer not registered for VAT), so a save asks the user to confirm it as it
// does a rate that does not fit; the bases the e-invoice cannot carry for
// the parties at all are refused outright by validate_line_vat_parties.
//
// Pure over the context; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "invoices/lifecycle/invoice_rule_context.h"

namespace tarvelo::invoices {

// One message per such line, "Rinda <n>: ..." by position from 1, naming the
// basis and why it does not fit. Empty without a client.
std::vector<std::string> client_vat_basis_conflicts(const InvoiceRuleContext& context);

}  // namespace tarvelo::invoices
