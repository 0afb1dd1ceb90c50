// The invoices on the administration site: the document list with its
// search, the change page with the e-invoice references and lines inline,
// and the line list with the quantity as text.
#include <gmock/gmock.h>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "db/database.h"
#include "invoice_system/registry.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "page_test_home.h"

namespace tarvelo::invoice_system {
namespace {
using namespace tarvelo::testing;

// ADMIN_ACCESS_CODE is set in the server's environment, and SetUp posts the same value to
// /admin-access/ before the admin pages are requested.
class InvoiceAdminTest : public PageTest {
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    return {{"ADMIN_ACCESS_CODE", "pareizais-kods-123"}};
  }

 protected:
  void SetUp() override {
    PageTest::SetUp();
    // Migrations run before the first model insert, since the company, client and invoice rows
    // below need their tables.
    db::MigrationRunner(db::connection(), all_migrations()).migrate();
    log_in();
    client_->post("/admin-access/", {{"verification_code", "pareizais-kods-123"}});
    companies::CompanyProfile company;
    company.name = "SIA Tarvelo";
    company.registration_number = "40003000001";
    company.email = "birojs@example.lv";
    companies::save_company_profile(company);
    clients::Client client;
    client.company_profile = company.id;
    client.name = "SIA Pircējs";
    client.registration_number = "40003999999";
    clients::save_client(client);
    // invoice_ keeps the inserted invoice; the test builds the change page address from the id it
    // holds after the insert.
    invoice_.company_profile = company.id;
    invoice_.client = client.id;
    invoice_.invoice_number = "REK-250131/1";
    invoice_.issue_date = std::chrono::year(2025) / 1 / 31;
    invoices::invoice_model().insert(invoice_);
  }

  invoices::Invoice invoice_;
};

TEST_F(InvoiceAdminTest, ListSearchAndChangePageWithBothInlines) {
  framework::Response list = client_->get("/admin/invoices/invoice/");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_THAT(list.body, HasSubstr("REK-250131/1"));
  EXPECT_THAT(list.body, HasSubstr("SIA Pircējs"));
  EXPECT_THAT(client_->get("/admin/invoices/invoice/?q=40003999999").body,
              HasSubstr("REK-250131/1"));
  EXPECT_THAT(client_->get("/admin/invoices/invoice/?q=nav-tada").body,
              Not(HasSubstr("REK-250131/1")));

  framework::Response change =
      client_->get("/admin/invoices/invoice/" + std::to_string(invoice_.id) + "/change/");
  ASSERT_EQ(change.status, 200) << change.body;
  // The metadata inline renders its management form but no row-0 fields, since no metadata row
  // exists; the lines inline is checked by its line_total field.
  EXPECT_THAT(change.body, HasSubstr("name=\"invoiceeinvoicemetadata_set-MAX_NUM_FORMS\""));
  EXPECT_THAT(change.body, HasSubstr("invoiceline_set-0-line_total"));
  EXPECT_THAT(change.body, Not(HasSubstr("invoiceeinvoicemetadata_set-0-buyer_reference")));

  invoices::InvoiceLine line;
  line.invoice = invoice_.id;
  line.description = "Konsultācija";
  // Quantity parsed from "2.500" must be listed as "2.5", with trailing zeros dropped in the line
  // list.
  line.quantity = support::Decimal::parse("2.500");
  line.unit = "h";
  invoices::invoice_line_model().insert(line);
  framework::Response lines = client_->get("/admin/invoices/invoiceline/");
  EXPECT_EQ(lines.status, 200) << lines.body;
  EXPECT_THAT(lines.body, HasSubstr(">quantity<"));
  EXPECT_THAT(lines.body, HasSubstr(">2.5<"));
  EXPECT_THAT(lines.body, HasSubstr("Konsultācija"));
  framework::Response add = client_->get("/admin/invoices/invoiceline/add/");
  EXPECT_EQ(add.status, 200);
  EXPECT_THAT(add.body, HasSubstr("name=\"product_service\""));
  // Counters and validation runs are not offered.
  EXPECT_EQ(client_->get("/admin/invoices/invoicenumbersequence/").status, 404);
}

}  // namespace
}  // namespace tarvelo::invoice_system
