// An EU business client's VAT treatment through the pages, against the VIES
// stand-in: it wins over a taxed catalogue item on the invoice form, a plain
// save of the client keeps it, and a check that cannot reach VIES keeps the
// last valid result with a warning.
#include <chrono>
#include <nlohmann/json.hpp>

#include "clients/client.h"
#include "clients/vat_evidence.h"
#include "clients/vat_evidence_home.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "page_test_home.h"
#include "products/product_service.h"
#include "support/clock.h"

namespace tarvelo::testing {
namespace {
using namespace std::chrono_literals;
using framework::QueryDict;

class ClientVatTreatmentTest : public VatEvidenceHome<PageTest> {
 protected:
  void SetUp() override {
    VatEvidenceHome::SetUp();
    if (IsSkipped()) return;
    support::set_clock_for_tests(
        std::make_shared<support::FixedClock>(std::chrono::sys_days{2025y / 3 / 15} + 10h));
    log_in();
    // Zero-rated and reverse-charge lines are issued under the seller's own
    // VAT number.
    company_.vat_number = "LV40003000001";
    companies::save_company_profile(company_);
    buyer_ = make_client("Muster GmbH", "DE", "DE123456789");
    ASSERT_EQ(post("/clients/" + id() + "/validate-vat/").status, 302);
    item_.company_profile = company_.id;
    item_.name = "Konsultācija";
    item_.unit = "h";
    item_.unit_code = "HUR";
    item_.default_unit_price = support::Decimal::from_minor(160000, 2);
    products::product_service_model().insert(item_);
  }
  void TearDown() override {
    support::reset_clock();
    VatEvidenceHome::TearDown();
  }

  std::string id() const { return std::to_string(buyer_.id); }
  framework::Response post(const std::string& url, const QueryDict& data = {}) {
    return PageTest::client_->post(url, data);
  }
  clients::Client stored() { return *clients::client_model().get(buyer_.id); }
  std::string flashes() { return PageTest::client_->get("/terms/").body; }

  // The edit page's post of the client as it is stored.
  QueryDict unchanged_client_post() {
    const clients::Client c = stored();
    return {{"client_type", c.client_type},
            {"name", c.name},
            {"registration_number", c.registration_number},
            {"vat_number", c.vat_number},
            {"address_line1", "Hauptstraße 1"},
            {"postal_code", "10115"},
            {"city", "Berlin"},
            {"country_code", c.country_code},
            {"use_legal_address_as_delivery", "on"},
            {"endpoint_scheme", ""},
            {"transaction_vat_type", c.transaction_vat_type},
            {"default_vat_rate", c.default_vat_rate.to_string(2)},
            {"default_vat_category", c.default_vat_category},
            {"default_vat_reference", c.default_vat_reference}};
  }

  // One invoice line; empty texts are left out of the post.
  QueryDict invoice_post(const std::string& item, const std::string& description,
                         const std::string& price, const std::string& option,
                         const std::string& reference = "") {
    QueryDict data{{"client", id()},           {"issue_date", "2025-03-15"},
                   {"due_date", "2025-03-29"}, {"currency", "EUR"},
                   {"lines-TOTAL_FORMS", "1"}, {"lines-INITIAL_FORMS", "0"},
                   {"lines-0-quantity", "1"}};
    auto put = [&](const char* name, const std::string& value) {
      if (!value.empty()) data.set(std::string("lines-0-") + name, value);
    };
    put("product_service", item);
    put("description", description);
    put("unit", description.empty() ? "" : "h");
    put("unit_price", price);
    put("vat_option", option);
    put("vat_reference", reference);
    return data;
  }
  invoices::InvoiceLine last_line() {
    const auto latest =
        invoices::invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
    return invoices::lines_of(latest.id).front();
  }

  clients::Client buyer_;
  products::ProductService item_;
};

TEST_F(ClientVatTreatmentTest, TheClientsReverseChargeWinsOverATaxedCatalogueItem) {
  ASSERT_EQ(stored().transaction_vat_type, "eu_b2b_reverse_charge");
  // The item picked on a blank line, as a post without the page script.
  const std::string item = std::to_string(item_.id);
  const framework::Response saved = post("/invoices/add/", invoice_post(item, "", "", "21"));
  ASSERT_EQ(saved.status, 302) << saved.body;
  invoices::InvoiceLine line = last_line();
  EXPECT_EQ(line.description, "Konsultācija");
  EXPECT_EQ(line.vat_category, "reverse_charge");
  EXPECT_EQ(line.vat_reference, "reverse_charge");
  EXPECT_EQ(line.line_subtotal.to_string(), "1600.00");
  EXPECT_EQ(line.line_vat.to_string(), "0.00");

  // A plain reverse-charge line takes the client's reference with it.
  ASSERT_EQ(post("/avansa-rekini/add/", invoice_post("", "Darbs", "100", "reverse_charge")).status,
            302);
  EXPECT_EQ(last_line().vat_reference, "reverse_charge");
}

// A taxed line for a client treated without VAT is stored only when the
// user confirmed its rate on the form; a credit invoice follows its original
// and is not asked.
TEST_F(ClientVatTreatmentTest, ATaxedLineForAReverseChargeClientIsStoredOnlyWhenConfirmed) {
  const std::string conflict =
      "Rinda 1: PVN likme 21% neatbilst klienta PVN režīmam (ES B2B reverse charge).";
  const std::string shown_box =
      "class=\"alert alert-warning\" role=\"status\" "
      "id=\"client-vat-confirmation\"";
  const std::string item = std::to_string(item_.id);
  for (const char* create : {"/invoices/add/", "/avansa-rekini/add/"}) {
    SCOPED_TRACE(create);
    const std::size_t before = invoices::invoice_model().list({}).size();
    const framework::Response asked = post(create, invoice_post(item, "Darbs", "100", "21"));
    EXPECT_EQ(asked.status, 200);
    EXPECT_THAT(asked.body, HasSubstr(conflict));
    EXPECT_THAT(asked.body, HasSubstr(shown_box));
    EXPECT_THAT(
        asked.body,
        HasSubstr("Apstiprinu PVN likmi vai pamatojumu, kas neatbilst klienta PVN režīmam"));
    EXPECT_THAT(asked.body, HasSubstr("value=\"Darbs\""));  // the line is kept
    EXPECT_EQ(invoices::invoice_model().list({}).size(), before);

    QueryDict confirmed = invoice_post(item, "Darbs", "100", "21");
    confirmed.set("confirm_client_vat_rate", "on");
    ASSERT_EQ(post(create, confirmed).status, 302);
    EXPECT_EQ(last_line().line_vat.to_string(), "21.00");
    EXPECT_THAT(flashes(), HasSubstr(conflict));
  }

  // The edit page asks again for the stored line, and refuses without it.
  const auto latest =
      invoices::invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  const std::string edit = "/invoices/" + std::to_string(latest.id) + "/edit/";
  EXPECT_THAT(PageTest::client_->get(edit).body, HasSubstr(shown_box));
  QueryDict unchanged = invoice_post(item, "Darbs", "100", "21");
  unchanged.set("lines-INITIAL_FORMS", "1");
  unchanged.set("lines-0-id", std::to_string(last_line().id));
  unchanged.set("notes", "Labots");
  const framework::Response refused = post(edit, unchanged);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr(conflict));
  EXPECT_EQ(invoices::invoice_model().get(latest.id)->notes, "");
  unchanged.set("confirm_client_vat_rate", "on");
  ASSERT_EQ(post(edit, unchanged).status, 302);
  EXPECT_EQ(invoices::invoice_model().get(latest.id)->notes, "Labots");

  // A credit of a confirmed final invoice is saved without the question.
  auto final_invoice =
      invoices::invoice_model()
          .list(framework::Query().where("document_type", "invoice").order_by({"-id"}).limit(1))
          .front();
  final_invoice.status = "sent";
  invoices::invoice_model().update(final_invoice, {"status"});
  // Issued, its lines can no longer change, so its edit is not asked either.
  QueryDict noted = invoice_post(item, "Darbs", "100", "21");
  noted.set("lines-INITIAL_FORMS", "1");
  noted.set("lines-0-id", std::to_string(invoices::lines_of(final_invoice.id).front().id));
  noted.set("notes", "Nosūtīts klientam");
  ASSERT_EQ(post("/invoices/" + std::to_string(final_invoice.id) + "/edit/", noted).status, 302);
  EXPECT_EQ(invoices::invoice_model().get(final_invoice.id)->notes, "Nosūtīts klientam");
  const QueryDict credit{
      {"credit_reason", "return"},
      {"issue_date", "2025-03-16"},
      {"lines-TOTAL_FORMS", "1"},
      {"lines-INITIAL_FORMS", "0"},
      {"lines-0-original_line", std::to_string(invoices::lines_of(final_invoice.id).front().id)},
      {"lines-0-credit_correction_type", "quantity"},
      {"lines-0-credit_return_quantity", "1"}};
  const framework::Response credited =
      post("/kreditrekini/add/" + std::to_string(final_invoice.id) + "/", credit);
  ASSERT_EQ(credited.status, 302) << credited.body;
  EXPECT_EQ(last_line().line_vat.to_string(), "21.00");
}

// An EU business saved with reverse charge chosen but its number not yet
// checked: its pages, the invoice form, the save and the move to sent say
// that Latvian VAT applies until VIES confirms the number.
TEST_F(ClientVatTreatmentTest, AnUncheckedEuBusinessIsToldLatvianVatApplies) {
  QueryDict client_post = unchanged_client_post();
  client_post.set("name", "Neue GmbH");
  client_post.set("registration_number", "HRB-2001");
  client_post.set("vat_number", "DE987654321");
  ASSERT_EQ(post("/clients/add/", client_post).status, 302);
  clients::Client waiting =
      clients::client_model().list(framework::Query().where("name", "Neue GmbH")).front();
  const std::string id = std::to_string(waiting.id);
  const std::string notice =
      "Klienta PVN numurs vēl nav pārbaudīts VIES: līdz derīgai pārbaudei "
      "piemēro Latvijas PVN, nevis apgriezto maksāšanu.";
  const std::string check = "/clients/" + id + "/#vies-check";

  // The client's own pages: the detail page beside its check, the edit page
  // with the way to it.
  const std::string detail = PageTest::client_->get("/clients/" + id + "/").body;
  EXPECT_THAT(detail, HasSubstr(notice));
  EXPECT_THAT(detail, HasSubstr("action=\"/clients/" + id + "/validate-vat/\""));
  const std::string edit_page = PageTest::client_->get("/clients/" + id + "/edit/").body;
  EXPECT_THAT(edit_page, HasSubstr(notice));
  EXPECT_THAT(edit_page, HasSubstr("href=\"" + check + "\""));
  // A checked client's pages say nothing of it.
  EXPECT_THAT(PageTest::client_->get("/clients/" + this->id() + "/").body, Not(HasSubstr(notice)));

  // The invoice form: the script's data, as the form asks for the client,
  // marks it with its check.
  PageTest::client_->set_header("X-Requested-With", "XMLHttpRequest");
  const std::string asked =
      PageTest::client_->get("/invoices/client-vat-defaults/?client=" + id).body;
  PageTest::client_->remove_header("X-Requested-With");
  EXPECT_THAT(asked, HasSubstr("\"vies_pending\":true,\"vies_check_url\":\"" + check + "\""));

  // The save warns, and the saved document's form shows the notice at once.
  // (The seller's address and account make the document ready to be sent.)
  company_.address_line1 = "Brīvības iela 1";
  company_.city = "Rīga";
  company_.postal_code = "LV-1010";
  company_.iban = "LV80BANK0000435195001";
  companies::save_company_profile(company_);
  flashes();
  QueryDict data = invoice_post("", "Konsultācija", "100", "21");
  data.set("client", id);
  ASSERT_EQ(post("/invoices/add/", data).status, 302);
  EXPECT_THAT(flashes(), HasSubstr(notice));
  auto saved =
      invoices::invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  const std::string document = "/invoices/" + std::to_string(saved.id) + "/";
  const std::string shown = PageTest::client_->get(document + "edit/").body;
  EXPECT_THAT(shown, HasSubstr("class=\"alert alert-warning py-2\" role=\"status\" "
                               "id=\"vies-pending-warning\""));
  EXPECT_THAT(shown, HasSubstr("href=\"" + check + "\""));

  // Marked sent, it is told once more.
  ASSERT_EQ(saved.status, "prepared");
  ASSERT_EQ(post(document + "status/", {{"status", "sent"}, {"next", document}}).status, 302);
  ASSERT_EQ(invoices::invoice_model().get(saved.id)->status, "sent");
  EXPECT_THAT(flashes(), HasSubstr(notice));

  // The checked client gets no such sentence.
  ASSERT_EQ(post("/invoices/add/",
                 invoice_post("", "Konsultācija", "100", "reverse_charge", "reverse_charge"))
                .status,
            302);
  EXPECT_THAT(flashes(), Not(HasSubstr(notice)));
}

TEST_F(ClientVatTreatmentTest, APlainSaveOfTheClientKeepsItsVatDefaults) {
  const std::string edit = "/clients/" + id() + "/edit/";
  ASSERT_EQ(post(edit, unchanged_client_post()).status, 302);
  const clients::Client after = stored();
  EXPECT_EQ(after.vat_validation_status, "valid");
  EXPECT_EQ(after.transaction_vat_type, "eu_b2b_reverse_charge");
  EXPECT_EQ(after.default_vat_rate.to_string(2), "0.00");
  EXPECT_EQ(after.default_vat_category, "AE");
  EXPECT_EQ(after.default_vat_reference, "Reverse charge");
}

TEST_F(ClientVatTreatmentTest, UnreachableViesKeepsTheLastValidResultWithAWarning) {
  const clients::Client before = stored();
  support::set_clock_for_tests(
      std::make_shared<support::FixedClock>(std::chrono::sys_days{2025y / 3 / 16} + 10h));
  vies_.reset();  // nothing answers on the service's address any more
  flashes();
  ASSERT_EQ(post("/clients/" + id() + "/validate-vat/").status, 302);
  const std::string shown = flashes();
  EXPECT_THAT(shown, HasSubstr("PVN pārbaude neizdevās. Mēģini vēlreiz vēlāk."));
  EXPECT_THAT(shown, Not(HasSubstr("PVN pārbaude veikta.")));
  const clients::Client after = stored();
  EXPECT_EQ(after.vat_validation_status, "valid");
  EXPECT_EQ(after.vat_validation_checked_at, before.vat_validation_checked_at);
  EXPECT_EQ(after.transaction_vat_type, "eu_b2b_reverse_charge");
  EXPECT_EQ(after.default_vat_category, "AE");
  // The attempt is recorded as unavailable evidence beside the valid one.
  const auto rows = clients::evidence_of_client(buyer_.id);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].validation_status, "unavailable");

  // The same through the edit page's check and the JSON answer; the client
  // still counts as checked valid.
  QueryDict check = unchanged_client_post();
  check.set("validate_vat", "1");
  ASSERT_EQ(post("/clients/" + id() + "/edit/", check).status, 302);
  EXPECT_THAT(flashes(), HasSubstr("PVN pārbaude neizdevās. Mēģini vēlreiz vēlāk."));
  const nlohmann::json answer =
      nlohmann::json::parse(post("/clients/" + id() + "/validate-vat.json").body);
  EXPECT_EQ(answer["status"], "unavailable");
  EXPECT_EQ(answer["vat_defaults"]["vat_option"], "reverse_charge");
  EXPECT_EQ(stored().transaction_vat_type, "eu_b2b_reverse_charge");
}

TEST_F(ClientVatTreatmentTest, GoodsToAnEuBusinessAreAnIntraCommunitySupply) {
  products::ProductService goods = item_;
  goods.id = 0;
  goods.name = "Dators";
  goods.item_type = "goods";
  goods.unit = "gab.";
  goods.unit_code = "H87";
  products::product_service_model().insert(goods);
  // Picked on a blank line: goods take K with its reference, services AE.
  QueryDict data = invoice_post(std::to_string(goods.id), "", "", "21");
  data.set("lines-TOTAL_FORMS", "2");
  data.set("lines-1-product_service", std::to_string(item_.id));
  data.set("lines-1-quantity", "1");
  data.set("lines-1-vat_option", "21");
  ASSERT_EQ(post("/invoices/add/", data).status, 302);
  const auto latest =
      invoices::invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  const auto lines = invoices::lines_of(latest.id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].vat_rate.to_string(2), "0.00");
  EXPECT_EQ(lines[0].vat_reference, "eu_supply");
  EXPECT_EQ(lines[1].vat_category, "reverse_charge");
  EXPECT_EQ(lines[1].vat_reference, "reverse_charge");
  EXPECT_EQ(latest.vat_total.to_string(), "0.00");
}

TEST_F(ClientVatTreatmentTest, AnExportClientsTaxedGoodsAndAnExemptCourseMakeOneInvoice) {
  const clients::Client abroad = make_client("Nordic AS", "NO", "");
  item_.item_type = "goods";
  products::product_service_model().update(item_);
  QueryDict data{{"client", std::to_string(abroad.id)},
                 {"issue_date", "2025-03-15"},
                 {"due_date", "2025-03-29"},
                 {"currency", "EUR"},
                 {"lines-TOTAL_FORMS", "2"},
                 {"lines-INITIAL_FORMS", "0"},
                 {"lines-0-product_service", std::to_string(item_.id)},
                 {"lines-0-quantity", "1"},
                 {"lines-0-vat_option", "21"},
                 {"lines-1-description", "Kurss"},
                 {"lines-1-quantity", "1"},
                 {"lines-1-unit", "h"},
                 {"lines-1-unit_price", "100"},
                 {"lines-1-vat_option", "exempt"},
                 {"lines-1-vat_reference", "education"}};
  const framework::Response saved = post("/invoices/add/", data);
  ASSERT_EQ(saved.status, 302) << saved.body;
  const auto latest =
      invoices::invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  const auto lines = invoices::lines_of(latest.id);
  ASSERT_EQ(lines.size(), 2u);
  // The taxed goods are exported at 0 % (G), beside the exempt course (E).
  EXPECT_EQ(lines[0].vat_rate.to_string(2), "0.00");
  EXPECT_EQ(lines[0].vat_reference, "export");
  EXPECT_EQ(lines[1].vat_category, "exempt");
  EXPECT_EQ(latest.total.to_string(), "1700.00");
}

TEST_F(ClientVatTreatmentTest, AnIntraEuLineToABuyerWithoutAVatNumberIsRefusedAtSave) {
  clients::Client c = stored();
  c.vat_number = "";
  clients::save_client(c);
  const std::size_t before = invoices::invoice_model().list({}).size();
  const framework::Response answer =
      post("/invoices/add/", invoice_post("", "Dators", "100", "0", "eu_supply"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_THAT(answer.body, HasSubstr("Rinda 1: ES preču piegādes rindai (0% PVN) klientam jābūt "
                                     "norādītam PVN numuram."));
  EXPECT_EQ(invoices::invoice_model().list({}).size(), before);
}

TEST_F(ClientVatTreatmentTest, AnUnreachableCheckInTheSameSecondLeavesReverseCharge) {
  // The clock stands still: the attempt shares the valid check's second.
  vies_.reset();
  ASSERT_EQ(post("/clients/" + id() + "/validate-vat/").status, 302);
  const auto rows = clients::evidence_of_client(buyer_.id);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].checked_at, rows[1].checked_at);
  ASSERT_EQ(post("/invoices/add/", invoice_post(std::to_string(item_.id), "", "", "21")).status,
            302);
  EXPECT_EQ(last_line().vat_category, "reverse_charge");
  const nlohmann::json answer =
      nlohmann::json::parse(post("/clients/" + id() + "/validate-vat.json").body);
  EXPECT_EQ(answer["vat_defaults"]["vat_option"], "reverse_charge");
}

}  // namespace
}  // namespace tarvelo::testing
