// The invoice test database with makers of documents in a given state, for
// the dashboard and report tests.
#pragma once

#include <optional>
#include <string>

#include "companies/master_data_db.h"
#include "invoices/invoice_db.h"
#include "products/product_service.h"

// The tests name only the fields of a Doc that matter to them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarvelo::testing {

// A document in a given state; the tests name only what matters to them.
struct ReportDoc {
  std::string number;
  std::string type = "invoice";
  std::chrono::year_month_day issue = ymd(2026, 3, 5);
  std::optional<std::chrono::year_month_day> due;
  std::string status = "sent";
  const char* total = "100.00";
  std::int64_t original = 0;
  std::int64_t client = 0;  // 0: the given default client
  std::string reason;
  std::string currency = "EUR";
};

inline invoices::Invoice save_document(std::int64_t company, std::int64_t client,
                                       const ReportDoc& d) {
  invoices::Invoice invoice;
  invoice.company_profile = company;
  invoice.client = d.client ? d.client : client;
  invoice.invoice_number = d.number;
  invoice.document_type = d.type;
  invoice.issue_date = d.issue;
  invoice.due_date = d.due;
  invoice.status = d.status;
  invoice.total = dec(d.total);
  invoice.original_invoice = d.original;
  invoice.credit_reason = d.reason;
  invoice.currency = d.currency;
  invoices::invoice_model().insert(invoice);
  return invoice;
}

// The company (save_test_company) and one client of the report tests.
struct ReportParties {
  std::int64_t company = 0, client = 0;
};
inline ReportParties save_report_parties(const std::string& company_name = "SIA Tarvelo") {
  ReportParties parties;
  parties.company = save_test_company(company_name).id;
  parties.client = save_test_client(parties.company, "SIA Pircējs", "40003999999").id;
  return parties;
}

class ReportDb : public InvoiceDb {
 protected:
  // The badges of documents read the clock: the same day as the tests' today.
  void SetUp() override {
    InvoiceDb::SetUp();
    set_now("2026-03-20 10:00:00");
  }

  using Doc = ReportDoc;

  invoices::Invoice doc(const Doc& d) { return save_document(company_id(), client_id(), d); }

  // A line of `quantity` for `total` (VAT included).
  invoices::InvoiceLine line(std::int64_t invoice, const char* quantity, const char* total,
                             std::string description = "Konsultācija", std::string unit = "h",
                             std::int64_t product = 0, std::int64_t original = 0) {
    invoices::InvoiceLine l;
    l.invoice = invoice;
    l.description = std::move(description);
    l.unit = std::move(unit);
    l.quantity = dec(quantity);
    l.line_total = dec(total);
    l.line_subtotal = dec(total);
    l.product_service = product;
    l.original_line = original;
    invoices::invoice_line_model().insert(l);
    return l;
  }

  std::int64_t product(const std::string& name, std::string_view type = "goods") {
    products::ProductService item;
    item.company_profile = company_id();
    item.item_type = std::string(type);
    item.name = name;
    item.unit = "gab.";
    item.unit_code = "H87";
    products::product_service_model().insert(item);
    return item.id;
  }
};

}  // namespace tarvelo::testing
