// The PDF and XML endpoints: background and browser answers, the refusals
// before any document is produced, the documents built, copied into the
// documents folder and sent, the stored-file downloads and the JSON answers'
// key order.
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <latch>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "clients/client.h"
#include "clients/vat_evidence.h"
#include "clients/vies_stand_in.h"
#include "core/document_storage.h"
#include "core/profile_storage.h"
#include "db/database.h"
#include "invoice_system/startup_cleanup.h"
#include "invoice_system/xml_export_wiring.h"
#include "invoices/invoice.h"
#include "invoices/invoice_db.h"
#include "invoices/invoice_line.h"
#include "invoices/invoice_xml_validation_run.h"
#include "invoices/lifecycle/document_files.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/pages/document_pages.h"
#include "invoices/pages/invoice_form.h"
#include "invoices/pdf/pdf_generation.h"
#include "invoices/pdf_style/pdf_format.h"
#include "invoices/stored_totals.h"
#include "invoices/xml/xml.h"
#include "master_data_page_test.h"
#include "pdf/pdf_tools.h"
#include "shared_data.h"
#include "small_disk.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;

const std::filesystem::path kRules = TARVELO_SHARED_DIR "/validation";

class DocumentPagesTest : public MasterDataPageTest {
 protected:
  // The shipped schemas and Peppol rules; the EN 16931 stylesheet costs
  // seconds a run and has its own tests.
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    return {
        {"UBL_INVOICE_XSD_PATH", (kRules / "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd").string()},
        {"UBL_CREDIT_NOTE_XSD_PATH",
         (kRules / "xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd").string()},
        {"EN16931_SCHEMATRON_XSLT_PATH", "/nonexistent/en16931.xslt"},
        {"PEPPOL_BIS_RULESET_PATH",
         (kRules / "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch").string()}};
  }
  void TearDown() override {
    support::reset_clock();
    MasterDataPageTest::TearDown();
  }
  void set_now(const std::string& utc) {
    support::set_clock_for_tests(
        std::make_shared<support::FixedClock>(*framework::parse_utc_timestamp_text(utc)));
  }
  void SetUp() override {
    MasterDataPageTest::SetUp();
    invoice_system::install_invoice_xml_rules();  // as the server's start-up does
    log_in();
    company_ = make_company().id;
    client_id_ = save_test_client(company_, "SIA Ābols", "40003999999").id;
  }
  Invoice make(std::string_view type, std::string status, const std::string& number) {
    Invoice invoice;
    invoice.company_profile = company_;
    invoice.client = client_id_;
    invoice.invoice_number = number;
    invoice.document_type = std::string(type);
    invoice.issue_date = std::chrono::year(2025) / 3 / 15;
    invoice.status = std::move(status);
    if (type == DOCUMENT_TYPE_CREDIT) {
      invoice.original_invoice = make(DOCUMENT_TYPE_INVOICE, "sent", number + "-O").id;
      invoice.credit_reason = "return";
    }
    invoice_model().insert(invoice);
    return invoice;
  }
  // A prepared final invoice that passes the PDF gate and the e-invoice
  // checks: a seller and a Latvian buyer with full addresses, two lines.
  Invoice complete_invoice() {
    auto company = companies::company_profile_model().get(company_).value();
    company.vat_number = "LV40003000001";
    company.address_line1 = "Brīvības iela 1";
    company.city = "Rīga";
    company.postal_code = "LV-1010";
    company.iban = "LV80 BANK 0000 4351 9500 1";
    company.bank_name = "Banka";
    companies::save_company_profile(company);
    auto client = clients::client_model().get(client_id_).value();
    client.vat_number = "LV40003999999";
    client.address_line1 = "Lāčplēša iela 2";
    client.city = "Rīga";
    client.postal_code = "LV-1011";
    client.country_code = "LV";
    clients::save_client(client);
    Invoice invoice = make(DOCUMENT_TYPE_INVOICE, "prepared", "REK-250315/7");
    invoice.due_date = ymd(2025, 3, 29);
    for (const auto& [text, quantity, price] :
         {std::tuple{"Projektēšana", "2.5", "3.33"}, std::tuple{"Grāmata", "4", "50.00"}}) {
      InvoiceLine line;
      line.invoice = invoice.id;
      line.description = text;
      line.quantity = dec(quantity);
      line.unit = "gab.";
      line.unit_code = "H87";
      line.unit_price = dec(price);
      line.vat_rate = dec("21.00");
      line.line_subtotal = (line.quantity * line.unit_price).quantize(2, support::Rounding::HalfUp);
      line.line_vat =
          (line.line_subtotal * line.vat_rate).divide(dec("100"), 2, support::Rounding::HalfUp);
      line.line_total = line.line_subtotal + line.line_vat;
      invoice_line_model().insert(line);
      invoice.subtotal += line.line_subtotal;
      invoice.vat_total += line.line_vat;
      invoice.total += line.line_total;
    }
    invoice_model().update(invoice);
    return invoice;
  }
  // Posts the edit form of `invoice` (from complete_invoice) with a new unit
  // price on its second line and `notes` (as notes and order reference).
  framework::Response edit_second_price(const Invoice& invoice, const std::string& price,
                                        const std::string& notes = "", bool confirmed = false,
                                        const std::string& due_date = "2025-03-29") {
    const auto lines = lines_of(invoice.id);
    framework::QueryDict edit{{"client", std::to_string(client_id_)},
                              {"issue_date", "2025-03-15"},
                              {"due_date", due_date},
                              {"currency", "EUR"},
                              {"notes", notes},
                              {"einvoice_metadata-order_reference", notes},
                              {"lines-TOTAL_FORMS", std::to_string(lines.size())},
                              {"lines-INITIAL_FORMS", std::to_string(lines.size())}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string p = "lines-" + std::to_string(i) + "-";
      edit.set(p + "id", std::to_string(lines[i].id));
      edit.set(p + "description", lines[i].description);
      edit.set(p + "quantity", lines[i].quantity.to_string());
      edit.set(p + "unit", lines[i].unit);
      edit.set(p + "unit_price", i == 1 ? price : lines[i].unit_price.to_string());
      edit.set(p + "vat_option", "21");
    }
    if (confirmed) edit.set(CONFIRM_FILES_NOT_WITH_BUYER, "on");
    return client_->post("/invoices/" + std::to_string(invoice.id) + "/edit/", edit);
  }
  framework::Response ajax(const std::string& path, bool post = false) {
    client_->set_header("X-Requested-With", "XMLHttpRequest");
    framework::Response response = post ? client_->post(path) : client_->get(path);
    client_->remove_header("X-Requested-With");
    return response;
  }
  std::filesystem::path documents_folder() const { return root_ / "Dokumenti"; }
  // Each file the row of `stored` calls current prints its stored total;
  // answers how many are current.
  static int expect_current_files_print_stored_figures(const Invoice& stored) {
    int current = 0;
    if (!stored.pdf_out_of_date) {
      ++current;
      EXPECT_THAT(
          pdf::testing::page_texts(core::resolve_stored_document_path(stored.pdf_file)).at(0),
          HasSubstr(fmt_money(stored.total)));
    }
    if (!stored.xml_out_of_date) {
      ++current;
      std::ifstream xml(core::resolve_stored_document_path(stored.xml_file));
      const std::string text{std::istreambuf_iterator<char>(xml), {}};
      EXPECT_THAT(text, HasSubstr(">" + stored.total.to_string() + "</cbc:PayableAmount>"));
    }
    return current;
  }
  static std::vector<std::string> keys(const std::string& body) {
    std::vector<std::string> out;
    const auto json = nlohmann::ordered_json::parse(body);
    for (const auto& [key, value] : json.items()) out.push_back(key);
    return out;
  }
  std::int64_t company_ = 0, client_id_ = 0;
};

TEST_F(DocumentPagesTest, DraftPdfIsRefusedBeforeAnythingIsBuilt) {
  Invoice credit = make(DOCUMENT_TYPE_CREDIT, "prepared", "KRE-1-1");
  credit.status = "draft";
  invoice_model().update(credit, {"status"});
  const std::string path = "/invoices/" + std::to_string(credit.id) + "/download/pdf/";
  framework::Response answer = ajax(path);
  EXPECT_EQ(answer.status, 400);
  auto json = nlohmann::ordered_json::parse(answer.body);
  EXPECT_EQ(keys(answer.body),
            (std::vector<std::string>{"success", "document_type", "message", "download_url",
                                      "file_name", "filename", "folder_path", "display_path",
                                      "pdf_file", "storage_path", "errors"}));
  EXPECT_EQ(json["message"], "PDF ģenerēšana neizdevās.");
  EXPECT_EQ(json["errors"][0],
            "PDF nevar lejupielādēt, kamēr kredītrēķins ir melnraksts. Aizpildi obligātos "
            "dokumenta datus.");
  EXPECT_EQ(json["download_url"], "");

  // Another header value is a browser request: a flash and the detail page.
  client_->set_header("X-Requested-With", "fetch");
  framework::Response browser = client_->get(path);
  client_->remove_header("X-Requested-With");
  EXPECT_EQ(browser.status, 302);
  EXPECT_EQ(browser.header("Location"), "/invoices/" + std::to_string(credit.id) + "/");
}

TEST_F(DocumentPagesTest, XmlRefusalsAndDownloadsOfMissingFiles) {
  Invoice advance = make(DOCUMENT_TYPE_PROFORMA, "sent", "PRO-250315/1");
  framework::Response browser =
      client_->get("/invoices/" + std::to_string(advance.id) + "/download/xml/", true);
  EXPECT_THAT(browser.body, HasSubstr("XML e-rēķina eksports avansa rēķinam nav pieejams."));

  Invoice invoice = make(DOCUMENT_TYPE_INVOICE, "prepared", "REK-250315/1");
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  EXPECT_EQ(client_->get(base + "/validate/xml/").status, 405);
  client_->set_header("X-Requested-With", "XMLHttpRequest");
  framework::Response never = client_->post(base + "/validate/xml/");
  client_->remove_header("X-Requested-With");
  EXPECT_EQ(never.status, 400);
  auto json = nlohmann::ordered_json::parse(never.body);
  EXPECT_EQ(json["checks"][0]["status_label"], "Nav ģenerēts");
  EXPECT_EQ(
      keys(never.body),
      (std::vector<std::string>{"success", "document_type", "xml_status", "message", "download_url",
                                "file_name", "filename", "folder_path", "display_path", "xml_file",
                                "storage_path", "generated_at", "errors", "checks"}));

  framework::Response pdf = client_->get(base + "/pdf/download/");
  EXPECT_EQ(pdf.status, 404);
  EXPECT_THAT(pdf.body, HasSubstr("PDF fails nav ģenerēts vai nav atrasts."));
  framework::Response xml = client_->get(base + "/xml/download/");
  EXPECT_EQ(xml.status, 404);
  EXPECT_THAT(xml.body, HasSubstr("XML fails nav ģenerēts."));
  EXPECT_EQ(client_->get("/invoices/999999/download/pdf/").status, 404);
}

// The confirmation of an earlier download, flashed beside its file, is not
// shown on an advance invoice's XML refusal: neither on the detail page the
// export sends the browser to, nor on the stored file's 404 page.
TEST_F(DocumentPagesTest, AnAdvanceInvoicesXmlRefusalShowsOnlyItsOwnMessage) {
  const std::string earlier = "/invoices/" + std::to_string(complete_invoice().id);
  const std::string advance =
      "/invoices/" + std::to_string(make(DOCUMENT_TYPE_PROFORMA, "sent", "PRO-250315/1").id);
  const std::string refusal = "XML e-rēķina eksports avansa rēķinam nav pieejams.";
  for (const char* path : {"/download/xml/", "/xml/download/"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(client_->get(earlier + "/download/pdf/").status, 200);
    const framework::Response page = client_->get(advance + path, true);
    EXPECT_THAT(page.body, HasSubstr(refusal));
    EXPECT_THAT(page.body, Not(HasSubstr("PDF kopija saglabāta nosūtīšanai.")));
  }
}

TEST_F(DocumentPagesTest, XmlAnswerShowsTheGenerationTimeInRigaTime) {
  Invoice invoice = make(DOCUMENT_TYPE_INVOICE, "prepared", "REK-250315/2");
  invoice.xml_generated_at = "2025-07-15 10:30:00";  // summer: UTC+3
  invoice.xml_validation_status = "valid";
  framework::Request request;
  request.dispatcher = dispatcher_.get();
  auto json = nlohmann::ordered_json::parse(
      xml_status_payload(request, invoice, true, "XML fails sagatavots lejupielādei.", {},
                         std::nullopt, false, std::nullopt));
  EXPECT_EQ(json["generated_at"], "15.07.2025 13:30");
  EXPECT_EQ(json["xml_status"], "valid");
  EXPECT_EQ(json["download_url"], "");
}

TEST_F(DocumentPagesTest, PdfIsBuiltCopiedIntoTheDocumentsFolderAndSent) {
  const Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  framework::Response answer = ajax(base + "/download/pdf/");
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto json = nlohmann::ordered_json::parse(answer.body);
  EXPECT_EQ(json["success"], true);
  EXPECT_EQ(json["message"], "PDF kopija saglabāta nosūtīšanai.");
  EXPECT_EQ(json["download_url"], base + "/pdf/download/");
  EXPECT_EQ(json["file_name"], "REK-250315-7_LV.pdf");
  EXPECT_EQ(json["folder_path"], documents_folder().string());
  EXPECT_EQ(json["pdf_file"], "exports/2025-03-15/REK-250315-7_LV.pdf");
  EXPECT_EQ(json["errors"], nlohmann::ordered_json::array());

  const auto copy = documents_folder() / "REK-250315-7_LV.pdf";
  EXPECT_EQ(pdf::testing::pdf_info(copy, "Pages"), "1");
  const std::string text = pdf::testing::page_texts(copy).at(0);
  EXPECT_THAT(text, HasSubstr("REK-250315/7"));
  EXPECT_THAT(text, HasSubstr("SIA Ābols"));
  EXPECT_TRUE(std::filesystem::exists(std::string(json["storage_path"])));

  // A browser request in English gets the copy itself.
  framework::Response file = client_->get(base + "/download/pdf/?lang=en");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.header("Content-Type"), "application/pdf");
  EXPECT_THAT(std::string(file.header("Content-Disposition")),
              HasSubstr("attachment; filename=\"REK-250315-7_EN.pdf\""));
  EXPECT_EQ(file.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(file.body.substr(0, 5), "%PDF-");

  // The stored file is handed out again without a new build.
  framework::Response stored = client_->get(base + "/pdf/download/");
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(stored.body, file.body);
}

// The page script (in the desktop window) asks for the stored files in the
// background: each is copied into the documents folder once and the answer
// names the copy instead of sending the file; a missing one says so in JSON.
TEST_F(DocumentPagesTest, StoredFilesForThePageScriptAreNamedCopiesNotAttachments) {
  const Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  framework::Response missing = ajax(base + "/pdf/download/");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(nlohmann::ordered_json::parse(missing.body)["message"],
            "PDF fails nav ģenerēts vai nav atrasts.");
  ASSERT_EQ(ajax(base + "/download/pdf/").status, 200);
  ASSERT_EQ(ajax(base + "/download/xml/").status, 200);
  std::filesystem::remove_all(documents_folder());
  std::filesystem::create_directories(documents_folder());

  const std::string page = client_->get(base + "/").body;
  EXPECT_THAT(page, HasSubstr("href=\"" + base + "/pdf/download/\" data-document-download"));
  EXPECT_THAT(page, HasSubstr("href=\"" + base + "/xml/download/\" data-document-download"));
  EXPECT_THAT(page, HasSubstr("/static/js/document_downloads.js"));

  struct Case {
    std::string path, name, message;
  };
  for (const Case& c :
       {Case{"/pdf/download/", "REK-250315-7_LV.pdf", "PDF kopija saglabāta nosūtīšanai."},
        Case{"/xml/download/", "REK-250315-7.xml", "XML kopija saglabāta nosūtīšanai."}}) {
    framework::Response answer = ajax(base + c.path);
    ASSERT_EQ(answer.status, 200) << c.path << answer.body;
    EXPECT_EQ(answer.header("Content-Disposition"), "") << c.path;
    auto json = nlohmann::ordered_json::parse(answer.body);
    EXPECT_EQ(json["success"], true) << c.path;
    EXPECT_EQ(json["message"], c.message);
    EXPECT_EQ(json["file_name"], c.name);
    EXPECT_EQ(json["folder_path"], documents_folder().string());
    EXPECT_EQ(json["download_url"], "") << "nothing to fetch a second time";
    EXPECT_TRUE(std::filesystem::is_regular_file(documents_folder() / c.name)) << c.path;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(documents_folder()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(DocumentPagesTest, TheDetailPageOffersThePdfInBothLanguages) {
  const Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  const std::string page = client_->get(base + "/").body;
  EXPECT_THAT(page, HasSubstr("href=\"" + base + "/download/pdf/\""));
  const std::string english = base + "/download/pdf/?lang=en";
  ASSERT_THAT(page, HasSubstr("href=\"" + english + "\""));
  EXPECT_THAT(page, HasSubstr("PDF angliski"));

  // The page's own English link gives the English PDF.
  ASSERT_EQ(client_->get(english).status, 200);
  const std::string text =
      pdf::testing::page_texts(documents_folder() / "REK-250315-7_EN.pdf").at(0);
  EXPECT_THAT(text, AnyOf(HasSubstr("Invoice"), HasSubstr("INVOICE")));
  EXPECT_THAT(text, AllOf(Not(HasSubstr("Rēķins")), Not(HasSubstr("RĒĶINS"))));
  // The company's Latvian address names its country in English there.
  EXPECT_THAT(text, AllOf(HasSubstr("Latvia"), Not(HasSubstr("Latvija"))));
}

TEST_F(DocumentPagesTest, AConvertedAdvanceLinksToItsFinalInvoiceAndOffersNoDeadButtons) {
  Invoice advance = complete_invoice();
  advance.document_type = std::string(DOCUMENT_TYPE_PROFORMA);
  advance.invoice_number = "PRO-250315/7";
  advance.status = "sent";
  invoice_model().update(advance, {"document_type", "invoice_number", "status"});
  const std::string base = "/invoices/" + std::to_string(advance.id);
  ASSERT_EQ(client_->post(base + "/status/", {{"status", "paid"}}).status, 302);
  advance = *invoice_model().get(advance.id);
  ASSERT_EQ(advance.status, "converted");
  ASSERT_NE(advance.converted_invoice, 0);
  const Invoice final_invoice = *invoice_model().get(advance.converted_invoice);

  const std::string page = client_->get(base + "/").body;
  EXPECT_THAT(page, HasSubstr("<a href=\"/invoices/" + std::to_string(final_invoice.id) + "/\">" +
                              final_invoice.invoice_number + "</a>"));
  for (const char* dead : {"XML e-rēķins", "Kreditēt", "/download/xml/", "/kreditrekini/add/"})
    EXPECT_THAT(page, Not(HasSubstr(dead))) << dead;
  // The final invoice names its advance invoice in turn.
  EXPECT_THAT(client_->get("/invoices/" + std::to_string(final_invoice.id) + "/").body,
              HasSubstr("<a href=\"" + base + "/\">PRO-250315/7</a>"));
}

TEST_F(DocumentPagesTest, XmlIsExportedValidatedAndSent) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  set_now("2025-03-15 10:05:00");  // winter: UTC+2
  Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  framework::Response answer = ajax(base + "/download/xml/");
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto json = nlohmann::ordered_json::parse(answer.body);
  // Without the EN 16931 stylesheet the message says which levels ran.
  const std::string levels =
      "Pārbaudīti 4 no 5 validācijas līmeņiem: pamata pārbaude, XML sintakse, UBL 2.1 shēma, "
      "Peppol priekšpārbaude. Nav konfigurēti: Eiropas e-rēķina standarts (EN 16931).";
  EXPECT_EQ(json["message"], "XML fails sagatavots lejupielādei. " + levels);
  EXPECT_EQ(json["xml_status"], "valid");
  EXPECT_THAT(client_->get(base + "/").body,
              HasSubstr("<span class=\"text-body-secondary\" id=\"xml-validation-levels\">" +
                        levels + "</span>"));
  EXPECT_EQ(json["download_url"], "");
  EXPECT_EQ(json["file_name"], "REK-250315-7.xml");
  EXPECT_EQ(json["folder_path"], documents_folder().string());
  EXPECT_EQ(json["generated_at"], "15.03.2025 12:05");
  EXPECT_EQ(json["checks"][0]["key"], "basic");

  const auto copy = documents_folder() / "REK-250315-7.xml";
  pdf::testing::run_tool({"xmllint", "--noout", "--schema",
                          (kRules / "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd").string(),
                          copy.string()});

  framework::Response checked = ajax(base + "/validate/xml/", true);
  EXPECT_EQ(checked.status, 200) << checked.body;
  EXPECT_EQ(nlohmann::ordered_json::parse(checked.body)["message"],
            "XML pārbaude pabeigta. " + levels);

  framework::Response file = client_->get(base + "/download/xml/");
  EXPECT_EQ(file.header("Content-Type"), "application/xml");
  EXPECT_EQ(file.header("X-Content-Type-Options"), "nosniff");
  const std::string first = file.body;
  EXPECT_THAT(first, HasSubstr("<cbc:ID>REK-250315/7</cbc:ID>"));
  // An IBAN stored with blanks before they were refused goes out without them.
  EXPECT_THAT(first, HasSubstr("<cbc:ID>LV80BANK0000435195001</cbc:ID>"));
  // Five downloads show no page: the next page that does shows their message once.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(client_->get(base + "/download/xml/").status, 200);
  const auto shown = [&](const std::string& body) {
    const std::string flashed = "XML fails sagatavots lejupielādei. " + levels;
    int n = 0;
    for (std::size_t at = body.find(flashed); at != std::string::npos;
         at = body.find(flashed, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(shown(client_->get(base + "/").body), 1);
  EXPECT_EQ(shown(client_->get(base + "/").body), 0);

  // A later refused export keeps the earlier file for download.
  invoice = invoice_model().get(invoice.id).value();
  invoice.status = "draft";
  invoice_model().update(invoice, {"status"});
  framework::Response refused = ajax(base + "/download/xml/");
  EXPECT_EQ(refused.status, 400);
  json = nlohmann::ordered_json::parse(refused.body);
  EXPECT_EQ(json["message"], "E-rēķina XML: Nepieciešami labojumi");
  EXPECT_EQ(json["xml_status"], "invalid");
  EXPECT_THAT(json["errors"][0].get<std::string>(), HasSubstr("melnraksts"));
  EXPECT_EQ(client_->get(base + "/xml/download/").body, first);
}

// A cancelled invoice and a credit cancelled with it: no e-invoice is made,
// the one made before is neither handed out nor checked again, and nothing
// is stored; that file stays as it was.
TEST_F(DocumentPagesTest, ACancelledDocumentsXmlIsRefusedAndNothingIsStored) {
  Invoice invoice = complete_invoice();
  const std::string page_url = "/invoices/" + std::to_string(invoice.id) + "/";
  ASSERT_EQ(ajax(page_url + "download/xml/").status, 200);
  // What the page offers a live invoice whose e-invoice is ready.
  const std::vector<std::string> live_only = {
      "Apmaksas termiņš", "E-rēķina XML: Derīgs", "XML fails sagatavots lejupielādei.",
      ">XML e-rēķins<",   ">Saglabātais XML<",    ">Pārbaudīt XML<",
      "xml-status-label"};
  const std::string live = client_->get(page_url).body;
  for (const std::string& text : live_only) EXPECT_THAT(live, HasSubstr(text));
  invoice = invoice_model().get(invoice.id).value();
  const std::filesystem::path made = core::resolve_stored_document_path(invoice.xml_file);
  const std::string file = testing::read_file(made);
  invoice.status = "cancelled";
  invoice_model().update(invoice, {"status"});
  const Invoice credit = make(DOCUMENT_TYPE_CREDIT, "cancelled", "KRE-250315/7-1");

  // Cancelled, its page says so and offers nothing that could only be refused.
  const std::string cancelled = client_->get(page_url).body;
  EXPECT_THAT(cancelled, HasSubstr("id=\"document-cancelled-banner\">Šis rēķins ir atcelts un "
                                   "vairs nav spēkā: apmaksa nav jāveic.<"));
  for (const std::string& text : live_only) EXPECT_THAT(cancelled, Not(HasSubstr(text)));
  EXPECT_THAT(cancelled, HasSubstr(">PDF latviski<"));
  EXPECT_THAT(client_->get("/invoices/" + std::to_string(credit.id) + "/").body,
              HasSubstr("Šis kredītrēķins ir atcelts un vairs nav spēkā"));
  const auto runs = [] { return invoice_xml_validation_run_model().list().size(); };
  const std::size_t runs_before = runs();

  for (const auto& [doc, whose] :
       {std::pair{invoice, "rēķina"}, std::pair{credit, "kredītrēķina"}}) {
    const std::string refusal = std::string("XML e-rēķins nav pieejams: ") + whose +
                                " statuss ir “Atcelts”. Atcelta dokumenta e-rēķinu nesagatavo "
                                "un neizsniedz.";
    SCOPED_TRACE(doc.invoice_number);
    const std::string base = "/invoices/" + std::to_string(doc.id);
    const framework::Response refused = ajax(base + "/download/xml/");
    EXPECT_EQ(refused.status, 400);
    const auto json = nlohmann::ordered_json::parse(refused.body);
    EXPECT_EQ(json["success"], false);
    EXPECT_EQ(json["message"], "XML failu nevar sagatavot.");
    EXPECT_EQ(json["errors"], nlohmann::ordered_json::array({refusal}));
    // The refusal alone: nothing of the earlier file, which is not handed out.
    for (const char* key : {"xml_status", "file_name", "filename", "folder_path", "display_path",
                            "xml_file", "storage_path", "generated_at", "download_url"})
      EXPECT_EQ(json[key], "") << key;
    EXPECT_EQ(json["checks"], nlohmann::ordered_json::array());
    EXPECT_EQ(client_->get(base + "/download/xml/").status, 302);
    EXPECT_THAT(client_->get(base + "/").body, HasSubstr(refusal));
    const framework::Response saved = client_->get(base + "/xml/download/");
    EXPECT_EQ(saved.status, 404);
    EXPECT_THAT(saved.body, HasSubstr(refusal));
    const framework::Response checked = ajax(base + "/validate/xml/", true);
    EXPECT_EQ(checked.status, 400);
    EXPECT_EQ(nlohmann::ordered_json::parse(checked.body)["errors"],
              nlohmann::ordered_json::array({refusal}));
    const Invoice after = invoice_model().get(doc.id).value();
    EXPECT_EQ(after.xml_validation_status, doc.xml_validation_status);
    EXPECT_EQ(after.xml_file, doc.xml_file);
  }
  EXPECT_EQ(runs(), runs_before);
  EXPECT_EQ(testing::read_file(made), file);
}

TEST_F(DocumentPagesTest, AnEditAfterTheExportMarksTheStoredFilesOutOfDate) {
  Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  // Before its first file the page says what locks it.
  EXPECT_THAT(client_->get(base + "/").body, HasSubstr(SENT_STATUS_NOTICE));
  ASSERT_EQ(ajax(base + "/download/xml/").status, 200);
  ASSERT_EQ(ajax(base + "/download/pdf/").status, 200);
  EXPECT_THAT(client_->get(base + "/").body, AllOf(HasSubstr("id=\"xml-status-label\">Derīgs<"),
                                                   Not(HasSubstr("document-files-out-of-date")),
                                                   Not(HasSubstr(SENT_STATUS_NOTICE))));
  EXPECT_FALSE(is_issued_document(*invoice_model().get(invoice.id)));

  // A file made is not the buyer's yet, but a new price or due date waits
  // for the user's word that it has not gone out: refused without it, the
  // form back with what was typed; a new note needs none.
  EXPECT_THAT(client_->get(base + "/edit/").body,
              AllOf(HasSubstr(CONFIRM_FILES_NOT_WITH_BUYER_LABEL), HasSubstr("kredītrēķinu")));
  for (const auto& [price, due] : {std::pair{"60.00", "2025-03-29"}, {"50.00", "2025-04-30"}}) {
    SCOPED_TRACE(std::string(price) + " " + due);
    framework::Response refused = edit_second_price(invoice, price, "", false, due);
    EXPECT_EQ(refused.status, 200);
    EXPECT_THAT(refused.body, AllOf(HasSubstr(FILES_MADE_CHANGE_UNCONFIRMED),
                                    HasSubstr(std::string("value=\"") + price + "\""),
                                    HasSubstr(std::string("value=\"") + due + "\"")));
    EXPECT_EQ(lines_of(invoice.id)[1].unit_price.to_string(), "50.00");
    EXPECT_EQ(support::format_iso_date(*invoice_model().get(invoice.id)->due_date), "2025-03-29");
    EXPECT_FALSE(invoice_model().get(invoice.id)->pdf_out_of_date);
  }
  ASSERT_EQ(edit_second_price(invoice, "50.00", "Paldies!").status, 302);
  EXPECT_EQ(invoice_model().get(invoice.id)->notes, "Paldies!");

  // The client renamed meanwhile: the confirmed edit saves, the files are
  // out of date, and the next PDF prints the new price and the new name,
  // replacing its own copy in the documents folder.
  auto renamed = clients::client_model().get(client_id_).value();
  renamed.name = "SIA Bumbieris";
  clients::save_client(renamed);
  framework::Response saved = edit_second_price(invoice, "60.00", "Paldies!", true, "2025-04-30");
  ASSERT_EQ(saved.status, 302) << saved.body;
  invoice = invoice_model().get(invoice.id).value();
  EXPECT_EQ(invoice.status, "prepared");
  EXPECT_EQ(support::format_iso_date(*invoice.due_date), "2025-04-30");
  EXPECT_TRUE(invoice.xml_out_of_date);
  EXPECT_TRUE(invoice.pdf_out_of_date);
  const std::string detail = client_->get(base + "/").body;
  EXPECT_THAT(detail, AllOf(HasSubstr("id=\"xml-status-label\">Novecojis<"),
                            HasSubstr("Dokuments labots pēc saglabātā PDF un XML izveides"),
                            HasSubstr("Izveidot XML no jauna"), HasSubstr("Izveidot PDF no jauna"),
                            Not(HasSubstr("id=\"xml-detail-status\""))));

  // Made again, the XML is current; the PDF is still the old one.
  ASSERT_EQ(ajax(base + "/download/xml/").status, 200);
  EXPECT_FALSE(invoice_model().get(invoice.id)->xml_out_of_date);
  EXPECT_THAT(client_->get(base + "/").body,
              AllOf(HasSubstr("id=\"xml-status-label\">Derīgs<"),
                    HasSubstr("Dokuments labots pēc saglabātā PDF izveides"),
                    Not(HasSubstr("Izveidot XML no jauna"))));
  const framework::Response pdf = ajax(base + "/download/pdf/");
  ASSERT_EQ(pdf.status, 200);
  EXPECT_EQ(nlohmann::ordered_json::parse(pdf.body)["message"],
            "PDF kopija saglabāta nosūtīšanai.");
  EXPECT_THAT(client_->get(base + "/").body, Not(HasSubstr("document-files-out-of-date")));
  const std::string text =
      pdf::testing::page_texts(documents_folder() / "REK-250315-7_LV.pdf").at(0);
  EXPECT_THAT(text, AllOf(HasSubstr("60.00"), HasSubstr("30.04.2025"), HasSubstr("SIA Bumbieris"),
                          Not(HasSubstr("SIA Ābols"))));
  EXPECT_FALSE(std::filesystem::exists(documents_folder() / "REK-250315-7_LV-2.pdf"));

  // Sent, it is the buyer's: no figure changes, confirmed or not; notes do.
  ASSERT_EQ(client_->post(base + "/status/", {{"status", "sent"}}).status, 302);
  for (bool confirmed : {false, true}) {
    EXPECT_EQ(edit_second_price(invoice, "70.00", "Paldies!", confirmed, "2025-04-30").status, 200);
    EXPECT_EQ(edit_second_price(invoice, "60.00", "Paldies!", confirmed, "2025-05-30").status, 200);
  }
  EXPECT_EQ(lines_of(invoice.id)[1].unit_price.to_string(), "60.00");
  ASSERT_EQ(edit_second_price(invoice, "60.00", "Paldies vēlreiz!", false, "2025-04-30").status,
            302);
  EXPECT_EQ(invoice_model().get(invoice.id)->notes, "Paldies vēlreiz!");
}

TEST_F(DocumentPagesTest, ThePartiesNoticeGoesOnceEveryFileItSpeaksOfIsMadeAgain) {
  const Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  ASSERT_EQ(ajax(base + "/download/xml/").status, 200);
  ASSERT_EQ(ajax(base + "/download/pdf/").status, 200);
  // As the upgrade leaves a document whose files may name other parties.
  db::connection().execute(
      "UPDATE invoices_invoice SET pdf_out_of_date = 1, xml_out_of_date = 1 WHERE id = ?",
      invoice.id);
  db::connection().execute(
      "INSERT INTO invoices_invoicefilenotice (invoice_id, reason, noted_at) "
      "VALUES (?, 'parties', '2025-03-16 10:00:00')",
      invoice.id);
  const auto notice_rows = [&] {
    return db::connection()
        .query_one("SELECT COUNT(*) FROM invoices_invoicefilenotice WHERE invoice_id = ?",
                   invoice.id)
        ->get_int(0);
  };
  EXPECT_THAT(client_->get(base + "/").body,
              HasSubstr("Saglabātajos PDF un XML pircēja vai pārdevēja dati var atšķirties"));

  // The PDF made again: only the XML is spoken of.
  ASSERT_EQ(ajax(base + "/download/pdf/").status, 200);
  EXPECT_THAT(client_->get(base + "/").body,
              AllOf(HasSubstr("Saglabātajā XML pircēja vai pārdevēja dati var atšķirties"),
                    Not(HasSubstr("Saglabātajos PDF un XML"))));
  EXPECT_EQ(notice_rows(), 1);

  // And the XML: the notice is gone, and its reason with it.
  ASSERT_EQ(ajax(base + "/download/xml/").status, 200);
  EXPECT_THAT(client_->get(base + "/").body,
              AllOf(Not(HasSubstr("pircēja vai pārdevēja dati var atšķirties")),
                    Not(HasSubstr("document-files-out-of-date"))));
  EXPECT_EQ(notice_rows(), 0);
}

TEST_F(DocumentPagesTest, ASentInvoiceKeepsItsBuyerAfterTheClientIsRenamed) {
  const Invoice sent = complete_invoice();
  const std::string sent_base = "/invoices/" + std::to_string(sent.id);
  ASSERT_EQ(ajax(sent_base + "/download/pdf/").status, 200);
  ASSERT_EQ(client_->post(sent_base + "/status/", {{"status", "sent"}}).status, 302);
  ASSERT_EQ(invoice_model().get(sent.id)->status, "sent");
  Invoice prepared = make(DOCUMENT_TYPE_INVOICE, "prepared", "REK-250315/8");
  prepared.due_date = ymd(2025, 3, 29);
  for (const InvoiceLine& line : lines_of(sent.id)) {
    InvoiceLine copy = line;
    copy.invoice = prepared.id;
    invoice_line_model().insert(copy);
  }
  prepared.subtotal = sent.subtotal;
  prepared.vat_total = sent.vat_total;
  prepared.total = sent.total;
  invoice_model().update(prepared);
  const std::string prepared_base = "/invoices/" + std::to_string(prepared.id);

  auto renamed = clients::client_model().get(client_id_).value();
  renamed.name = "SIA Bumbieris";
  clients::save_client(renamed);

  // The prepared invoice, with no file made yet, follows the client.
  EXPECT_FALSE(invoice_model().get(sent.id)->pdf_out_of_date);
  ASSERT_EQ(ajax(prepared_base + "/download/xml/").status, 200);
  EXPECT_THAT(client_->get(prepared_base + "/xml/download/").body,
              AllOf(HasSubstr("SIA Bumbieris"), Not(HasSubstr("SIA Ābols"))));

  // Its page names the client as it is now; the sent one's the buyer it was
  // sent to.
  EXPECT_THAT(client_->get(prepared_base + "/").body,
              AllOf(HasSubstr("SIA Bumbieris"), Not(HasSubstr("SIA Ābols"))));
  EXPECT_THAT(client_->get(sent_base + "/").body,
              AllOf(HasSubstr("SIA Ābols"), Not(HasSubstr("SIA Bumbieris"))));

  // The sent one, made again, still names the buyer it was sent to.
  ASSERT_EQ(ajax(sent_base + "/download/pdf/").status, 200);
  const std::string text =
      pdf::testing::page_texts(documents_folder() / "REK-250315-7_LV.pdf").at(0);
  EXPECT_THAT(text, AllOf(HasSubstr("SIA Ābols"), Not(HasSubstr("SIA Bumbieris"))));
  ASSERT_EQ(ajax(sent_base + "/download/xml/").status, 200);
  EXPECT_THAT(client_->get(sent_base + "/xml/download/").body,
              AllOf(HasSubstr("SIA Ābols"), Not(HasSubstr("SIA Bumbieris"))));
}

TEST_F(DocumentPagesTest, AStaleFileIsMadeAnewBeforeItIsHandedOutOrChecked) {
  Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  ASSERT_EQ(ajax(base + "/download/xml/").status, 200);
  ASSERT_EQ(ajax(base + "/download/pdf/").status, 200);
  ASSERT_EQ(edit_second_price(invoice, "50.00", "Pirmā piezīme").status, 302);
  invoice = invoice_model().get(invoice.id).value();

  // The page offers no stale file as the document's.
  const std::string detail = client_->get(base + "/").body;
  EXPECT_THAT(detail, AllOf(Not(HasSubstr("Saglabātais PDF")), Not(HasSubstr("Saglabātais XML")),
                            HasSubstr("Pārbaudīt XML")));

  // The re-check checks a fresh file, and the stored download is that file.
  framework::Response checked = ajax(base + "/validate/xml/", true);
  EXPECT_EQ(checked.status, 200) << checked.body;
  EXPECT_FALSE(invoice_model().get(invoice.id)->xml_out_of_date);
  EXPECT_THAT(client_->get(base + "/xml/download/").body, HasSubstr("Pirmā piezīme"));

  // After a further edit the stored download itself makes it anew.
  ASSERT_EQ(edit_second_price(invoice, "50.00", "Otrā piezīme").status, 302);
  framework::Response file = client_->get(base + "/xml/download/");
  EXPECT_EQ(file.status, 200);
  EXPECT_THAT(file.body, AllOf(HasSubstr("Otrā piezīme"), Not(HasSubstr("Pirmā piezīme"))));
  EXPECT_FALSE(invoice_model().get(invoice.id)->xml_out_of_date);
  framework::Response pdf = client_->get(base + "/pdf/download/");
  EXPECT_EQ(pdf.status, 200);
  EXPECT_FALSE(invoice_model().get(invoice.id)->pdf_out_of_date);
  EXPECT_THAT(pdf::testing::page_texts(documents_folder() / "REK-250315-7_LV.pdf").at(0),
              HasSubstr("Otrā piezīme"));
}

// A PDF, an XML and an edit of one prepared invoice released together, many
// times: whatever order they meet in, a file the row calls current prints
// the stored figures.
TEST_F(DocumentPagesTest, APdfAnXmlAndAnEditReleasedTogetherLeaveNoStaleCurrentFile) {
  const Invoice invoice = complete_invoice();
  int current_files = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const char* price = round % 2 ? "50.00" : "60.00";
    DocumentDraft edit;
    edit.header = *invoice_model().get(invoice.id);
    edit.lines.kept = lines_of(invoice.id);
    edit.lines.kept[1].unit_price = dec(price);
    edit.lines.kept[1].line_subtotal =
        (dec(price) * dec("4")).quantize(2, support::Rounding::HalfUp);
    edit.files_not_with_buyer_confirmed = true;
    std::latch start(3);
    std::vector<std::thread> threads;
    // A file made from half an edit fails its own checks: none may.
    const auto made = [&](auto make) {
      return [&, make] {
        start.arrive_and_wait();
        Invoice own = invoice;
        try {
          make(own);
        } catch (const std::exception& error) {
          ADD_FAILURE() << error.what();
        }
      };
    };
    threads.emplace_back(made([](Invoice& own) { build_invoice_pdf(own); }));
    threads.emplace_back(made([](Invoice& own) { build_invoice_xml(own); }));
    threads.emplace_back([&] {
      start.arrive_and_wait();
      EXPECT_TRUE(edit_document(invoice.id, edit).saved);
    });
    for (std::thread& thread : threads) thread.join();

    const Invoice stored = *invoice_model().get(invoice.id);
    const std::string stored_price = lines_of(invoice.id)[1].unit_price.to_string();
    ASSERT_EQ(stored_price, price);
    current_files += expect_current_files_print_stored_figures(stored);
  }
  EXPECT_GT(current_files, 0);  // the rounds did meet in more than one order
}

// The same through the pages, each request a browser of its own: the PDF
// and XML downloads (built, then copied into the documents folder) and an
// edit released together. Each answer names a copy that is there, whole;
// the document keeps one copy of each name, nothing is left half-placed,
// and a file the row calls current prints the stored figures.
TEST_F(DocumentPagesTest, DownloadsAndAnEditThroughThePagesReleasedTogetherLeaveOneCurrentCopy) {
  const framework::User user = make_user("berta", true);  // the other browsers' user
  const Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  const auto in_folder = [](const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    return names;
  };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const std::string price = round % 2 ? "50.00" : "60.00";
    std::latch start(3);
    framework::Response answers[2];
    int edited = 0;
    std::vector<std::thread> threads;
    const char* paths[] = {"/download/pdf/", "/download/xml/"};
    for (int k = 0; k < 2; ++k)
      threads.emplace_back([&, k] {
        framework::TestClient browser(*dispatcher_);
        browser.force_login(user);
        browser.set_header("X-Requested-With", "XMLHttpRequest");
        start.arrive_and_wait();
        answers[k] = browser.get(base + paths[k]);
        db::close_thread_connection();
      });
    threads.emplace_back([&] {
      start.arrive_and_wait();
      edited = edit_second_price(invoice, price, "", true).status;
      db::close_thread_connection();
    });
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(edited, 302);
    for (const framework::Response& answer : answers) {
      ASSERT_EQ(answer.status, 200) << answer.body;
      const auto json = nlohmann::ordered_json::parse(answer.body);
      const std::filesystem::path copy = json.at("storage_path").get<std::string>();
      EXPECT_EQ(copy.parent_path(), documents_folder());
      std::ifstream in(copy, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      EXPECT_TRUE(bytes.starts_with("%PDF") ? bytes.find("%%EOF") != std::string::npos
                                            : bytes.find("</Invoice>") != std::string::npos)
          << copy;
    }
    EXPECT_EQ(in_folder(documents_folder()),
              (std::set<std::string>{"REK-250315-7_LV.pdf", "REK-250315-7.xml"}));
    for (const std::string& name : in_folder(core::get_current_profile_root() / "exports"))
      EXPECT_FALSE(name.starts_with(".")) << name;  // no marker or temporary left
    expect_current_files_print_stored_figures(*invoice_model().get(invoice.id));
  }
}

// A file of the new invoice's name in the documents folder beforehand (a
// restored backup's, another data home's, the user's) is not the invoice's:
// it neither locks it nor is replaced, and every answer names the copy that
// was made under a name of its own, as file and as full path, where the
// page's "Fails:" line and its open buttons look.
TEST_F(DocumentPagesTest, AForeignFileInTheDocumentsFolderIsKeptAndTheAnswerNamesTheCopy) {
  const std::filesystem::path foreign_pdf = documents_folder() / "REK-250315-7_LV.pdf";
  const std::filesystem::path foreign_xml = documents_folder() / "REK-250315-7.xml";
  std::ofstream(foreign_pdf, std::ios::binary) << "%PDF-1.4 another home's invoice";
  std::ofstream(foreign_xml, std::ios::binary) << "<Invoice>another home's</Invoice>";
  Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  ASSERT_EQ(edit_second_price(invoice, "60.00").status, 302);
  EXPECT_EQ(lines_of(invoice.id)[1].unit_price.to_string(), "60.00");

  struct Case {
    std::string path, foreign, copy;
  };
  for (int made = 0; made < 2; ++made) {
    for (const Case& c : {Case{"/download/pdf/", "REK-250315-7_LV.pdf", "REK-250315-7_LV-2.pdf"},
                          Case{"/pdf/download/", "REK-250315-7_LV.pdf", "REK-250315-7_LV-2.pdf"},
                          Case{"/download/xml/", "REK-250315-7.xml", "REK-250315-7-2.xml"},
                          Case{"/xml/download/", "REK-250315-7.xml", "REK-250315-7-2.xml"}}) {
      SCOPED_TRACE(c.path);
      const framework::Response answer = ajax(base + c.path);
      ASSERT_EQ(answer.status, 200) << answer.body;
      const auto json = nlohmann::ordered_json::parse(answer.body);
      EXPECT_THAT(std::string(json["message"]), AllOf(HasSubstr(c.foreign), HasSubstr(c.copy)));
      const std::filesystem::path copy = documents_folder() / c.copy;
      EXPECT_EQ(json["file_name"], c.copy);
      EXPECT_EQ(json["filename"], c.copy);
      EXPECT_EQ(json["folder_path"], documents_folder().string());
      EXPECT_EQ(json["storage_path"], copy.string());
      EXPECT_TRUE(std::filesystem::is_regular_file(copy));
    }
  }
  EXPECT_EQ(testing::read_file(foreign_pdf), "%PDF-1.4 another home's invoice");
  EXPECT_EQ(testing::read_file(foreign_xml), "<Invoice>another home's</Invoice>");
  EXPECT_FALSE(std::filesystem::exists(documents_folder() / "REK-250315-7_LV-3.pdf"));
  EXPECT_FALSE(std::filesystem::exists(documents_folder() / "REK-250315-7-3.xml"));
  EXPECT_THAT(pdf::testing::page_texts(documents_folder() / "REK-250315-7_LV-2.pdf").at(0),
              HasSubstr("REK-250315/7"));
  EXPECT_THAT(testing::read_file(documents_folder() / "REK-250315-7-2.xml"),
              HasSubstr("<cbc:ID>REK-250315/7</cbc:ID>"));
  // A browser download is the copy, by its own name.
  EXPECT_THAT(std::string(client_->get(base + "/download/pdf/").header("Content-Disposition")),
              HasSubstr("filename=\"REK-250315-7_LV-2.pdf\""));
}

// Whatever the user keeps in the documents folder, and whatever lies in the
// exports folder beside files named like the program's markers, stays as it
// is through PDFs and the next start: the program removes only what it
// wrote.
TEST_F(DocumentPagesTest, NoPdfAndNoStartRemovesOrChangesAUsersFiles) {
  const Invoice invoice = complete_invoice();
  const std::filesystem::path exports = core::get_profile_exports_dir() / "2025-03-15";
  std::filesystem::create_directories(exports);
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended);
  const std::vector<std::pair<std::filesystem::path, std::string>> users = {
      {documents_folder() / "REK-250315-7_LV.pdf", "%PDF mans rēķins"},
      {documents_folder() / "Ligums.pdf", "%PDF līgums"},
      {documents_folder() / (".Ligums.pdf." + dead + ".placing"), ""},
      {exports / "Atskaite.xml", "<atskaite/>"},
      {exports / (".Atskaite.xml." + dead + ".placing"), ""},
  };
  for (const auto& [path, bytes] : users) std::ofstream(path, std::ios::binary) << bytes;

  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(ajax("/invoices/" + std::to_string(invoice.id) + "/download/pdf/").status, 200);
    invoice_system::clean_up_interrupted_operations();
  }
  for (const auto& [path, bytes] : users) {
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(testing::read_file(path), bytes) << path;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(documents_folder() / "REK-250315-7_LV-2.pdf"));
}

// A link (or a folder) planted in the exports folder under a document's
// file name is the user's to mend: the PDF and the XML say where it is,
// write nothing, and leave the link and what it leads to as they were.
TEST_F(DocumentPagesTest, ALinkUnderTheDocumentsNameInTheExportsFolderIsNamedAndLeftAlone) {
  const Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  const std::filesystem::path exports = core::get_profile_exports_dir() / "2025-03-15";
  std::filesystem::create_directories(exports);
  std::filesystem::create_directories(root_ / "cits");
  const std::filesystem::path target = root_ / "cits/svarigs.pdf";
  std::ofstream(target, std::ios::binary) << "svarīgs";
  std::filesystem::create_symlink(target, exports / "REK-250315-7_LV.pdf");
  std::filesystem::create_directory(exports / "REK-250315-7.xml");

  for (const auto& [path, name] : {std::pair{"/download/pdf/", "REK-250315-7_LV.pdf"},
                                   std::pair{"/download/xml/", "REK-250315-7.xml"}}) {
    SCOPED_TRACE(path);
    const framework::Response answer = ajax(base + path);
    EXPECT_EQ(answer.status, 400) << answer.body;
    const auto json = nlohmann::ordered_json::parse(answer.body);
    EXPECT_EQ(json["success"], false);
    EXPECT_THAT(json["errors"].dump(), HasSubstr((exports / name).string()));
    EXPECT_EQ(json["storage_path"], "");
    const framework::Response browser = client_->get(base + path);
    EXPECT_EQ(browser.status, 302);
    EXPECT_THAT(client_->get(base + "/").body, HasSubstr((exports / name).string()));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(exports / "REK-250315-7_LV.pdf"));
  EXPECT_EQ(std::filesystem::read_symlink(exports / "REK-250315-7_LV.pdf"), target);
  EXPECT_EQ(testing::read_file(target), "svarīgs");
  EXPECT_TRUE(std::filesystem::is_empty(exports / "REK-250315-7.xml"));
  const Invoice stored = *invoice_model().get(invoice.id);
  EXPECT_EQ(stored.pdf_file, "");
  EXPECT_EQ(stored.xml_file, "");
}

// A full disk says so, in the disk message the forms give and their status,
// and leaves nothing behind: no marker, no half-made file, no copy, no row.
TEST_F(DocumentPagesTest, AFullDiskIsSaidPlainlyAndLeavesNoMarker) {
  const Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  const std::string kDiskFull = "Diskā nepietiek vietas. Atbrīvo vietu un mēģini vēlreiz.";
  const auto disk_full_answer = [&](const std::string& path) {
    SCOPED_TRACE(path);
    const framework::Response answer = ajax(base + path);
    EXPECT_EQ(answer.status, 507) << answer.body;
    const auto json = nlohmann::ordered_json::parse(answer.body);
    EXPECT_EQ(json["success"], false);
    EXPECT_EQ(json["message"], kDiskFull);
    EXPECT_THAT(answer.body, Not(HasSubstr("sistēmas kļūd")));
    const framework::Response browser = client_->get(base + path);
    EXPECT_EQ(browser.status, 302);
    EXPECT_THAT(client_->get(base + "/").body, HasSubstr(kDiskFull));
  };
  {
    SmallDisk exports(core::get_profile_exports_dir() / "2025-03-15");
    if (!exports.mounted()) GTEST_SKIP() << "no file system can be mounted here";
    exports.fill(4096);  // room for the marker, not for the PDF
    disk_full_answer("/download/pdf/");
    EXPECT_THAT(exports.left(), ::testing::IsEmpty());
    exports.fill();
    disk_full_answer("/download/xml/");
    EXPECT_THAT(exports.left(), ::testing::IsEmpty());
  }
  const Invoice stored = *invoice_model().get(invoice.id);
  EXPECT_EQ(stored.pdf_file, "");
  EXPECT_EQ(stored.xml_file, "");
  EXPECT_TRUE(invoice_xml_validation_run_model().list().empty()) << "no run of a full disk";

  // The documents folder full: the copy of a new PDF and of the stored one
  // says so, and none is left half-made.
  SmallDisk documents(documents_folder());
  ASSERT_TRUE(documents.mounted());
  documents.fill();
  disk_full_answer("/download/pdf/");
  disk_full_answer("/pdf/download/");
  EXPECT_THAT(documents.left(), ::testing::IsEmpty());
}

// A PDF write killed between its file and its commit: the next start removes
// the file no row names, and the invoice is as it was.
TEST_F(DocumentPagesTest, APdfWriteKilledBeforeItsCommitLeavesNothingAfterTheNextStart) {
  const Invoice invoice = complete_invoice();
  const std::filesystem::path exports = core::get_profile_exports_dir() / "2025-03-15";
  db::close_all_connections();  // the child opens its own
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    set_document_file_placed_hook_for_tests([] { ::raise(SIGKILL); });
    Invoice own = invoice;
    try {
      build_invoice_pdf(own);
    } catch (...) {
    }
    ::_exit(3);  // the hook did not run
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ASSERT_TRUE(std::filesystem::exists(exports / "REK-250315-7_LV.pdf"));

  invoice_system::clean_up_interrupted_operations();

  const Invoice stored = *invoice_model().get(invoice.id);
  EXPECT_EQ(stored.pdf_file, "");
  EXPECT_FALSE(is_issued_document(stored));
  EXPECT_TRUE(std::filesystem::is_empty(exports)) << "no file without its row remains";
  ASSERT_EQ(edit_second_price(stored, "60.00").status, 302);  // edited without any confirmation
}

TEST_F(DocumentPagesTest, ADiscountCreditLineKeepsItsUnitThroughTheXmlExport) {
  set_now("2025-03-16 10:00:00");
  Invoice original = complete_invoice();
  const std::vector<InvoiceLine> lines = lines_of(original.id);
  framework::QueryDict credit{{"credit_reason", "discount"},
                              {"issue_date", "2025-03-16"},
                              {"lines-TOTAL_FORMS", "2"},
                              {"lines-INITIAL_FORMS", "0"},
                              {"lines-0-original_line", std::to_string(lines[0].id)},
                              {"lines-0-credit_correction_type", "price"},
                              {"lines-0-credit_discount_percent", "10"},
                              {"lines-1-original_line", std::to_string(lines[1].id)},
                              {"lines-1-credit_correction_type", "quantity"},
                              {"lines-1-credit_return_quantity", "0"}};
  framework::Response saved =
      client_->post("/kreditrekini/add/" + std::to_string(original.id) + "/", credit);
  ASSERT_EQ(saved.status, 302) << saved.body;
  const Invoice note =
      invoice_model().list(framework::Query().where("document_type", "credit")).front();
  ASSERT_EQ(ajax("/invoices/" + std::to_string(note.id) + "/download/xml/").status, 200);
  const std::vector<InvoiceLine> stored = lines_of(note.id);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].unit, "korekcija");
  EXPECT_EQ(stored[0].unit_code, lines[0].unit_code);
}

TEST_F(DocumentPagesTest, XmlRefusedByThePreGenerationChecksListsEachCheck) {
  Invoice invoice = complete_invoice();
  auto company = companies::company_profile_model().get(company_).value();
  company.iban.clear();
  company.bank_name.clear();
  companies::save_company_profile(company);
  framework::Response refused = ajax("/invoices/" + std::to_string(invoice.id) + "/download/xml/");
  EXPECT_EQ(refused.status, 400);
  auto json = nlohmann::ordered_json::parse(refused.body);
  EXPECT_EQ(json["message"], "E-rēķina XML: Nepieciešami labojumi");
  EXPECT_EQ(json["checks"][0]["key"], "local-1");
  EXPECT_FALSE(json["errors"].empty());
  EXPECT_EQ(json["download_url"], "");
}

// After the client is renamed with a new VAT number and address, what was
// issued to it stays issued to the buyer it named: a credit of an earlier
// invoice names that invoice's buyer (made before the change or after), and
// the sent invoice's downloads go on under the VAT number it kept, whatever
// VIES says of the new one.
class IssuedBuyerPagesTest : public DocumentPagesTest {
 protected:
  static constexpr const char* kNewNumber = "DE999999999";
  void SetUp() override {
    TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
    DocumentPagesTest::SetUp();
  }
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    auto environment = DocumentPagesTest::extra_environment();
    vies_ = std::make_unique<ViesStandIn>(
        std::vector<std::string>{"--answer", std::string(kNewNumber) + "=invalid"});
    environment["VIES_WSDL_URL"] = vies_->wsdl_url();
    return environment;
  }
  // The buyer renamed, moved and given another VAT number.
  void change_buyer(const std::string& vat_number) {
    auto client = clients::client_model().get(client_id_).value();
    client.name = "SIA Bumbieris";
    client.vat_number = vat_number;
    client.address_line1 = "Jaunā iela 9";
    clients::save_client(client);
  }
  Invoice credit_of(const Invoice& original) {
    const std::vector<InvoiceLine> lines = lines_of(original.id);
    framework::QueryDict post{{"credit_reason", "discount"},
                              {"issue_date", "2025-03-15"},
                              {"lines-TOTAL_FORMS", "1"},
                              {"lines-INITIAL_FORMS", "0"},
                              {"lines-0-original_line", std::to_string(lines[0].id)},
                              {"lines-0-credit_correction_type", "price"},
                              {"lines-0-credit_discount_percent", "10"}};
    const framework::Response saved =
        client_->post("/kreditrekini/add/" + std::to_string(original.id) + "/", post);
    EXPECT_EQ(saved.status, 302) << saved.body;
    return invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  }
  // The documents-folder copy of a PDF made through the page.
  std::string pdf_text(const Invoice& document) {
    const framework::Response answer =
        ajax("/invoices/" + std::to_string(document.id) + "/download/pdf/");
    EXPECT_EQ(answer.status, 200) << answer.body;
    const auto json = nlohmann::ordered_json::parse(answer.body);
    return pdf::testing::page_texts(documents_folder() / std::string(json["file_name"])).at(0);
  }
  std::string xml_of(const Invoice& document) {
    const std::string base = "/invoices/" + std::to_string(document.id);
    const framework::Response answer = ajax(base + "/download/xml/");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return client_->get(base + "/xml/download/").body;
  }

  std::unique_ptr<ViesStandIn> vies_;
};

TEST_F(IssuedBuyerPagesTest, ACreditNamesTheBuyerOfTheInvoiceItCorrects) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  const Invoice invoice = complete_invoice();
  const std::string base = "/invoices/" + std::to_string(invoice.id);
  ASSERT_EQ(client_->post(base + "/status/", {{"status", "sent"}}).status, 302);
  ASSERT_EQ(invoice_model().get(invoice.id)->status, "sent");
  const Invoice before = credit_of(invoice);
  change_buyer("LV40003888888");
  const Invoice after = credit_of(invoice);

  for (const Invoice* credit : {&before, &after}) {
    SCOPED_TRACE(credit->invoice_number);
    ASSERT_EQ(invoice_model().get(credit->id)->status, "prepared");
    const std::string page = client_->get("/invoices/" + std::to_string(credit->id) + "/").body;
    EXPECT_THAT(page, AllOf(HasSubstr("SIA Ābols"), Not(HasSubstr("SIA Bumbieris"))));
    const std::string text = pdf_text(*credit);
    EXPECT_THAT(text, AllOf(HasSubstr("SIA Ābols"), HasSubstr("LV40003999999"),
                            HasSubstr("Lāčplēša iela 2"), Not(HasSubstr("SIA Bumbieris")),
                            Not(HasSubstr("LV40003888888")), Not(HasSubstr("Jaunā iela"))));
    const std::string xml = xml_of(*credit);
    EXPECT_THAT(xml, AllOf(HasSubstr("SIA Ābols"), HasSubstr("LV40003999999"),
                           Not(HasSubstr("SIA Bumbieris")), Not(HasSubstr("LV40003888888"))));
  }
  // Sent later, a credit keeps the parties it was made with.
  ASSERT_EQ(
      client_->post("/invoices/" + std::to_string(before.id) + "/status/", {{"status", "sent"}})
          .status,
      302);
  ASSERT_EQ(invoice_model().get(before.id)->status, "sent");
  EXPECT_THAT(pdf_text(before), AllOf(HasSubstr("SIA Ābols"), Not(HasSubstr("SIA Bumbieris"))));
}

TEST_F(IssuedBuyerPagesTest, ASentInvoiceKeepsTheVatNumberItWasIssuedWith) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  // A German business, reverse charged at 0 %: its downloads need VIES evidence.
  Invoice invoice = complete_invoice();
  auto client = clients::client_model().get(client_id_).value();
  client.country_code = "DE";
  client.vat_number = "DE123456789";
  client.city = "Berlin";
  client.postal_code = "10115";
  clients::save_client(client);
  for (InvoiceLine line : lines_of(invoice.id)) {
    line.vat_rate = dec("0.00");
    line.vat_category = "reverse_charge";
    line.vat_reference = "reverse_charge";
    line.line_vat = dec("0.00");
    line.line_total = line.line_subtotal;
    invoice_line_model().update(line);
  }
  store_totals_of_lines(invoice);
  Invoice unchecked = make(DOCUMENT_TYPE_INVOICE, "prepared", "REK-250315/9");
  unchecked.due_date = ymd(2025, 3, 29);
  invoice_model().update(unchecked, {"due_date"});
  for (InvoiceLine line : lines_of(invoice.id)) {
    line.id = 0;
    line.invoice = unchecked.id;
    invoice_line_model().insert(line);
  }
  store_totals_of_lines(unchecked);

  const std::string base = "/invoices/" + std::to_string(invoice.id);
  ASSERT_EQ(ajax(base + "/download/pdf/").status, 200);
  ASSERT_EQ(ajax(base + "/download/xml/").status, 200);
  for (const Invoice* sent : {&invoice, &unchecked}) {
    ASSERT_EQ(
        client_->post("/invoices/" + std::to_string(sent->id) + "/status/", {{"status", "sent"}})
            .status,
        302);
    ASSERT_EQ(invoice_model().get(sent->id)->status, "sent");
  }
  ASSERT_EQ(vies_->checks().size(), 1u);
  change_buyer(kNewNumber);
  const clients::Client changed = clients::client_model().get(client_id_).value();

  const auto new_number_evidence = [] {
    return clients::vat_validation_evidence_model().count(
        framework::Query().where("vat_number", std::string(kNewNumber)));
  };
  // The invoice checked at its first download reuses that evidence.
  EXPECT_THAT(pdf_text(invoice), AllOf(HasSubstr("DE123456789"), Not(HasSubstr(kNewNumber))));
  EXPECT_THAT(xml_of(invoice), AllOf(HasSubstr("DE123456789"), Not(HasSubstr(kNewNumber))));
  EXPECT_EQ(vies_->checks().size(), 1u);
  // The one never checked is checked now for the number it kept; the
  // client's own VIES state, about its new number, stays as it was.
  EXPECT_THAT(pdf_text(unchecked), HasSubstr("DE123456789"));
  EXPECT_THAT(xml_of(unchecked), HasSubstr("DE123456789"));
  ASSERT_EQ(vies_->checks().size(), 2u);
  EXPECT_EQ(vies_->checks()[1]["vatNumber"], "123456789");
  const clients::Client after = clients::client_model().get(client_id_).value();
  EXPECT_EQ(after.vat_validation_status, changed.vat_validation_status);
  EXPECT_EQ(after.vat_validation_checked_at, changed.vat_validation_checked_at);
  EXPECT_EQ(after.transaction_vat_type, changed.transaction_vat_type);
  EXPECT_EQ(new_number_evidence(), 0u);
  for (const Invoice* sent : {&invoice, &unchecked})
    EXPECT_EQ(clients::vat_validation_evidence_model().count(
                  framework::Query().where("invoice", sent->id).where("vat_number", "DE123456789")),
              1u);
}

}  // namespace
}  // namespace tarvelo::invoices
