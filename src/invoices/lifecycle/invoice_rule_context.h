// What the invoice rules read besides the document: its company profile,
// client and lines as stored now, with the small helpers every rule shares
// (money rounding, line labels).
//
// load_rule_context reads through this thread's database connection; the
// context owns copies and borrows nothing but the document. Errors:
// db::DatabaseError.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

struct InvoiceRuleContext {
  const Invoice& document;  // must outlive the context
  std::optional<companies::CompanyProfile> company;
  std::optional<clients::Client> client;
  std::vector<InvoiceLine> lines;  // in line order (id ascending)
  // Whether the document is issued (is_issued_document), decided once when
  // the context is made: a save decides it under its DocumentLock, and every
  // rule of that save reads this rather than asking again.
  bool issued = false;
};

// The document's company, client (as issued, when it was: issued_parties.h),
// saved lines and whether it is issued.
InvoiceRuleContext load_rule_context(const Invoice& document);

// The document's IBAN copy, else its company profile's (Invoice::payment_iban
// without reading the profile again).
std::string payment_iban(const InvoiceRuleContext& context);

// The amount rounded to two places, halves away from zero.
support::Decimal money(const support::Decimal& value);
// 0.00 when there is no value.
support::Decimal money(const std::optional<support::Decimal>& value);

// "Rinda <position>", counted from 1.
std::string line_label(std::size_t position);

}  // namespace tarvelo::invoices
