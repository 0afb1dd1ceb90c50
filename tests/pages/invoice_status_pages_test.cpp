// The status form by direct post, through the whole middleware chain: only
// the moves the form offers for the document's state are taken; a handed-out
// advance invoice stays as issued; a paid invoice, or one whose credit was
// handed out, is not cancelled; sent asks the client-treatment confirmation
// a save asks.
#include <gmock/gmock.h>

#include <filesystem>

#include "clients/client.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/pages/invoice_form.h"
#include "master_data_page_test.h"
#include "services/reports/financial_report_data.h"
#include "support/clock.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;
using framework::QueryDict;

class StatusPagesTest : public MasterDataPageTest {
 protected:
  void SetUp() override {
    MasterDataPageTest::SetUp();
    log_in();
    support::set_clock_for_tests(std::make_shared<support::FixedClock>(
        std::chrono::sys_days(std::chrono::year(2025) / 3 / 15) + std::chrono::hours(10)));
    company_ = make_company();
    company_.address_line1 = "Brīvības iela 1";
    company_.city = "Rīga";
    company_.postal_code = "LV-1010";
    company_.iban = "LV80BANK0000435195001";
    companies::save_company_profile(company_);
    buyer_.company_profile = company_.id;
    buyer_.name = "SIA Ābols";
    buyer_.registration_number = "40003999999";
    buyer_.address_line1 = "Lāčplēša iela 2";
    buyer_.city = "Rīga";
    buyer_.postal_code = "LV-1011";
    clients::save_client(buyer_);
  }
  void TearDown() override {
    support::reset_clock();
    MasterDataPageTest::TearDown();
  }

  // A document made through its create page, with one line at `price` and 21 %.
  Invoice create(const std::string& page, const char* price = "100") {
    const framework::Response saved =
        client_->post(page, invoice_post(buyer_.id, {{{"Darbs", "1", "gab.", price, "21"}}}));
    EXPECT_EQ(saved.status, 302) << saved.body;
    return invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  }
  static std::string detail(const Invoice& document) {
    return "/invoices/" + std::to_string(document.id) + "/";
  }
  // Posts a status move as the detail page's form does; returns the page it
  // comes back to (which shows what was flashed).
  std::string move(const Invoice& document, const std::string& status, QueryDict extra = {}) {
    extra.set("status", status);
    extra.set("next", detail(document));
    const framework::Response answer = client_->post(detail(document) + "status/", extra);
    EXPECT_EQ(answer.status, 302) << answer.body;
    return client_->get(detail(document)).body;
  }
  // The statuses the detail page's form offers.
  std::vector<std::string> offered(const Invoice& document) {
    const std::string body = client_->get(detail(document)).body;
    const auto at = body.find("id=\"invoice-status-form\"");
    if (at == std::string::npos) return {};
    const std::string form = body.substr(at, body.find("</form>", at) - at);
    std::vector<std::string> out;
    const std::string key = "<option value=\"";
    for (auto p = form.find(key); p != std::string::npos; p = form.find(key, p + 1)) {
      const auto start = p + key.size();
      const std::string value = form.substr(start, form.find('"', start) - start);
      if (!value.empty()) out.push_back(value);
    }
    return out;
  }
  // Everything a move or an edit could change, as stored.
  static std::string stored(std::int64_t id) {
    const Invoice d = *invoice_model().get(id);
    return d.status + "|" + d.paid_at.value_or("-") + "|" + d.updated_at + "|" + d.pdf_file + "|" +
           std::to_string(d.converted_invoice) + "|" + document_content(d);
  }
  framework::Response make_pdf(const Invoice& document) {
    client_->set_header("X-Requested-With", "XMLHttpRequest");
    framework::Response answer = client_->get(detail(document) + "download/pdf/");
    client_->remove_header("X-Requested-With");
    return answer;
  }
  // The edit page's post of a one-line document with the line's price and the client.
  framework::Response edit(const Invoice& document, const char* price, std::int64_t client) {
    QueryDict post = invoice_post(client, {{{"Darbs", "1", "gab.", price, "21"}}});
    post.set("lines-INITIAL_FORMS", "1");
    post.set("lines-0-id", std::to_string(lines_of(document.id).at(0).id));
    return client_->post(detail(document) + "edit/", post);
  }
  struct Figures {
    std::string issued_net, paid_net, credits;
    std::int64_t count, paid;
    bool operator==(const Figures&) const = default;
  };
  static Figures march() {
    const auto data = services::build_financial_report_data(
        services::ReportPeriod::month_period(2025, 3), std::chrono::year(2025) / 3 / 15);
    return {data.issued_net_total.to_string(), data.paid_net_total.to_string(),
            data.credit_notes_total.to_string(), data.invoice_count, data.paid_count};
  }

  companies::CompanyProfile company_;
  clients::Client buyer_;
};

// A sent advance invoice is offered paid and cancelled only, whether it is
// still only ready, its PDF was made, or a PDF write stopped after the file
// was in place but before its row named it; every other move, posted
// directly, is refused and changes nothing.
TEST_F(StatusPagesTest, ASentAdvanceInvoiceTakesOnlyTheOfferedMoves) {
  const Invoice ready = create("/avansa-rekini/add/");
  const Invoice made = create("/avansa-rekini/add/");
  Invoice stopped = create("/avansa-rekini/add/");
  ASSERT_EQ(make_pdf(made).status, 200);
  ASSERT_EQ(make_pdf(stopped).status, 200);
  // The stopped write: the file in the export folder, no copy handed out
  // through the page, the row naming nothing.
  stopped = *invoice_model().get(stopped.id);
  const auto file = core::resolve_stored_document_path(stopped.pdf_file);
  std::filesystem::remove(root_ / "Dokumenti" / file.filename());
  stopped.pdf_file.clear();
  invoice_model().update(stopped, {"pdf_file"});
  ASSERT_TRUE(std::filesystem::exists(file));

  const struct {
    const char* requested;
    const char* message;
  } refused[] = {
      {"draft", "Statusu “Melnraksts” šim dokumentam nevar iestatīt ar roku."},
      {"prepared", "Nederīgs avansa rēķina statuss."},
      {"sent", "Statuss netika mainīts: dokumentam jau ir statuss “Nosūtīts”."},
      {"converted", "Avansa rēķins tiek konvertēts automātiski pēc apmaksas."},
      {"partially_credited", "Nederīgs avansa rēķina statuss."},
      {"credited", "Nederīgs avansa rēķina statuss."},
      {"Draft", "Nederīgs avansa rēķina statuss."},
      {"", "Izvēlies jauno statusu."},
  };
  for (const Invoice* advance : std::vector<const Invoice*>{&ready, &made, &stopped}) {
    SCOPED_TRACE(advance->invoice_number);
    ASSERT_EQ(invoice_model().get(advance->id)->status, "sent");
    EXPECT_EQ(offered(*advance), (std::vector<std::string>{"paid", "cancelled"}));
    const std::string before = stored(advance->id);
    const std::size_t documents = invoice_model().count();
    for (const auto& c : refused) {
      const std::string page = move(*advance, c.requested);
      EXPECT_THAT(page, HasSubstr(c.message)) << c.requested;
      EXPECT_THAT(page, Not(HasSubstr("Statuss atjaunināts."))) << c.requested;
      EXPECT_EQ(stored(advance->id), before) << c.requested;
    }
    EXPECT_EQ(invoice_model().count(), documents);
  }
  // Sent alone is only "ready": that one is still editable.
  ASSERT_EQ(edit(ready, "150", buyer_.id).status, 302);
  EXPECT_EQ(invoice_model().get(ready.id)->total.to_string(), "181.50");
}

// Once its PDF is made, the edit page of an advance invoice saves no money
// field and no other client without the user's word that the file has not
// reached the buyer; a PDF lying on disk that its row does not name asks
// nothing.
TEST_F(StatusPagesTest, AnAdvanceInvoiceWithItsPdfMadeAsksBeforeItsFiguresChange) {
  clients::Client other = buyer_;
  other.id = 0;
  other.name = "SIA Bumbieris";
  other.registration_number = "40003888888";
  clients::save_client(other);
  const Invoice made = create("/avansa-rekini/add/", "112");
  Invoice stopped = create("/avansa-rekini/add/", "112");
  ASSERT_EQ(make_pdf(made).status, 200);
  ASSERT_EQ(make_pdf(stopped).status, 200);
  stopped = *invoice_model().get(stopped.id);
  stopped.pdf_file.clear();
  invoice_model().update(stopped, {"pdf_file"});

  EXPECT_THAT(client_->get(detail(made) + "edit/").body,
              AllOf(HasSubstr(CONFIRM_FILES_NOT_WITH_BUYER_LABEL),
                    Not(HasSubstr("Avansa rēķins ir izrakstīts"))));
  const std::string before = stored(made.id);
  for (const auto& [price, client] : {std::pair{"1120", buyer_.id}, std::pair{"112", other.id}}) {
    const framework::Response refused = edit(made, price, client);
    EXPECT_EQ(refused.status, 200) << price;
    EXPECT_THAT(refused.body, HasSubstr(FILES_MADE_CHANGE_UNCONFIRMED)) << price;
    EXPECT_EQ(stored(made.id), before) << price;
  }
  EXPECT_THAT(client_->get(detail(stopped) + "edit/").body,
              Not(HasSubstr(CONFIRM_FILES_NOT_WITH_BUYER_LABEL)));
  ASSERT_EQ(edit(stopped, "1120", other.id).status, 302);
  EXPECT_EQ(invoice_model().get(stopped.id)->client, other.id);
  EXPECT_EQ(invoice_model().get(stopped.id)->total.to_string(), "1355.20");
}

// A paid invoice is not cancelled (the way is a credit invoice), nor one
// whose credit reached the buyer (sent); the reports stay as they were. A
// credit never handed out, its PDF made or not, is still cancelled with its
// invoice.
TEST_F(StatusPagesTest, CancellingIsRefusedOnceMoneyOrACreditWentOut) {
  Invoice paid = create("/invoices/add/");
  ASSERT_THAT(move(paid, "paid"), HasSubstr("Statuss atjaunināts."));

  const auto credit_of = [&](Invoice& original) {
    const auto line = lines_of(original.id).at(0);
    const framework::Response saved =
        client_->post("/kreditrekini/add/" + std::to_string(original.id) + "/",
                      QueryDict{{"credit_reason", "return"},
                                {"issue_date", "2025-03-15"},
                                {"lines-TOTAL_FORMS", "1"},
                                {"lines-INITIAL_FORMS", "0"},
                                {"lines-0-original_line", std::to_string(line.id)},
                                {"lines-0-credit_correction_type", "price"},
                                {"lines-0-credit_discount_percent", "10"}});
    EXPECT_EQ(saved.status, 302) << saved.body;
    return invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  };
  Invoice with_sent = create("/invoices/add/");
  ASSERT_THAT(move(with_sent, "sent"), HasSubstr("Statuss atjaunināts."));
  const Invoice sent_credit = credit_of(with_sent);
  ASSERT_THAT(move(sent_credit, "sent"), HasSubstr("Statuss atjaunināts."));
  Invoice with_pdf = create("/invoices/add/");
  ASSERT_THAT(move(with_pdf, "sent"), HasSubstr("Statuss atjaunināts."));
  const Invoice pdf_credit = credit_of(with_pdf);
  ASSERT_EQ(make_pdf(pdf_credit).status, 200);
  ASSERT_EQ(invoice_model().get(pdf_credit.id)->status, "prepared");

  const struct {
    const Invoice* invoice;
    std::string message;
  } cases[] = {
      {&paid,
       "Apmaksātu rēķinu nevar atcelt: tā apmaksa ir saņemta un paliek atskaitēs. Lai to "
       "koriģētu, izveido kredītrēķinu."},
      {&with_sent, "Rēķinu nevar atcelt: tā kredītrēķins " + sent_credit.invoice_number +
                       " ir izsniegts pircējam. Rēķinu var koriģēt tikai ar kredītrēķinu."},
  };
  const Figures before = march();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.invoice->invoice_number);
    const std::string status = invoice_model().get(c.invoice->id)->status;
    const std::vector<std::string> moves = offered(*c.invoice);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), "cancelled"), 0);
    const std::string state = stored(c.invoice->id);
    const std::string page = move(*c.invoice, "cancelled");
    EXPECT_THAT(page, HasSubstr(c.message));
    EXPECT_THAT(page, Not(HasSubstr("Statuss atjaunināts.")));
    EXPECT_EQ(stored(c.invoice->id), state);
    EXPECT_EQ(march(), before);
  }
  EXPECT_EQ(invoice_model().get(sent_credit.id)->status, "sent");

  // A prepared credit goes with its invoice, with nothing made or its PDF.
  Invoice with_prepared = create("/invoices/add/");
  ASSERT_THAT(move(with_prepared, "sent"), HasSubstr("Statuss atjaunināts."));
  const Invoice prepared_credit = credit_of(with_prepared);
  for (const auto& [original, credit] :
       {std::pair{&with_prepared, &prepared_credit}, std::pair{&with_pdf, &pdf_credit}}) {
    EXPECT_THAT(move(*original, "cancelled"), HasSubstr("Kopā ar rēķinu atcelts tā kredītrēķins " +
                                                        credit->invoice_number + "."));
    EXPECT_EQ(invoice_model().get(credit->id)->status, "cancelled");
  }
}

// Sent checks the lines against the client's treatment as a save does: a
// prepared invoice at 21 % whose client became an export client comes back
// asking the confirmation, and goes with it.
TEST_F(StatusPagesTest, SentAsksTheClientTreatmentConfirmationASaveAsks) {
  const Invoice invoice = create("/invoices/add/");
  ASSERT_EQ(invoice.status, "prepared");
  EXPECT_THAT(client_->get(detail(invoice)).body, Not(HasSubstr("confirm_client_vat_rate")));
  buyer_.country_code = "NO";
  buyer_.transaction_vat_type = "export_outside_eu";
  clients::save_client(buyer_);

  const std::string asked = move(invoice, "sent");
  EXPECT_THAT(asked, HasSubstr("Rinda 1: PVN likme 21% neatbilst klienta PVN režīmam"));
  EXPECT_THAT(asked, HasSubstr("name=\"confirm_client_vat_rate\""));
  EXPECT_THAT(asked,
              HasSubstr("Apstiprinu PVN likmi vai pamatojumu, kas neatbilst klienta PVN režīmam"));
  EXPECT_THAT(asked, Not(HasSubstr("Statuss atjaunināts.")));
  EXPECT_EQ(invoice_model().get(invoice.id)->status, "prepared");

  const std::string confirmed = move(invoice, "sent", {{"confirm_client_vat_rate", "on"}});
  EXPECT_THAT(confirmed, HasSubstr("Statuss atjaunināts."));
  EXPECT_EQ(invoice_model().get(invoice.id)->status, "sent");
  // Issued, its lines cannot change: nothing is asked any more.
  EXPECT_THAT(confirmed, Not(HasSubstr("name=\"confirm_client_vat_rate\"")));
}

}  // namespace
}  // namespace tarvelo::invoices
