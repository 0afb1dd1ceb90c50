// The invoice forms' client and catalogue data, which the server keeps
// between requests: every showing (and every client entry the page script
// asks for) carries what a fresh build of the payloads gives, in their
// order, also after writes made through another connection (another thread
// or process) between two showings.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "clients/client.h"
#include "clients/client_search.h"
#include "clients/client_vat_payload.h"
#include "db/connection.h"
#include "db/database.h"
#include "framework/model_query.h"
#include "invoices/invoice.h"
#include "invoices/pages/invoice_editor_data.h"
#include "invoices/pages/invoice_line_form.h"
#include "master_data_page_test.h"
#include "products/product_service.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;
using nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::Not;

class InvoiceFormDataTest : public MasterDataPageTest {
 protected:
  void SetUp() override {
    MasterDataPageTest::SetUp();
    log_in();
    company_ = make_company();
    for (const char* name : {"SIA Ozols", "SIA Bērzs", "Acme Ltd"}) {
      clients::Client c;
      c.company_profile = company_.id;
      c.name = name;
      c.registration_number = "4000300" + std::to_string(clients_.size() + 10);
      if (c.name == "Acme Ltd") {
        c.country_code = "GB";
        c.registration_number = "GB-1";
      }
      clients::save_client(c);
      clients_.push_back(c);
    }
    for (const char* name : {"Konsultācija", "Galds", "Vecs krēsls"}) {
      products::ProductService item;
      item.company_profile = company_.id;
      item.name = name;
      item.item_type = name == std::string("Galds") ? "goods" : "service";
      item.unit = "gab.";
      item.unit_code = "H87";
      item.is_active = name != std::string("Vecs krēsls");
      products::product_service_model().insert(item);
      items_.push_back(item);
    }
  }

  // The JSON of the script block `id` on `page`.
  static ordered_json block(const std::string& page, const std::string& id) {
    const std::string open = "<script type=\"application/json\" id=\"" + id + "\">";
    const std::size_t at = page.find(open);
    EXPECT_NE(at, std::string::npos) << id;
    if (at == std::string::npos) return {};
    const std::size_t from = at + open.size();
    return ordered_json::parse(page.substr(from, page.find("</script>", from) - from));
  }

  // The client payload a fresh build gives for the company's active clients
  // and `also`.
  ordered_json expected_clients(std::int64_t also = 0) {
    std::vector<clients::Client> offered = clients::client_model().list(
        framework::Query().where("company_profile", company_.id).where("is_active", true));
    if (also) offered.push_back(*clients::client_model().get(also));
    return clients::client_vat_defaults_payload(offered);
  }

  // The ids of the catalogue payload, in order.
  static std::vector<std::string> item_ids(const ordered_json& payload) {
    std::vector<std::string> ids;
    for (const auto& [id, entry] : payload.items()) ids.push_back(id);
    return ids;
  }

  // The entries the form's script gets for each entry of `expected`, by id,
  // as the server answers them one by one at `path` + id.
  ordered_json asked(const std::string& path, const ordered_json& expected) {
    ordered_json out = ordered_json::object();
    client_->set_header("X-Requested-With", "XMLHttpRequest");
    for (const auto& [id, entry] : expected.items()) {
      const framework::Response answer = client_->get(path + id);
      EXPECT_EQ(answer.status, 200) << path << id;
      if (answer.status == 200) out[id] = ordered_json::parse(answer.body).at(id);
    }
    client_->remove_header("X-Requested-With");
    return out;
  }
  ordered_json asked_clients() { return asked(kClientPath, expected_clients()); }
  ordered_json asked_items() { return asked(kItemPath, expected_items()); }

  // The catalogue payload a fresh build gives for the active items and
  // `selected`.
  static ordered_json expected_items(const std::set<std::int64_t>& selected = {}) {
    LineFormContext fresh;  // no company: read afresh, nothing kept
    fresh.load();
    return ordered_json::parse(product_service_defaults_payload(fresh, selected));
  }

  static constexpr const char* kClientPath = "/invoices/client-vat-defaults/?client=";
  static constexpr const char* kItemPath = "/invoices/product-service-defaults/?product_service=";

  // Runs `sql` on a connection of its own, as another server thread or
  // process would.
  void elsewhere(const std::string& sql) {
    db::Connection other = db::Connection::open(db::connection().path());
    other.execute_script(sql);
  }

  companies::CompanyProfile company_;
  std::vector<clients::Client> clients_;
  std::vector<products::ProductService> items_;
};

TEST_F(InvoiceFormDataTest, TheKeptDataFollowsWritesFromOtherConnections) {
  std::string page = client_->get("/invoices/add/").body;
  // No client is chosen and no line holds an item yet: the page carries
  // none, the script asks.
  EXPECT_EQ(block(page, "client-vat-defaults"), ordered_json::object());
  EXPECT_EQ(block(page, "product-service-defaults"), ordered_json::object());
  EXPECT_EQ(asked_clients(), expected_clients());
  ordered_json catalogue = asked_items();
  EXPECT_EQ(catalogue, expected_items());
  const std::string konsultacija = std::to_string(items_[0].id),
                    galds = std::to_string(items_[1].id);
  EXPECT_EQ(item_ids(catalogue), (std::vector<std::string>{galds, konsultacija}));
  EXPECT_EQ(catalogue[galds]["label"], "Galds");
  EXPECT_EQ(catalogue[galds]["item_type"], "goods");

  // A client renamed (it moves in the order) and one given its own 10 %,
  // an item repriced and one added, all through another
  // connection: the next showing has them.
  const std::string ozols = std::to_string(clients_[0].id), acme = std::to_string(clients_[2].id);
  elsewhere("UPDATE clients_client SET name = 'AAA Ozols' WHERE id = " + ozols + ";" +
            "UPDATE clients_client SET default_vat_category = 'S', default_vat_rate = 1000, "
            "transaction_vat_type = 'manual' WHERE id = " +
            acme + ";" +
            "UPDATE products_productservice SET default_unit_price = 4550 WHERE id = " + galds +
            ";" +
            "INSERT INTO products_productservice (item_type, code, name, unit, unit_code, "
            "created_at, updated_at, company_profile_id) VALUES ('service', 'A-1', 'Apkope', "
            "'h', 'HUR', '2025-03-01 08:00:00', '2025-03-01 08:00:00', " +
            std::to_string(company_.id) + ");");
  page = client_->get("/invoices/add/").body;
  const ordered_json shown = asked_clients();
  EXPECT_EQ(shown, expected_clients());
  EXPECT_EQ(expected_clients().begin().key(), ozols);
  EXPECT_EQ(shown[acme]["vat_option"], "10");
  EXPECT_THAT(page, HasSubstr(">AAA Ozols</option>"));
  catalogue = asked_items();
  EXPECT_EQ(catalogue, expected_items());
  ASSERT_EQ(catalogue.size(), 3u);
  EXPECT_EQ(catalogue.begin().value()["label"], "Apkope (A-1)");
  EXPECT_EQ(catalogue[galds]["unit_price"], "45.50");
  EXPECT_THAT(page, HasSubstr(">Apkope (A-1)</option>"));

  // VAT evidence decides a client's effective status: a check recorded
  // elsewhere shows at once.
  const std::string berzs = std::to_string(clients_[1].id);
  elsewhere(
      "UPDATE clients_client SET vat_number = 'LV40003000011', vat_validation_status = "
      "'valid', vat_validation_checked_at = '2025-03-10 09:00:00' WHERE id = " +
      berzs + ";");
  EXPECT_EQ(asked_clients()[berzs]["vat_validation_status"], "not_checked");
  elsewhere(
      "INSERT INTO clients_vatvalidationevidence (vat_number, country_code, "
      "validation_status, checked_at, created_at, client_id) VALUES ('LV40003000011', 'LV', "
      "'valid', '2025-03-10 09:00:00', '2025-03-10 09:00:01', " +
      berzs + ");");
  EXPECT_EQ(asked_clients()[berzs]["vat_validation_status"], "valid");
  EXPECT_EQ(asked_clients(), expected_clients());
}

TEST_F(InvoiceFormDataTest, AnEditedDocumentKeepsItsInactiveClientAndItem) {
  // An invoice of Bērzs with the inactive item on a line; then Bērzs leaves
  // the active clients.
  framework::QueryDict post = invoice_post(clients_[1].id, {{"Krēsls", "1", "gab.", "10", "21"}});
  post.set("lines-0-product_service", std::to_string(items_[0].id));
  ASSERT_EQ(client_->post("/invoices/add/", post).status, 302);
  const Invoice invoice = invoice_model().list(framework::Query().order_by({"-id"})).front();
  elsewhere("UPDATE invoices_invoiceline SET product_service_id = " + std::to_string(items_[2].id) +
            "; UPDATE clients_client SET is_active = 0 WHERE id = " +
            std::to_string(clients_[1].id) + ";");

  const std::string berzs = std::to_string(clients_[1].id);
  const std::string create = client_->get("/invoices/add/").body;
  EXPECT_THAT(create, Not(HasSubstr(">SIA Bērzs</option>")));
  EXPECT_THAT(create, Not(HasSubstr(">Vecs krēsls</option>")));
  // Only an offered client or item is answered.
  client_->set_header("X-Requested-With", "XMLHttpRequest");
  const std::string old_chair = std::to_string(items_[2].id);
  for (const std::string& path :
       {kClientPath + berzs, kItemPath + old_chair, std::string(kClientPath) + "999999",
        std::string(kClientPath) + "x", std::string(kItemPath)}) {
    const framework::Response answer = client_->get(path);
    EXPECT_EQ(answer.status, 404) << path;
    EXPECT_EQ(answer.body, "{}");
  }
  client_->remove_header("X-Requested-With");

  // The edit page carries its own (chosen) client's entry.
  const std::string edit = client_->get("/invoices/" + std::to_string(invoice.id) + "/edit/").body;
  const ordered_json own = block(edit, "client-vat-defaults");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[berzs], expected_clients(clients_[1].id)[berzs]);
  EXPECT_THAT(edit, HasSubstr(">SIA Bērzs</option>"));
  // ... and the entries of its lines' items, the inactive one included.
  EXPECT_EQ(block(edit, "product-service-defaults"),
            ordered_json::object({{old_chair, expected_items({items_[2].id})[old_chair]}}));
  EXPECT_THAT(edit, HasSubstr(">Vecs krēsls</option>"));
}

// The pickers find by the server's search texts: the form carries one for
// every client and item its selects offer, and for no other.
TEST_F(InvoiceFormDataTest, ThePickersGetASearchTextForEveryOfferedEntry) {
  const std::string create = client_->get("/invoices/add/").body;
  ordered_json expected_clients = ordered_json::object();
  for (const clients::Client& c : clients_)
    expected_clients[std::to_string(c.id)] = clients::client_search_text(c);
  const ordered_json shown_clients = block(create, "client-search");
  for (const auto& [id, text] : expected_clients.items()) EXPECT_EQ(shown_clients[id], text) << id;
  EXPECT_EQ(shown_clients.size(), expected_clients.size());
  EXPECT_EQ(shown_clients[std::to_string(clients_[1].id)], "sia berzs 400030011");
  const ordered_json shown_items = block(create, "product-service-search");
  EXPECT_EQ(shown_items, ordered_json({{std::to_string(items_[1].id), "galds"},
                                       {std::to_string(items_[0].id), "konsultacija"}}));
  EXPECT_THAT(create, HasSubstr("/static/js/pick_list.js"));
}

}  // namespace
}  // namespace tarvelo::invoices
