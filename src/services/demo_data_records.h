// What the demo and test data commands share: deleting a set of documents and
// clients through the model layer (so its protecting references refuse the
// deletion), the lines of a document and the money sums of a document set.
//
// Everything uses this thread's database connection; deletions throw
// framework::CommandError with the refusal when a record is still referred to.
#pragma once

#include <cstdint>
#include <functional>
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

// A line of `quantity` x `price` at `rate` %, its net rounded to two places
// half up, with its unit as the line form stores it: the display code and
// the e-invoice code of the listed unit (einvoice_units.h) that `line.unit`
// names. Its VAT is the document's to share (insert_seeded_document). A unit
// the list does not hold, which the forms refuse, throws
// std::invalid_argument.
invoices::InvoiceLine priced_line(invoices::InvoiceLine line);

// `document` (a final or advance invoice) and its `lines` stored as a save
// stores them: each line's VAT its share of its VAT group's VAT
// (line_vat_allocation.h), the totals from the lines, checked to add up
// (totals_check.h), then the row and each line written once. `name_lines`,
// when given, names the lines once the row has its id.
void insert_seeded_document(
    invoices::Invoice& document, std::vector<invoices::InvoiceLine>& lines,
    const std::function<void(const invoices::Invoice&, std::vector<invoices::InvoiceLine>&)>&
        name_lines = {});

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
