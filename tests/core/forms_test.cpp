/*
 * Tests the country-code choice field inside a framework form. Posted codes are trimmed and
 * uppercased, and empty is allowed, while unlisted codes fail. A form shown again marks the posted
 * country as selected among its HTML options.
 */
#include "core/forms.h"

#include <gtest/gtest.h>

namespace tarvelo::core {
namespace {

using framework::Form;
using framework::QueryDict;

// Builds a fresh form holding only the country field, so each case binds once to an unbound form.
Form country_form() {
  Form form;
  form.add(CountryCodeChoiceField());
  return form;
}

TEST(CountryCodeChoiceField, AcceptsCodesInAnyCaseAndEmpty) {
  for (const auto& [posted, cleaned] :
       std::vector<std::pair<std::string, std::string>>{{"lv", "LV"}, {" de ", "DE"}, {"", ""}}) {
    Form form = country_form();
    form.bind(QueryDict{{"country_code", posted}});
    ASSERT_TRUE(form.is_valid()) << posted;
    EXPECT_EQ(form.text("country_code"), cleaned);
  }
  Form unlisted = country_form();
  unlisted.bind(QueryDict{{"country_code", "us"}});
  EXPECT_FALSE(unlisted.is_valid());
  EXPECT_FALSE(unlisted.errors("country_code").empty());
}

TEST(CountryCodeChoiceField, ShowsTheCountryListAndThePostedChoice) {
  Form form = country_form();
  form.add(framework::Field::text("name"));  // required, left empty: the form is shown again
  form.bind(QueryDict{{"country_code", "ee"}});
  EXPECT_FALSE(form.is_valid());
  const framework::Field* field = form.field("country_code");
  EXPECT_EQ(field->label_text(), "Valsts");
  // The field is optional, which is why an empty post passes above.
  EXPECT_FALSE(field->is_required());
  std::string html = form.to_template()["country_code"]["html"].as_string();
  // The lowercase "ee" post comes back as the selected uppercase option, so the cleaned code
  // drives the selection even though the form is invalid.
  EXPECT_NE(html.find("<option value=\"EE\" selected>Igaunija</option>"), std::string::npos)
      << html;
  EXPECT_NE(html.find("<option value=\"LV\">Latvija</option>"), std::string::npos);
}

}  // namespace
}  // namespace tarvelo::core
