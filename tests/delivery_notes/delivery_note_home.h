// A data home with every module migrated, the application's pages, and
// makers of a company, client, goods items, final invoices and their notes.
#pragma once

#include <string>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "db/database.h"
#include "db/migrations.h"
#include "delivery_notes/delivery_note.h"
#include "delivery_notes/services.h"
#include "framework/timestamps.h"
#include "invoice_system/registry.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "pages/page_test_home.h"
#include "products/product_service.h"
#include "support/clock.h"

namespace tarvelo::testing {

// Test base over PageTest that migrates every module on the default connection, then saves one
// company, one client of it and one goods item, keeping their ids for the makers below.
class DeliveryNoteHome : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // The migrations run before any save, since the saves below need the tables they create.
    db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();
    companies::CompanyProfile company;
    company.name = "SIA Tarvelo";
    company.registration_number = "40003000001";
    company.vat_number = "LV40003000001";
    company.email = "birojs@example.lv";
    company.address_line1 = "Brīvības iela 1";
    company.city = "Rīga";
    company.postal_code = "LV-1010";
    companies::save_company_profile(company);
    company_id_ = company.id;
    clients::Client client;
    client.company_profile = company_id_;
    client.name = "SIA Pircējs & Partneri";
    client.registration_number = "40003999999";
    client.legal_address = "Tirgus iela 5, Valmiera";
    client.contact_person = "Anna Ozola";
    clients::save_client(client);
    client_id_ = client.id;
    products::ProductService item;
    item.company_profile = company_id_;
    item.item_type = "goods";
    item.name = "Dēļi";
    item.code = "D-01";
    item.unit = "gab.";
    item.unit_code = "H87";
    products::product_service_model().insert(item);
    // The id filled in by insert becomes the default item for add_line.
    goods_ = item.id;
  }

  invoices::Invoice make_final(const std::string& number,
                               std::string_view layout = "classic_latvian",
                               std::string_view status = "prepared") {
    invoices::Invoice invoice;
    invoice.company_profile = company_id_;
    invoice.client = client_id_;
    invoice.invoice_number = number;
    // Year, month and day joined with the chrono / operator: 14 March 2025.
    invoice.issue_date = std::chrono::year(2025) / 3 / 14;
    invoice.status = std::string(status);
    invoice.selected_template = std::string(layout);
    invoices::invoice_model().insert(invoice);
    return invoice;
  }

  invoices::InvoiceLine add_line(std::int64_t invoice, const std::string& description,
                                 const char* subtotal = "10.00", const char* vat = "2.10",
                                 std::int64_t item = -1) {
    invoices::InvoiceLine line;
    line.invoice = invoice;
    // The default of -1 means the fixture's goods item; any other value, 0 included, is stored as
    // given.
    line.product_service = item < 0 ? goods_ : item;
    line.description = description;
    line.quantity = support::Decimal::parse("2.000");
    line.unit = "gab.";
    line.unit_code = "H87";
    line.unit_price = support::Decimal::parse(subtotal);
    line.line_subtotal = support::Decimal::parse(subtotal);
    line.line_vat = support::Decimal::parse(vat);
    // With the defaults, 10.00 + 2.10 gives 12.10.
    line.line_total = line.line_subtotal + line.line_vat;
    invoices::invoice_line_model().insert(line);
    return line;
  }

  // A final invoice with the two lines of the totals example and its note.
  delivery_notes::DeliveryNote make_note(const std::string& number = "REK-250314/7",
                                         std::string_view layout = "classic_latvian") {
    auto invoice = make_final(number, layout);
    // Subtotals 10.00 + 5.50 = 15.50 and VAT 2.10 + 1.16 = 3.26, so the two line totals add to
    // 18.76; the second description holds angle brackets.
    add_line(invoice.id, "Dēļi", "10.00", "2.10");
    add_line(invoice.id, "Skrūves <M8>", "5.50", "1.16");
    return delivery_notes::create_delivery_note_from_invoice(invoice).delivery_note;
  }

  // Fixes now at `utc` ("YYYY-MM-DD HH:MM:SS", UTC).
  void set_now(const std::string& utc) {
    auto when = framework::parse_utc_timestamp_text(utc);
    // ASSERT stops this function and fails the test when the text does not parse, so the clock is
    // left unchanged.
    ASSERT_TRUE(when) << utc;
    // From here on the clock returns this fixed time.
    support::set_clock_for_tests(std::make_shared<support::FixedClock>(*when));
  }

  // All three ids are 0 until SetUp has saved the rows.
  std::int64_t company_id_ = 0, client_id_ = 0, goods_ = 0;
};

}  // namespace tarvelo::testing
