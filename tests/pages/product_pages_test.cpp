// The catalogue pages through the whole application: create and edit with
// the Latvian decimal fields and their messages, the company boundary, the
// list's type filter, literal search and pages, and the catalogue on the
// administration site.
#include <gmock/gmock.h>

#include <regex>

#include "companies/company_profile.h"
#include "db/database.h"
#include "db/migrations.h"
#include "invoice_system/registry.h"
#include "page_test_home.h"
#include "products/product_service.h"
#include "products/product_service_form.h"

namespace tarvelo::products {
namespace {
using namespace tarvelo::testing;

// Catalogue list address; edit pages live under it as "<id>/edit/".
constexpr const char* kList = "/produkti-pakalpojumi/";
constexpr const char* kAdd = "/produkti-pakalpojumi/add/";
// The message shown once on the page a save redirects to.
constexpr const char* kSaved = "Kataloga ieraksts saglabāts.";

class ProductPagesTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();
  }
  // Saves a minimal profile and returns its id, which the tests pass as an item's company_profile.
  std::int64_t make_company(const std::string& name = "SIA Tarvelo") {
    companies::CompanyProfile profile;
    profile.name = name;
    profile.registration_number = "40003000001";
    profile.email = "birojs@example.lv";
    companies::save_company_profile(profile);
    return profile.id;
  }
  // Inserts through the model, not the form, so an item can be put in any company, including one
  // the logged-in user is not working in. The returned item's id is what the edit paths use.
  ProductService make_item(std::int64_t company, const std::string& name,
                           std::string_view type = "goods", const std::string& code = {},
                           const std::string& description = {}) {
    ProductService item;
    item.company_profile = company;
    item.item_type = std::string(type);
    item.name = name;
    item.code = code;
    item.description = description;
    item.unit = "gab.";
    item.unit_code = "H87";
    product_service_model().insert(item);
    return item;
  }
  // A valid goods form as a browser posts it. Price and rate are typed for the decimal fields,
  // with a comma as the decimal separator, as in "10,00".
  static framework::QueryDict item_post(std::string price = "10,00", std::string rate = "21") {
    return {{"item_type", "goods"},
            {"name", "Skrūve M8"},
            {"unit", "gab."},
            {"unit_code", "H87"},
            {"default_unit_price", std::move(price)},
            {"default_vat_rate", std::move(rate)},
            {"default_vat_category", "standard"},
            {"default_vat_reference", ""},
            {"is_active", "on"}};
  }
  // For example, id 7 gives "/produkti-pakalpojumi/7/edit/".
  static std::string edit_path(std::int64_t id) {
    return std::string(kList) + std::to_string(id) + "/edit/";
  }
};

TEST_F(ProductPagesTest, CreateStoresTheTypedPriceAndOpensTheEditPage) {
  log_in();
  std::int64_t company = make_company();
  // "?type=service" preselects the service option in the blank form. The VAT rate starts at 21.
  // The page must carry no inline style attributes or bare script tags.
  framework::Response blank = client_->get(std::string(kAdd) + "?type=service");
  ASSERT_EQ(blank.status, 200);
  EXPECT_THAT(blank.body, HasSubstr("<option value=\"service\" selected>Pakalpojums</option>"));
  EXPECT_THAT(blank.body, HasSubstr("name=\"default_vat_rate\" id=\"id_default_vat_rate\" "
                                    "class=\"form-control manual-decimal-input\" value=\"21\""));
  EXPECT_THAT(blank.body, HasSubstr("inputmode=\"decimal\""));
  EXPECT_THAT(blank.body, HasSubstr("placeholder=\"0,00\""));
  EXPECT_THAT(blank.body, HasSubstr("class=\"form-check-input form-checkbox\" checked"));
  EXPECT_THAT(blank.body, HasSubstr("Pievienot produktu vai pakalpojumu"));
  EXPECT_THAT(blank.body, Not(HasSubstr("style=")));
  EXPECT_THAT(blank.body, Not(HasSubstr("<script>")));

  // "1 234,5" uses a space for grouping and a comma for decimals. It is stored as 1234.50, so
  // to_minor(2) gives 123450.
  framework::Response created = client_->post(kAdd, item_post("1 234,5"));
  ASSERT_EQ(created.status, 302) << created.body;
  std::vector<ProductService> items = product_service_model().list();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(created.header("Location"), edit_path(items[0].id));
  EXPECT_EQ(items[0].company_profile, company);
  EXPECT_EQ(items[0].default_unit_price.to_minor(2), 123450);

  // Following the redirect shows the saved message. The edit page prints the price with two
  // decimals and no grouping, as "1234,50".
  framework::Response edit = client_->follow(created);
  EXPECT_EQ(edit.status, 200);
  EXPECT_THAT(edit.body, HasSubstr(kSaved));
  EXPECT_THAT(edit.body, HasSubstr("value=\"1234,50\""));
  EXPECT_THAT(edit.body, HasSubstr("Labot kataloga ierakstu"));
}

// Each bad amount re-renders the form with status 200 and its message. Both a rate above 100 and
// an empty rate give VAT_RATE_ERROR.
TEST_F(ProductPagesTest, BadAmountsAreRefusedWithTheirMessages) {
  log_in();
  make_company();
  struct Case {
    const char* price;
    const char* rate;
    std::string_view message;
  };
  const Case cases[] = {
      {"-1", "21", NEGATIVE_PRICE_ERROR},
      {"abc", "21", PRICE_INVALID_ERROR},
      {"10", "101", VAT_RATE_ERROR},
      {"10", "", VAT_RATE_ERROR},
  };
  for (const Case& c : cases) {
    framework::Response r = client_->post(kAdd, item_post(c.price, c.rate));
    EXPECT_EQ(r.status, 200) << c.price << " " << c.rate;
    EXPECT_THAT(r.body, HasSubstr(std::string(c.message))) << c.price << " " << c.rate;
    EXPECT_THAT(r.body, HasSubstr("value=\"" + std::string(c.price) + "\""));  // as typed
  }
  // No refused post may leave a stored row behind.
  EXPECT_EQ(product_service_model().count(), 0u);
}

// Two companies exist. Edits to the first one made succeed, while the other company's item answers
// 404 to both GET and POST, exactly like an id that does not exist.
TEST_F(ProductPagesTest, EditSavesWithinTheCurrentCompanyOnly) {
  log_in();
  std::int64_t mine = make_company("SIA Pirmā");
  std::int64_t other = make_company("SIA Otrā");
  ProductService item = make_item(mine, "Vecais nosaukums");
  ProductService foreign = make_item(other, "Svešs ieraksts");

  EXPECT_EQ(client_->get(edit_path(foreign.id)).status, 404);
  EXPECT_EQ(client_->post(edit_path(foreign.id), item_post()).status, 404);
  EXPECT_EQ(client_->get(edit_path(999999)).status, 404);
  // The refused POST must leave the foreign item's name as it was.
  EXPECT_EQ(product_service_model().get(foreign.id)->name, "Svešs ieraksts");

  // A price without decimals, "5", is accepted and stored as 500 minor units. The name is replaced
  // by item_post's "Skrūve M8".
  framework::Response saved = client_->post(edit_path(item.id), item_post("5"));
  ASSERT_EQ(saved.status, 302);
  EXPECT_EQ(saved.header("Location"), edit_path(item.id));
  EXPECT_THAT(client_->follow(saved).body, HasSubstr(kSaved));
  ProductService stored = *product_service_model().get(item.id);
  EXPECT_EQ(stored.name, "Skrūve M8");
  EXPECT_EQ(stored.default_unit_price.to_minor(2), 500);
}

// The unfiltered list shows only goods of the current company, sorted by name. "Kabelis 2m" comes
// before "Kabelis_2m" because a space sorts before an underscore. The service and the other
// company's item never show without their filter.
TEST_F(ProductPagesTest, ListFiltersByTypeAndSearchesTheTextLiterally) {
  log_in();
  std::int64_t company = make_company();
  make_item(company, "Atlaide 50%");
  make_item(company, "Atlaide 500");
  make_item(company, "Kabelis_2m");
  make_item(company, "Kabelis 2m");
  make_item(company, "Mape C:\\dati");
  make_item(company, "Mape C:dati");
  make_item(company, "Skava", "goods", "ZX-9");
  make_item(company, "Līme", "goods", "", "Der kokam un metālam");
  make_item(company, "Konsultācija 50%", "service");
  make_item(make_company("SIA Cits"), "Atlaide 50% citiem");

  // Collects the text of every link ending in "/edit/", which gives the item names in list order.
  auto names = [&](const std::string& query) {
    std::string body = client_->get(std::string(kList) + query).body;
    std::vector<std::string> found;
    std::regex link("/edit/\">([^<]+)</a>");
    for (std::sregex_iterator it(body.begin(), body.end(), link), end; it != end; ++it)
      found.push_back((*it)[1]);
    return found;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(""), (V{"Atlaide 50%", "Atlaide 500", "Kabelis 2m", "Kabelis_2m", "Līme",
                          "Mape C:\\dati", "Mape C:dati", "Skava"}));
  // An unknown type falls back to the default goods list.
  EXPECT_EQ(names("?type=x"), names(""));
  EXPECT_EQ(names("?type=service"), (V{"Konsultācija 50%"}));
  // "%25" decodes to "%". Only "Atlaide 50%" matches, not "Atlaide 500", so "%" is searched as a
  // plain character. "_" likewise matches only "Kabelis_2m", and "%5C" (a backslash) does not
  // match "Mape C:dati".
  EXPECT_EQ(names("?q=50%25"), (V{"Atlaide 50%"}));
  EXPECT_EQ(names("?type=service&q=50%25"), (V{"Konsultācija 50%"}));
  EXPECT_EQ(names("?q=_"), (V{"Kabelis_2m"}));
  EXPECT_EQ(names("?q=%5C"), (V{"Mape C:\\dati"}));
  EXPECT_EQ(names("?q=+zx-9+"), (V{"Skava"}));  // the code, trimmed, in either case
  EXPECT_EQ(names("?q=MET%C4%80LAM"), V{});     // letter case matters beyond ASCII
  EXPECT_EQ(names("?q=kokam"), (V{"Līme"}));    // the description

  // Under a search, the type links keep q and the hidden input keeps the current type. The box
  // shows the decoded "50%", and the add link carries the current type.
  std::string body = client_->get(std::string(kList) + "?q=50%25").body;
  EXPECT_THAT(body, HasSubstr("href=\"?type=service&amp;q=50%25\""));  // type links keep q
  EXPECT_THAT(body, HasSubstr("<input type=\"hidden\" name=\"type\" value=\"goods\">"));
  EXPECT_THAT(body, HasSubstr("value=\"50%\""));
  EXPECT_THAT(body, HasSubstr("href=\"/produkti-pakalpojumi/add/?type=goods\""));
  EXPECT_THAT(body, HasSubstr("data-active-page=\"products\""));
  EXPECT_THAT(body, HasSubstr("<span class=\"badge badge-paid\">Aktīvs</span>"));
}

// After a service is saved, the list without a type opens on services and hides goods until
// "?type=goods" is asked for.
TEST_F(ProductPagesTest, AfterASaveTheListOpensOnTheSavedItemsType) {
  log_in();
  std::int64_t company = make_company();
  make_item(company, "Skrūve");
  framework::QueryDict service = item_post();
  service.set("item_type", "service");
  service.set("name", "Konsultācija");
  service.set("unit", "h");
  service.set("unit_code", "HUR");
  ASSERT_EQ(client_->post(kAdd, service).status, 302);
  const std::string list = client_->get(kList).body;
  EXPECT_THAT(list, HasSubstr(">Konsultācija</a>"));
  EXPECT_THAT(list, Not(HasSubstr(">Skrūve</a>")));
  EXPECT_THAT(client_->get(std::string(kList) + "?type=goods").body, HasSubstr(">Skrūve</a>"));

  // Saving goods again turns it back.
  const ProductService screw =
      product_service_model().list(framework::Query().where("name", "Skrūve")).front();
  // Posting goods to an existing item's edit page makes the plain list open on goods again.
  framework::QueryDict goods = item_post();
  goods.set("name", "Skrūve");
  ASSERT_EQ(client_->post(edit_path(screw.id), goods).status, 302);
  EXPECT_THAT(client_->get(kList).body, HasSubstr(">Skrūve</a>"));
}

// 26 items fill one page of 25 plus a second page holding only "Prece 26". The page links keep the
// type filter.
TEST_F(ProductPagesTest, ListShowsTwentyFiveAPageAndKeepsTheFilterInPageLinks) {
  log_in();
  std::int64_t company = make_company();
  for (int i = 1; i <= 26; ++i) {
    char name[16];
    // Zero padding makes name order match number order. It also keeps "Prece 01" from being a
    // substring of other names, as "Prece 1" would be of "Prece 10" to "Prece 19".
    std::snprintf(name, sizeof name, "Prece %02d", i);
    make_item(company, name);
  }
  std::string first = client_->get(std::string(kList) + "?type=goods").body;
  EXPECT_THAT(first, HasSubstr("Prece 25"));
  EXPECT_THAT(first, Not(HasSubstr("Prece 26")));
  EXPECT_THAT(first, HasSubstr("Lapa 1 no 2"));
  EXPECT_THAT(first, HasSubstr("href=\"?type=goods&amp;page=2\""));
  std::string second = client_->get(std::string(kList) + "?type=goods&page=2").body;
  EXPECT_THAT(second, HasSubstr("Prece 26"));
  EXPECT_THAT(second, Not(HasSubstr("Prece 01")));
}

// With no company profile, the list and the add page both show the prompt to create one. Neither
// offers the form or the add link, nothing is stored, and any edit id answers 404.
TEST_F(ProductPagesTest, WithoutACompanyThereIsNothingToListOrCreate) {
  log_in();
  framework::Response list = client_->get(kList);
  EXPECT_EQ(list.status, 200);
  EXPECT_THAT(list.body, HasSubstr("vispirms izveido uzņēmuma profilu"));
  EXPECT_THAT(list.body, Not(HasSubstr("/produkti-pakalpojumi/add/")));
  framework::Response add = client_->post(kAdd, item_post());
  EXPECT_EQ(add.status, 200);
  EXPECT_THAT(add.body, HasSubstr("vispirms izveido uzņēmuma profilu"));
  EXPECT_THAT(add.body, Not(HasSubstr("name=\"default_unit_price\"")));
  EXPECT_EQ(product_service_model().count(), 0u);
  // Id 1 is used because there is no item at all to point to.
  EXPECT_EQ(client_->get(edit_path(1)).status, 404);
}

TEST_F(ProductPagesTest, TheFrameLinksTheCatalogue) {
  log_in();
  EXPECT_THAT(client_->get("/dashboard/").body,
              HasSubstr("data-nav=\"products\" href=\"/produkti-pakalpojumi/\">Produkti un "
                        "pakalpojumi</a>"));
}

// Sets ADMIN_ACCESS_CODE so that posting the same code to "/admin-access/" opens the
// administration site.
class ProductAdminTest : public ProductPagesTest {
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    return {{"ADMIN_ACCESS_CODE", "pareizais-kods-123"}};
  }
};

TEST_F(ProductAdminTest, TheChangeListShowsItsColumnsAndFiltersAndSavesRunTheClean) {
  log_in();
  client_->post("/admin-access/", {{"verification_code", "pareizais-kods-123"}});
  std::int64_t company = make_company();
  make_item(company, "Skrūve M8");

  framework::Response list = client_->get("/admin/products/productservice/");
  ASSERT_EQ(list.status, 200);
  // Cutting the body down to the thead makes the regex match only the column header links, in
  // their order.
  std::string headers = list.body.substr(list.body.find("<thead>"));
  headers = headers.substr(0, headers.find("</thead>"));
  std::vector<std::string> titles;
  std::regex title(">([^<>]+)</a>");
  for (std::sregex_iterator it(headers.begin(), headers.end(), title), end; it != end; ++it)
    titles.push_back((*it)[1]);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Nosaukums", "Tips", "Kods / artikuls", "Mērvienība",
                                      "Noklusētā cena", "PVN likme (%)", "Aktīvs", "Atjaunots"}));
  // Headings are read from the filter panel onward, so the h3 titles come out in panel order.
  std::string filters = list.body.substr(list.body.find("aria-label=\"Filtrs\""));
  std::vector<std::string> filter_titles;
  std::regex heading("<h3[^>]*>([^<]+)</h3>");
  for (std::sregex_iterator it(filters.begin(), filters.end(), heading), end; it != end; ++it)
    filter_titles.push_back((*it)[1]);
  EXPECT_EQ(filter_titles,
            (std::vector<std::string>{"Uzņēmums", "Tips", "Aktīvs", "PVN likme (%)", "Atjaunots"}));
  EXPECT_THAT(list.body, HasSubstr("Skrūve M8"));
  EXPECT_THAT(client_->get("/admin/").body, HasSubstr("Produkti un pakalpojumi"));

  // An exempt category with rate 0 and no reference is refused with
  // MODEL_REFERENCE_REQUIRED_ERROR. The count stays at the one item made above.
  framework::QueryDict bad = item_post();
  bad.set("company_profile", std::to_string(company));
  bad.set("default_vat_category", "exempt");
  bad.set("default_vat_rate", "0");
  framework::Response refused = client_->post("/admin/products/productservice/add/", bad);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr(std::string(MODEL_REFERENCE_REQUIRED_ERROR)));
  EXPECT_EQ(product_service_model().count(), 1u);

  // With a reference the save goes through. The unit "pcs" that was posted is stored as "gab.", so
  // the admin save rewrites the unit.
  bad.set("default_vat_reference", "education");
  bad.set("unit", "pcs");
  ASSERT_EQ(client_->post("/admin/products/productservice/add/", bad).status, 302);
  // The new row is taken as the last item the model lists.
  ProductService added = product_service_model().list().back();
  EXPECT_EQ(added.unit, "gab.");
  EXPECT_EQ(added.default_vat_reference, "education");
}

}  // namespace
}  // namespace tarvelo::products
