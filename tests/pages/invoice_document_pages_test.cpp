// The PDF and XML endpoints: background and browser answers, the refusals
// before any document is produced, the stored-file downloads and the JSON
// answers' key order.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "clients/client.h"
#include "invoices/document_pages.h"
#include "invoices/invoice.h"
#include "master_data_page_test.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;

class DocumentPagesTest : public MasterDataPageTest {
 protected:
  void SetUp() override {
    MasterDataPageTest::SetUp();
    log_in();
    auto company = make_company();
    clients::Client client;
    client.company_profile = company.id;
    client.name = "SIA Ābols";
    client.registration_number = "40003999999";
    clients::save_client(client);
    company_ = company.id;
    client_id_ = client.id;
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
  framework::Response ajax(const std::string& path) {
    client_->set_header("X-Requested-With", "XMLHttpRequest");
    framework::Response response = client_->get(path);
    client_->remove_header("X-Requested-With");
    return response;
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

}  // namespace
}  // namespace tarvelo::invoices
