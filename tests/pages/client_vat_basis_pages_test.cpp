// A line's VAT basis against its buyer through the invoice pages: an export
// client's goods are exported and its services take the services basis, on
// the form's data, the stored lines, the PDF and an e-invoice every level
// and the whole Peppol rule file accept; a basis that does not fit the buyer is stored only when
// the user confirms it, and one the e-invoice cannot carry not at all.
#include <gmock/gmock.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "clients/client.h"
#include "clients/client_vat.h"
#include "invoice_system/xml_export_wiring.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "master_data_page_test.h"
#include "pdf/pdf_tools.h"
#include "products/product_service.h"
#include "shared_data.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;
using framework::QueryDict;

const std::filesystem::path kRules = TARVELO_SHARED_DIR "/validation";

constexpr const char* kExportReason =
    "Preču eksports, Direktīvas 2006/112/EK 146. panta 1. punkta a) apakšpunkts - 0% PVN";
constexpr const char* kServicesReason =
    "Pakalpojumu sniegšana ārpus ES, Direktīvas 2006/112/EK 44. pants - PVN nepiemēro";

// Runs of white space as one blank, so a text the PDF wraps still matches.
std::string squeezed(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// A message as the page's HTML carries it.
std::string in_html(std::string text) {
  for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at))
    text.replace(at, 1, "&apos;");
  return text;
}

class ClientVatBasisPagesTest : public MasterDataPageTest {
 protected:
  // Every rule file of the e-invoice, the EN 16931 stylesheet too.
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    return {
        {"UBL_INVOICE_XSD_PATH", (kRules / "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd").string()},
        {"UBL_CREDIT_NOTE_XSD_PATH",
         (kRules / "xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd").string()},
        {"EN16931_SCHEMATRON_XSLT_PATH",
         (kRules / "schematron/en16931/xslt/EN16931-UBL-validation.xslt").string()},
        {"PEPPOL_BIS_RULESET_PATH",
         (kRules / "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch").string()}};
  }

  void SetUp() override {
    MasterDataPageTest::SetUp();
    invoice_system::install_invoice_xml_rules();
    log_in();
    company_ = make_company();
    company_.vat_number = "LV40003000001";
    company_.address_line1 = "Brīvības iela 1";
    company_.city = "Rīga";
    company_.postal_code = "LV-1010";
    company_.iban = "LV80BANK0000435195001";
    company_.bank_name = "Banka";
    companies::save_company_profile(company_);
    desk_ = make_item("Rakstāmgalds", products::ITEM_TYPE_GOODS, "gab.", "H87", 25000);
    hour_ = make_item("Konsultācija", products::ITEM_TYPE_SERVICE, "h", "HUR", 8000);
  }

  products::ProductService make_item(const std::string& name, std::string_view type,
                                     const std::string& unit, const std::string& code,
                                     std::int64_t cents) {
    products::ProductService item;
    item.company_profile = company_.id;
    item.name = name;
    item.item_type = std::string(type);
    item.unit = unit;
    item.unit_code = code;
    item.default_unit_price = support::Decimal::from_minor(cents, 2);
    products::product_service_model().insert(item);
    return item;
  }

  // A client with a full address and the VAT defaults its page would derive.
  clients::Client make_buyer(const std::string& name, const std::string& country,
                             const std::string& vat) {
    clients::Client client;
    client.company_profile = company_.id;
    client.name = name;
    client.registration_number = "REG-" + name;
    client.country_code = country;
    client.vat_number = vat;
    client.address_line1 = "High Street 1";
    client.city = "Town";
    client.postal_code = "1000";
    clients::save_client(client);
    clients::apply_client_vat_logic(client);
    return client;
  }

  // Lines as posted: (catalogue item id or "", description, VAT option,
  // reference); a line with a description is one piece at 100.
  using Line = std::array<std::string, 4>;
  QueryDict invoice_post(const clients::Client& buyer, const std::vector<Line>& lines) {
    QueryDict data{{"client", std::to_string(buyer.id)},
                   {"issue_date", "2025-03-15"},
                   {"due_date", "2025-03-29"},
                   {"currency", "EUR"},
                   {"lines-TOTAL_FORMS", std::to_string(lines.size())},
                   {"lines-INITIAL_FORMS", "0"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string p = "lines-" + std::to_string(i) + "-";
      const auto& [item, description, option, reference] = lines[i];
      data.set(p + "quantity", "1");
      if (!item.empty()) data.set(p + "product_service", item);
      if (!description.empty()) {
        data.set(p + "description", description);
        data.set(p + "unit", "gab.");
        data.set(p + "unit_price", "100");
      }
      data.set(p + "vat_option", option);
      if (!reference.empty()) data.set(p + "vat_reference", reference);
    }
    return data;
  }

  Invoice latest() {
    return invoice_model().list(framework::Query().order_by({"-id"}).limit(1)).front();
  }
  // The failed assertions of the whole Peppol rule file (not only the
  // program's pre-check) on `xml`, one a line; empty when it passes.
  std::string peppol_failures(const std::string& xml) {
    const std::string saxon = "/usr/share/java/Saxon-HE.jar";
    const std::filesystem::path rules =
        kRules / "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch";
    const std::filesystem::path compiled = root_ / "peppol.xsl", document = root_ / "export.xml";
    std::ofstream(document, std::ios::binary) << xml;
    pdf::testing::run_tool({"java", "-cp", saxon, "net.sf.saxon.Transform", "-s:" + rules.string(),
                            "-xsl:" TARVELO_TEST_SOURCE_DIR
                            "/tests/pages/data/schematron_to_xslt.xsl",
                            "-o:" + compiled.string()});
    const std::string report =
        pdf::testing::run_tool({"java", "-cp", saxon, "net.sf.saxon.Transform",
                                "-s:" + document.string(), "-xsl:" + compiled.string()});
    std::string failures;
    const std::regex failed("<failed [^>]*>[^<]*</failed>");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), failed);
         it != std::sregex_iterator(); ++it)
      failures += it->str() + "\n";
    EXPECT_NE(report.find("<report"), std::string::npos) << report;
    return failures;
  }
  // The document's e-invoice passes every level and the whole Peppol rule
  // file; returns the exported XML with its white space squeezed.
  std::string expect_xml_passes(const Invoice& invoice) {
    const std::string base = "/invoices/" + std::to_string(invoice.id);
    framework::Response xml = ajax(base + "/download/xml/");
    EXPECT_EQ(xml.status, 200) << xml.body;
    if (xml.status != 200) return {};
    const auto answer = nlohmann::json::parse(xml.body);
    EXPECT_EQ(answer["xml_status"], "valid") << xml.body;
    EXPECT_THAT(std::string(answer["message"]), HasSubstr("Pārbaudīti visi 5 validācijas līmeņi."));
    std::set<std::string> passed;
    for (const auto& check : answer["checks"]) {
      SCOPED_TRACE(check.dump());
      EXPECT_EQ(check["errors"], nlohmann::json::array());
      // The Peppol level is a pre-check and always says so.
      if (check["status"] == "valid" || check["key"] == "peppol") passed.insert(check["key"]);
    }
    EXPECT_EQ(passed, (std::set<std::string>{"basic", "syntax", "xsd", "en16931", "peppol"}));
    const std::string exported = client_->get(base + "/xml/download/").body;
    EXPECT_EQ(peppol_failures(exported), "");
    return squeezed(exported);
  }
  std::size_t document_count() { return invoice_model().list({}).size(); }
  std::string flashes() { return client_->get("/terms/").body; }
  framework::Response ajax(const std::string& path) {
    client_->set_header("X-Requested-With", "XMLHttpRequest");
    framework::Response response = client_->get(path);
    client_->remove_header("X-Requested-With");
    return response;
  }

  companies::CompanyProfile company_;
  products::ProductService desk_, hour_;
};

TEST_F(ClientVatBasisPagesTest, AnExportClientsGoodsAreExportedAndItsServicesTakeTheServicesBasis) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  const clients::Client buyer = make_buyer("Acme Ltd", "GB", "GB123456789");
  ASSERT_EQ(buyer.transaction_vat_type, "export_outside_eu");

  // The page script's data, as the form asks for the chosen client: a
  // service line (or one of no item) takes the services basis, goods the
  // export.
  const framework::Response answer =
      ajax("/invoices/client-vat-defaults/?client=" + std::to_string(buyer.id));
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto payload = nlohmann::json::parse(answer.body);
  const auto& entry = payload[std::to_string(buyer.id)];
  EXPECT_EQ(entry["vat_option"], "0");
  EXPECT_EQ(entry["vat_reference"], "service_outside_eu");
  EXPECT_EQ(entry["goods_vat_option"], "0");
  EXPECT_EQ(entry["goods_vat_reference"], "export");
  EXPECT_EQ(entry["transaction_vat_type_label"], "Eksports ārpus ES");
  EXPECT_EQ(entry["services_take_client_basis"], true);

  // Items picked on blank lines at their own 21 % (a post without the
  // script), and lines on the client's 0 % without a reference: either way
  // goods are exported and services take the services basis.
  const std::string desk = std::to_string(desk_.id), hour = std::to_string(hour_.id);
  for (const std::vector<Line>& lines :
       {std::vector<Line>{{desk, "", "21", ""}, {hour, "", "21", ""}},
        std::vector<Line>{{desk, "Rakstāmgalds", "0", ""}, {hour, "Konsultācija", "0", ""}}}) {
    const framework::Response saved = client_->post("/invoices/add/", invoice_post(buyer, lines));
    ASSERT_EQ(saved.status, 302) << saved.body;
    const auto stored = lines_of(latest().id);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].vat_reference, "export");
    EXPECT_EQ(stored[1].vat_reference, "service_outside_eu");
    for (const InvoiceLine& line : stored) EXPECT_EQ(line.vat_rate.to_string(2), "0.00");
  }
  const Invoice invoice = latest();
  ASSERT_EQ(invoice.status, "prepared");
  const std::string base = "/invoices/" + std::to_string(invoice.id);

  // The PDF names each line's own basis.
  framework::Response pdf = ajax(base + "/download/pdf/");
  ASSERT_EQ(pdf.status, 200) << pdf.body;
  const std::string folder = (root_ / "Dokumenti").string();
  const std::string file = nlohmann::json::parse(pdf.body)["file_name"];
  const std::string text = squeezed(pdf::testing::page_texts(folder + "/" + file).at(0));
  EXPECT_THAT(text, HasSubstr(kExportReason));
  EXPECT_THAT(text, HasSubstr(kServicesReason));

  // The e-invoice: the export (G) and the services basis (E), each with its
  // reason, under the seller's VAT number, through every level.
  const std::string document = expect_xml_passes(invoice);
  EXPECT_THAT(document, HasSubstr("<cbc:CompanyID schemeID=\"VAT\">LV40003000001</cbc:CompanyID>"));
  for (const auto& [category, reason] :
       {std::pair{"G", kExportReason}, std::pair{"E", kServicesReason}}) {
    EXPECT_THAT(document, HasSubstr("<cac:TaxCategory> <cbc:ID>" + std::string(category) +
                                    "</cbc:ID> <cbc:Percent>0.00</cbc:Percent> "
                                    "<cbc:TaxExemptionReason>" +
                                    reason + "</cbc:TaxExemptionReason>"));
  }
}

// A course exempt at home as education and an ordinary service, both for a
// business outside the EU: at the form's defaults (a post without the
// script, or the lines as the script fills them) both take the services
// basis, so the document carries one exemption reason and is saved.
TEST_F(ClientVatBasisPagesTest, EveryServiceOfABusinessOutsideTheEuTakesTheServicesBasis) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  products::ProductService course =
      make_item("Kursi", products::ITEM_TYPE_SERVICE, "h", "HUR", 5000);
  course.default_vat_rate = support::Decimal::from_minor(0, 2);
  course.default_vat_category = "exempt";
  course.default_vat_reference = "education";
  products::product_service_model().update(course);
  const clients::Client buyer = make_buyer("Acme Ltd", "GB", "GB123456789");
  const std::string item = std::to_string(course.id), hour = std::to_string(hour_.id);
  for (const std::vector<Line>& lines :
       {std::vector<Line>{{item, "", "21", ""}, {hour, "", "21", ""}},
        std::vector<Line>{{item, "Kursi", "0", "service_outside_eu"},
                          {hour, "Konsultācija", "0", "service_outside_eu"}}}) {
    const framework::Response saved = client_->post("/invoices/add/", invoice_post(buyer, lines));
    ASSERT_EQ(saved.status, 302) << saved.body;
    for (const InvoiceLine& line : lines_of(latest().id)) {
      SCOPED_TRACE(line.description);
      EXPECT_EQ(line.vat_reference, "service_outside_eu");
      EXPECT_EQ(line.vat_category, "zero");
      EXPECT_EQ(line.vat_rate.to_string(2), "0.00");
    }
  }
  const std::string document = expect_xml_passes(latest());
  EXPECT_THAT(document, HasSubstr("<cbc:TaxExemptionReason>" + std::string(kServicesReason)));
  EXPECT_THAT(document, Not(HasSubstr("izglītības")));
}

// A Latvian buyer and an intra-EU supply: the form comes back with the
// warning that names the line and keeps what was typed; the confirmed save
// stores it and says it once more.
TEST_F(ClientVatBasisPagesTest, AnIntraEuSupplyToALatvianBuyerIsStoredOnlyWhenConfirmed) {
  const clients::Client buyer = make_buyer("SIA Ābols", "LV", "LV40003999999");
  const std::string warning =
      "Rinda 2: PVN pamatojums 'ES preču piegāde' neatbilst klientam Latvijā. Pārbaudi rindas "
      "PVN pamatojumu.";
  const std::vector<Line> lines{{"", "Grāmata", "21", ""}, {"", "Dators", "0", "eu_supply"}};
  for (const char* create : {"/invoices/add/", "/avansa-rekini/add/"}) {
    SCOPED_TRACE(create);
    const std::size_t before = document_count();
    const framework::Response asked = client_->post(create, invoice_post(buyer, lines));
    EXPECT_EQ(asked.status, 200);
    EXPECT_THAT(asked.body, HasSubstr(in_html(warning)));
    EXPECT_THAT(asked.body, HasSubstr("id=\"client-vat-confirmation\""));
    EXPECT_THAT(asked.body, Not(HasSubstr("alert-warning d-none\" role=\"status\" "
                                          "id=\"client-vat-confirmation\"")));
    EXPECT_THAT(asked.body, HasSubstr("value=\"Dators\""));
    EXPECT_EQ(document_count(), before);

    QueryDict confirmed = invoice_post(buyer, lines);
    confirmed.set("confirm_client_vat_rate", "on");
    ASSERT_EQ(client_->post(create, confirmed).status, 302);
    EXPECT_EQ(document_count(), before + 1);
    EXPECT_EQ(lines_of(latest().id).at(1).vat_reference, "eu_supply");
    EXPECT_THAT(flashes(), HasSubstr(in_html(warning)));
  }
}

// Each basis that does not fit its buyer, and what the save does with it:
// asks for the confirmation, or refuses what the e-invoice cannot carry for
// these parties even when confirmed.
TEST_F(ClientVatBasisPagesTest, BasesThatDoNotFitTheBuyer) {
  struct Case {
    const char* country;
    const char* vat_number;
    Line line;
    const char* message;
    bool confirmable;
  };
  const Case cases[] = {
      {"LV",
       "LV40003999999",
       {"", "Dators", "0", "export"},
       "Rinda 1: PVN pamatojums 'Preču eksports' neatbilst klientam Latvijā.",
       true},
      {"LV",
       "LV40003999999",
       {"", "Konsultācija", "0", "service_outside_eu"},
       "Rinda 1: PVN pamatojums 'Pakalpojumu sniegšana ārpus ES' neatbilst klientam Latvijā.",
       true},
      {"NO",
       "NO999999999MVA",
       {"", "Dators", "0", "eu_supply"},
       "Rinda 1: PVN pamatojums 'ES preču piegāde' neatbilst klientam ārpus ES.",
       true},
      {"DE",
       "",
       {"", "Konsultācija", "reverse_charge", "reverse_charge"},
       "Rinda 1: PVN pamatojums 'Nodokļa apgrieztā maksāšana' neatbilst klientam bez PVN "
       "numura.",
       true},
      {"EE",
       "EE100000001",
       {"", "Konsultācija", "0", "service_outside_eu"},
       "Rinda 1: PVN pamatojums 'Pakalpojumu sniegšana ārpus ES' neatbilst klientam ES.",
       true},
      {"FR",
       "FR12345678901",
       {"", "Dators", "0", "export"},
       "Rinda 1: PVN pamatojums 'Preču eksports' neatbilst klientam ES.",
       true},
      {"GB",
       "GB123456789",
       {"", "Konsultācija", "reverse_charge", "reverse_charge"},
       "Rinda 1: PVN pamatojums 'Nodokļa apgrieztā maksāšana' neatbilst klientam ārpus ES.",
       true},
      // An intra-EU supply needs the buyer's VAT number on the e-invoice.
      {"LV",
       "",
       {"", "Dators", "0", "eu_supply"},
       "Rinda 1: ES preču piegādes rindai (0% PVN) klientam jābūt norādītam PVN numuram.",
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const clients::Client buyer =
        make_buyer("Pircējs " + std::to_string(++n), c.country, c.vat_number);
    const std::size_t before = document_count();
    const framework::Response asked =
        client_->post("/invoices/add/", invoice_post(buyer, {c.line}));
    EXPECT_EQ(asked.status, 200);
    EXPECT_THAT(asked.body, HasSubstr(in_html(c.message)));
    QueryDict confirmed = invoice_post(buyer, {c.line});
    confirmed.set("confirm_client_vat_rate", "on");
    const framework::Response answer = client_->post("/invoices/add/", confirmed);
    EXPECT_EQ(answer.status, c.confirmable ? 302 : 200);
    EXPECT_EQ(document_count(), before + (c.confirmable ? 1 : 0));
  }

  // The bases that fit ask nothing: goods exported for a business abroad,
  // reverse charge for an EU business with its number.
  for (const auto& [country, vat, line] :
       {std::tuple{"NO", "NO999999999MVA", Line{"", "Dators", "0", "export"}},
        std::tuple{"NO", "", Line{"", "Konsultācija", "0", "service_outside_eu"}},
        std::tuple{"DE", "DE123456789",
                   Line{"", "Konsultācija", "reverse_charge", "reverse_charge"}}}) {
    SCOPED_TRACE(line[3]);
    const clients::Client buyer = make_buyer("Pircējs " + std::to_string(++n), country, vat);
    const framework::Response saved = client_->post("/invoices/add/", invoice_post(buyer, {line}));
    EXPECT_EQ(saved.status, 302) << saved.body;
  }
}

}  // namespace
}  // namespace tarvelo::invoices
