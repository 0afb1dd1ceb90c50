// The catalogue form: every failure reported at once, the form's own
// reference message, what a valid post stores, and how a stored item shows.
#include "products/product_service_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue_db.h"

namespace tarvelo::products {
namespace {

using ::testing::ElementsAre;

// Runs on the catalogue database fixture, so `company_` is the current company that posted forms
// belong to.
class ProductServiceFormTest : public testing::CatalogueDb {
 protected:
  // A post that passes every rule. The code has surrounding spaces to show trimming, and the price
  // uses a comma, as a Latvian user types it.
  framework::QueryDict valid_post() {
    return {{"item_type", "goods"},     {"code", " A-1 "},
            {"name", "Skrūve"},         {"unit", "gab."},
            {"unit_code", "H87"},       {"default_unit_price", "1,50"},
            {"default_vat_rate", "21"}, {"default_vat_category", "standard"},
            {"is_active", "on"}};
  }
  // An item without a company gets the fixture's company before the form is built. The form is
  // bound here but only cleaned when a test calls is_valid.
  ProductServiceForm posted(framework::QueryDict data, ProductService item = {}) {
    if (item.company_profile == 0) item.company_profile = company_;
    ProductServiceForm form(item);
    form.bind(data);
    return form;
  }
  // Returns the value of the first choice marked selected in the named field's template data, or
  // "(none)" when none is marked.
  static std::string selected(const framework::TemplateData& form, std::string_view field) {
    for (const framework::TemplateData& c : form.find(field)->find("choices")->items())
      if (c.find("selected")->as_bool()) return c.find("value")->as_string();
    return "(none)";
  }
};

// Four bad fields in one post must each be reported once, all at the same time. None of them may
// end up as a non-field error. The exempt category with no basis gets the form's own
// reference-required message on default_vat_reference.
TEST_F(ProductServiceFormTest, ReportsEveryFailureOnceWithTheFormsReferenceMessage) {
  framework::QueryDict data = valid_post();
  data.set("unit", "kompl.");
  data.set("default_unit_price", "abc");
  data.set("default_vat_rate", "101");
  data.set("default_vat_category", "exempt");
  ProductServiceForm form = posted(data);
  EXPECT_FALSE(form.is_valid());
  const framework::Form& f = form.form();
  EXPECT_THAT(f.errors("unit"), ElementsAre(std::string(UNIT_ERROR)));
  EXPECT_THAT(f.errors("default_unit_price"), ElementsAre(std::string(PRICE_INVALID_ERROR)));
  EXPECT_THAT(f.errors("default_vat_rate"), ElementsAre(std::string(VAT_RATE_ERROR)));
  EXPECT_THAT(f.errors("default_vat_reference"),
              ElementsAre(std::string(FORM_REFERENCE_REQUIRED_ERROR)));
  EXPECT_TRUE(f.non_field_errors().empty());
}

// Zero rate with service_eu gives two reference messages in this order, and a custom text is
// refused under zero. Exempt with education at 21 % is faulted on the rate, not the reference.
// Non-taxable with custom chosen but no text asks for a reference.
TEST_F(ProductServiceFormTest, ReferenceRulesOnTheForm) {
  struct Case {
    const char* category;
    const char* rate;
    const char* reference;
    const char* custom;
    std::vector<std::string> reference_errors, rate_errors;
  };
  const Case cases[] = {
      {"zero",
       "0",
       "service_eu",
       "",
       {std::string(SERVICE_EU_ERROR), std::string(ZERO_REASON_ERROR)},
       {}},
      {"zero", "0", "custom", "Teksts", {std::string(ZERO_REASON_ERROR)}, {}},
      {"exempt", "21", "education", "", {}, {std::string(STRUCTURED_RATE_ERROR)}},
      {"non_taxable", "0", "custom", "", {std::string(FORM_REFERENCE_REQUIRED_ERROR)}, {}},
  };
  for (const Case& c : cases) {
    framework::QueryDict data = valid_post();
    data.set("default_vat_category", c.category);
    data.set("default_vat_rate", c.rate);
    data.set("default_vat_reference", c.reference);
    data.set("default_vat_reference_custom", c.custom);
    ProductServiceForm form = posted(data);
    EXPECT_FALSE(form.is_valid()) << c.category << " " << c.reference;
    EXPECT_EQ(form.form().errors("default_vat_reference"), c.reference_errors) << c.reference;
    EXPECT_EQ(form.form().errors("default_vat_rate"), c.rate_errors) << c.reference;
  }
}

// The stored item is normalised: the code is trimmed to "A-1", and "pcs" becomes "gab." with the
// code H87 filled in. "1 234,5" is kept as 123450 minor units at 2 places.
TEST_F(ProductServiceFormTest, AValidPostStoresTheNormalisedItem) {
  framework::QueryDict data = valid_post();
  data.set("unit", "pcs");
  data.set("unit_code", "");
  data.set("default_unit_price", "1 234,5");
  data.set("default_vat_reference", "custom");
  data.set("default_vat_reference_custom", "Nevajadzīgs pamatojums");
  ProductServiceForm form = posted(data);
  ASSERT_TRUE(form.is_valid()) << form.form().to_template().find("has_errors")->as_bool();
  std::int64_t id = form.save();
  ProductService stored = *product_service_model().get(id);
  EXPECT_EQ(stored.company_profile, company_);
  EXPECT_EQ(stored.code, "A-1");
  EXPECT_EQ(stored.unit, "gab.");
  EXPECT_EQ(stored.unit_code, "H87");
  EXPECT_EQ(stored.default_unit_price.to_minor(2), 123450);
  // A basis a standard item does not need is dropped without a message.
  EXPECT_EQ(stored.default_vat_reference, "");
  EXPECT_EQ(stored.default_vat_reference_custom, "");
  EXPECT_TRUE(stored.is_active);

  // Posted without the box, the item is switched inactive.
  data.remove("is_active");
  // Binding onto the stored item makes the save an update of the same id. The checkbox missing
  // from the post reads as false.
  ProductServiceForm again = posted(data, stored);
  ASSERT_TRUE(again.is_valid());
  again.save();
  EXPECT_FALSE(product_service_model().get(id)->is_active);
}

// An item stored with older spellings must still show the recognised choices. Its unit and
// reference are written through the model, not the form, so no cleaning rewrites them first.
TEST_F(ProductServiceFormTest, AStoredItemShowsItsRecognisedUnitAndReference) {
  ProductService item = make_item("Vecs ieraksts");
  item.unit = "pcs";
  item.unit_code = "";
  item.default_unit_price = support::Decimal::parse("1234.5");
  item.default_vat_rate = support::Decimal::parse("12.50");
  item.default_vat_reference = "Intra community supply";
  product_service_model().update(item);

  framework::TemplateData shown = ProductServiceForm(item).to_template();
  // "pcs" selects "gab." and the old free text "Intra community supply" selects its key eu_supply.
  // The price shows with a comma and two places, and the rate shows with a dot and no trailing
  // zero.
  EXPECT_EQ(selected(shown, "unit"), "gab.");
  EXPECT_EQ(selected(shown, "default_vat_reference"), "eu_supply");
  EXPECT_EQ(shown.find("default_unit_price")->find("value")->as_string(), "1234,50");
  EXPECT_EQ(shown.find("default_vat_rate")->find("value")->as_string(), "12.5");

  // With no unit, the code KWH selects "kWh". A free text matching no known basis selects "custom"
  // and is moved into the custom text field.
  item.unit = "";
  item.unit_code = "KWH";
  item.default_vat_reference = "Vecs brīvs pamatojums";
  shown = ProductServiceForm(item).to_template();
  EXPECT_EQ(selected(shown, "unit"), "kWh");
  EXPECT_EQ(selected(shown, "default_vat_reference"), "custom");
  EXPECT_EQ(shown.find("default_vat_reference_custom")->find("value")->as_string(),
            "Vecs brīvs pamatojums");
}

}  // namespace
}  // namespace tarvelo::products
