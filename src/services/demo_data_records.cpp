// Deleting and adding the records of the demo and test datasets.
#include "services/demo_data_records.h"

#include <algorithm>
#include <stdexcept>

#include "clients/client.h"
#include "db/database.h"
#include "framework/commands.h"
#include "framework/model_query.h"
#include "invoices/codes/einvoice_units.h"
#include "invoices/codes/invoice_choices.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/money/line_vat_allocation.h"
#include "invoices/money/totals_check.h"

namespace tarvelo::services {
namespace {

// Builds a Latvian refusal message naming at most five protecting records; seven protectors give
// five names followed by " un vēl 2". It always throws.
[[noreturn]] void refuse(const framework::ProtectedError& e) {
  std::string text = "Dzēšana atteikta: ierakstiem vēl ir atsauces (";
  const auto& items = e.plan().protected_by;
  for (std::size_t i = 0; i < items.size() && i < 5; ++i) text += (i ? ", " : "") + items[i].text;
  if (items.size() > 5) text += " un vēl " + std::to_string(items.size() - 5);
  throw framework::CommandError(text + ").");
}

}  // namespace

// Binds the single parameter to the query's one placeholder.
std::vector<std::int64_t> ids_of(const std::string& sql, const std::string& parameter) {
  std::vector<std::int64_t> ids;
  for (const db::Row& row : db::connection().query(sql, parameter)) ids.push_back(row.get_int(0));
  return ids;
}

std::int64_t delete_documents(const std::vector<std::int64_t>& ids) {
  std::vector<std::pair<bool, std::int64_t>> ordered;
  for (std::int64_t id : ids) {
    // An id with no matching row is skipped and not counted.
    auto document = invoices::invoice_model().get(id);
    // The flag is false for credit notes, and false sorts before true, so credits are deleted
    // first, then the rest, each group in ascending id order.
    if (document) ordered.push_back({!document->is_credit_note(), id});
  }
  std::sort(ordered.begin(), ordered.end());
  std::int64_t deleted = 0;
  // A refusal partway through leaves the earlier deletions in place; the caller's transaction
  // decides whether they are kept.
  try {
    for (const auto& [not_credit, id] : ordered) {
      framework::delete_row(invoices::invoice_model(), id);
      ++deleted;
    }
  } catch (const framework::ProtectedError& e) {
    refuse(e);
  }
  return deleted;
}

std::int64_t delete_clients(const std::vector<std::int64_t>& ids) {
  std::int64_t deleted = 0;
  try {
    for (std::int64_t id : ids) {
      framework::delete_row(clients::client_model(), id);
      ++deleted;
    }
  } catch (const framework::ProtectedError& e) {
    refuse(e);
  }
  return deleted;
}

invoices::InvoiceLine priced_line(invoices::InvoiceLine line) {
  // The given unit is looked up in the unit list, and both stored unit fields are replaced by the
  // listed unit's display and XML codes.
  const invoices::EinvoiceUnit* unit = invoices::normalize_unit(line.unit);
  if (!unit) throw std::invalid_argument("No e-invoice unit for '" + line.unit + "'");
  line.unit = std::string(unit->display_code);
  line.unit_code = std::string(unit->xml_unit_code);
  // The net amount is quantity × price rounded half up to two places: 1.000 × 185.00 gives 185.00,
  // and 0.333 × 10.00 gives 3.33.
  line.line_subtotal = (line.quantity * line.unit_price).quantize(2, support::Rounding::HalfUp);
  return line;
}

void insert_seeded_document(
    invoices::Invoice& document, std::vector<invoices::InvoiceLine>& lines,
    const std::function<void(const invoices::Invoice&, std::vector<invoices::InvoiceLine>&)>&
        name_lines) {
  // The order matters. VAT is shared out over the lines before the totals are summed, and the
  // totals check runs before the insert, so a mismatch throws before any row is written.
  invoices::allocate_line_vat(lines);
  invoices::set_totals_from_lines(document, lines);
  invoices::check_totals_add_up(document, lines, invoices::vat_breakdown(lines));
  invoices::invoice_model().insert(document);
  // name_lines runs after the insert, so document.id is set, and before each line is given its
  // invoice id and inserted.
  if (name_lines) name_lines(document, lines);
  for (invoices::InvoiceLine& line : lines) {
    line.invoice = document.id;
    invoices::invoice_line_model().insert(line);
  }
}

companies::CompanyProfile current_or_demo_company(const DemoCompany& demo) {
  // An existing profile always wins; the demo fields are used only when no profile exists.
  if (auto company = companies::current_company_profile()) return *company;
  companies::CompanyProfile company;
  company.name = demo.name;
  company.registration_number = demo.registration_number;
  company.vat_number = std::string("LV") + demo.registration_number;
  company.legal_address = demo.legal_address;
  company.country_code = "LV";
  company.email = demo.email;
  company.phone = "+371 20000000";
  company.iban = demo.iban;
  company.bank_name = demo.bank_name;
  company.invoice_prefix = "REK";
  companies::save_company_profile(company);
  return company;
}

// For example, an amount of 1234.5 gives "1234.50 EUR".
std::string euro(const support::Decimal& amount) { return amount.to_string(2) + " EUR"; }

}  // namespace tarvelo::services
