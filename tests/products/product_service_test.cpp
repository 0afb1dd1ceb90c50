// The catalogue item: the model's clean over the catalogue's cases, its
// schema (indexes, deletion with the company), order and company lookup.
#include "products/product_service.h"

#include <gtest/gtest.h>

#include "catalogue_db.h"
#include "db/database.h"
#include "framework/model_query.h"
#include "invoices/codes/einvoice_vat_references.h"

namespace tarvelo::products {
namespace {

using support::Decimal;

// Database fixture for the tests that store items; the clean tests below run without it.
class ProductServiceTest : public testing::CatalogueDb {};

// One case for clean_product_service: the item's inputs, then either the single failing field and
// message or the unit, code and references that clean must leave.
struct CleanCase {
  const char* what;
  std::string unit, unit_code;
  std::string price, rate, category, reference, custom;
  // The one failure expected ("" for none) and, when it passes, what is kept.
  std::string field, message;
  std::string kept_unit, kept_code, kept_reference, kept_custom;
};

// Clean works on an unsaved item and stops at the first failure. An unknown unit together with a
// negative price reports only the unit.
TEST(ProductServiceClean, FollowsTheCatalogueRulesAndStopsAtTheFirstFailure) {
  // Known spellings become display units with their codes: "pcs" gives "gab."/H87, "gads" gives
  // "gadi"/ANN and "h" keeps "h" with HUR. Standard keeps export at 0 % but drops a custom basis
  // silently. Zero refuses a custom basis and accepts eu_supply or nothing. service_eu is refused
  // even under standard. Non-taxable free text is trimmed and inner space runs collapse to one.
  const CleanCase cases[] = {
      {"a known spelling becomes the display code", "pcs", "", "10", "21", "standard", "", "", "",
       "", "gab.", "H87", "", ""},
      {"without a unit the code names it", "", "KWH", "10", "21", "standard", "", "", "", "", "kWh",
       "KWH", "", ""},
      {"the year unit", "gads", "", "0", "21", "standard", "", "", "", "", "gadi", "ANN", "", ""},
      {"unknown unit", "kompl.", "", "10", "21", "standard", "", "", "unit",
       std::string(UNIT_ERROR), "", "", "", ""},
      {"unknown unit stops before the negative price", "kompl.", "", "-1", "21", "standard", "", "",
       "unit", std::string(UNIT_ERROR), "", "", "", ""},
      {"negative price", "h", "", "-0.01", "21", "standard", "", "", "default_unit_price",
       std::string(NEGATIVE_PRICE_ERROR), "", "", "", ""},
      {"negative rate", "h", "", "5", "-1", "standard", "", "", "default_vat_rate",
       std::string(NEGATIVE_VAT_RATE_ERROR), "", "", "", ""},
      {"exempt needs a reference", "h", "", "5", "0", "exempt", "", "", "default_vat_reference",
       std::string(MODEL_REFERENCE_REQUIRED_ERROR), "", "", "", ""},
      {"exempt with education at 0 %", "h", "", "5", "0", "exempt", "education", "", "", "", "h",
       "HUR", "education", ""},
      {"education at 21 % fails on the rate", "h", "", "5", "21", "exempt", "education", "",
       "default_vat_rate", std::string(STRUCTURED_RATE_ERROR), "", "", "", ""},
      {"standard 0 % keeps export", "gab.", "", "5", "0", "standard", "export", "", "", "", "gab.",
       "H87", "export", ""},
      {"standard drops a custom basis", "gab.", "", "5", "21", "standard", "custom",
       "Kāds pamatojums", "", "", "gab.", "H87", "", ""},
      {"zero refuses a custom basis", "gab.", "", "5", "0", "zero", "custom", "Kāds pamatojums",
       "default_vat_reference", std::string(ZERO_REASON_ERROR), "", "", "", ""},
      {"zero with eu_supply at 0 %", "gab.", "", "5", "0", "zero", "eu_supply", "", "", "", "gab.",
       "H87", "eu_supply", ""},
      {"zero without a reference", "gab.", "", "5", "0", "zero", "", "", "", "", "gab.", "H87", "",
       ""},
      {"service_eu is refused", "gab.", "", "5", "21", "standard", "service_eu", "",
       "default_vat_reference", std::string(SERVICE_EU_ERROR), "", "", "", ""},
      {"an older free-text alias becomes its key", "gab.", "", "5", "0", "zero",
       "Intra community supply", "", "", "", "gab.", "H87", "eu_supply", ""},
      {"non_taxable keeps its free text", "gab.", "", "5", "0", "non_taxable", "custom",
       "  Ārpus   PVN darbības ", "", "", "gab.", "H87", "custom", "Ārpus PVN darbības"},
  };
  for (const CleanCase& c : cases) {
    ProductService item;
    item.unit = c.unit;
    item.unit_code = c.unit_code;
    item.default_unit_price = Decimal::parse(c.price);
    item.default_vat_rate = Decimal::parse(c.rate);
    item.default_vat_category = c.category;
    item.default_vat_reference = c.reference;
    item.default_vat_reference_custom = c.custom;
    framework::ValidationErrors errors;
    // Clean rewrites the item in place and adds any failure to `errors`.
    clean_product_service(item, errors);
    if (c.field.empty()) {
      EXPECT_TRUE(errors.empty()) << c.what << ": " << errors.joined();
      EXPECT_EQ(item.unit, c.kept_unit) << c.what;
      EXPECT_EQ(item.unit_code, c.kept_code) << c.what;
      EXPECT_EQ(item.default_vat_reference, c.kept_reference) << c.what;
      EXPECT_EQ(item.default_vat_reference_custom, c.kept_custom) << c.what;
    } else {
      // Exactly one entry is expected, which is what shows that clean stopped after the first
      // failure.
      ASSERT_EQ(errors.entries().size(), 1u) << c.what << ": " << errors.joined();
      EXPECT_EQ(errors.entries()[0].first, c.field) << c.what;
      EXPECT_EQ(errors.entries()[0].second, c.message) << c.what;
    }
  }
}

// The category is left at the item's default. After clean, the export basis at 0 % must still
// resolve to the XML category "G".
TEST(ProductServiceClean, AStandardZeroRateExportItemResolvesToExport) {
  ProductService item;
  item.unit = "gab.";
  item.default_vat_rate = Decimal::from_int(0);
  item.default_vat_reference = "export";
  framework::ValidationErrors errors;
  clean_product_service(item, errors);
  ASSERT_TRUE(errors.empty());
  EXPECT_EQ(invoices::resolve_xml_vat_category(item.default_vat_rate, item.default_vat_category,
                                               item.default_vat_reference,
                                               item.default_vat_reference_custom),
            "G");
}

// A default-constructed item is an active service with the paid badge. Switching it inactive and
// to goods changes the label, badge and is_goods together.
TEST(ProductServiceClean, StatusTextsAndBadges) {
  ProductService item;
  EXPECT_EQ(item.status_label(), "Aktīvs");
  EXPECT_EQ(item.status_badge_class(), "badge-paid");
  EXPECT_FALSE(item.is_goods());  // a new item is a service
  item.is_active = false;
  item.item_type = "goods";
  EXPECT_EQ(item.status_label(), "Neaktīvs");
  EXPECT_EQ(item.status_badge_class(), "badge-cancelled");
  EXPECT_TRUE(item.is_goods());
}

// Items go in out of the expected order, and the two with the same name get their codes
// afterwards, so the list itself must order them. Only the code column is written by each update.
TEST_F(ProductServiceTest, StoredWithItsDefaultsAndOrderedGoodsFirstByNameAndCode) {
  make_item("Konsultācija", "service");
  ProductService b = make_item("Bultskrūve");
  b.code = "B-2";
  product_service_model().update(b, {"code"});
  ProductService a = make_item("Bultskrūve");
  a.code = "B-1";
  product_service_model().update(a, {"code"});
  make_item("Auklas");

  std::vector<std::string> order;
  for (const ProductService& item : product_service_model().list())
    order.push_back(item.name + "/" + item.code);
  EXPECT_EQ(order, (std::vector<std::string>{"Auklas/", "Bultskrūve/B-1", "Bultskrūve/B-2",
                                             "Konsultācija/"}));

  // The row is read with plain SQL to see what is really stored: defaults of price 0, rate 21.00
  // kept as the integer 2100 in minor units, category "standard" and is_active 1.
  db::Row raw = db::connection()
                    .query(
                        "SELECT default_unit_price, default_vat_rate, default_vat_category, "
                        "is_active FROM products_productservice WHERE id = ?",
                        a.id)
                    .front();
  EXPECT_EQ(raw.get_int(0), 0);
  EXPECT_EQ(raw.get_int(1), 2100);  // 21.00 in minor units
  EXPECT_EQ(raw.get_text(2), "standard");
  EXPECT_EQ(raw.get_int(3), 1);
}

TEST_F(ProductServiceTest, ListIndexesExistAndItemsGoWithTheirCompany) {
  // Each of the three list indexes must exist exactly once in sqlite_master.
  for (const char* index :
       {"prod_cp_type_active_name_idx", "prod_cp_code_idx", "prod_cp_type_name_code_idx"})
    EXPECT_EQ(db::connection()
                  .query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?",
                         std::string(index))
                  .front()
                  .get_int(0),
              1)
        << index;
  std::int64_t other = make_company("Cits SIA").id;
  ProductService mine = make_item("Mana prece");
  ProductService theirs = make_item("Cita prece", "goods", other);

  // The lookup is scoped to the company: only this company's item is found, while another
  // company's item and an unknown id both come back empty.
  EXPECT_TRUE(find_company_product_service(company_, mine.id));
  EXPECT_FALSE(find_company_product_service(company_, theirs.id));
  EXPECT_FALSE(find_company_product_service(company_, 999999));

  // Deleting the other company removes its item with it and leaves the current company's item in
  // place.
  framework::delete_row(companies::company_profile_model(), other);
  EXPECT_FALSE(product_service_model().get(theirs.id));
  EXPECT_TRUE(product_service_model().get(mine.id));
}

}  // namespace
}  // namespace tarvelo::products
