// What the demo and test data commands share: deleting a set of documents and
// clients through the model layer (so its protecting references refuse the
// deletion), the lines of a document and the money sums of a document set.
//
// Everything uses this thread's database connection; deletions throw
// framework::CommandError with the refusal when a record is still referred to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "companies/company_profile.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "support/decimal.h"

namespace tarvelo::services {

// Deletes the documents with these ids (credit invoices first, since they
// refer to the invoices they correct); returns how many went.
std::int64_t delete_documents(const std::vector<std::int64_t>& ids);
// Deletes the clients with these ids; returns how many went.
std::int64_t delete_clients(const std::vector<std::int64_t>& ids);

// The ids the SQL query's first column gives, in its order.
std::vector<std::int64_t> ids_of(const std::string& sql, const std::string& parameter);

// A line of `quantity` x `price` at `rate` % (amounts to two places, half up),
// inserted for `document`, with its unit as the line form stores it: the
// display code and the e-invoice code of the listed unit (einvoice_units.h)
// that `line.unit` names. A unit the list does not hold, which the forms
// refuse, throws std::invalid_argument.
invoices::InvoiceLine add_line(const invoices::Invoice& document, invoices::InvoiceLine line);

// The company a dataset is made for when no company profile exists yet: an
// LV company with the VAT number "LV" + registration number, phone
// "+371 20000000" and invoice prefix "REK".
struct DemoCompany {
  const char* name;
  const char* registration_number;
  const char* legal_address;
  const char* email;
  const char* iban;
  const char* bank_name;
};
// The current company profile, or `demo` saved as the first one.
companies::CompanyProfile current_or_demo_company(const DemoCompany& demo);

// "1234.50 EUR".
std::string euro(const support::Decimal& amount);

}  // namespace tarvelo::services
