// Model forms: fields from columns, initial values from rows, saving through
// the column rules and the model's clean; column values as texts.
#include "framework/model_form.h"

#include <gtest/gtest.h>

#include "example_models.h"
#include "fixture.h"
#include "framework/model_values.h"

namespace tarvelo::testing {
namespace {

using support::Decimal;

// Tests ModelForm, which derives a Form from the example item model's columns, takes initial
// values from the model's defaults or a stored row, and on save writes typed values through the
// column rules and the model's own clean. The fixture creates the example tables and one category
// per test; post builds a full valid submission where only name and price vary. A last test checks
// display_value and riga_input_to_utc_text, which turn column values and Riga local times into
// texts.
class ModelFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    create_example_tables();
    cat = Category{0, "Dārzeņi", true};
    category_model().insert(cat);
  }
  framework::QueryDict post(std::string name, std::string price) {
    // Values use the comma decimal, the Latvian date order and a local datetime without seconds;
    // notes are left empty.
    return {{"name", std::move(name)},
            {"kind", "good"},
            {"price", std::move(price)},
            {"quantity", "2,5"},
            {"category", std::to_string(cat.id)},
            {"available_from", "05.03.2024"},
            {"checked_at", "2024-07-01 12:30"},
            {"notes", ""},
            {"is_active", "on"}};
  }

  // Built when the fixture is constructed, so it exists before SetUp runs.
  FrameworkSite site{"model_form"};
  Category cat;
};

TEST_F(ModelFormTest, AddFormShowsDefaultsAndOffersEditableColumnsOnly) {
  framework::ModelForm mf(item_model());
  std::vector<std::string> names;
  // Fields follow the editable columns in order; id and created_at are not offered.
  for (const auto& f : mf.form().fields()) names.push_back(f.name());
  EXPECT_EQ(names,
            (std::vector<std::string>{"name", "kind", "price", "quantity", "category",
                                      "available_from", "checked_at", "notes", "is_active"}));
  framework::TemplateData t = mf.form().to_template();
  // The quantity default is shown with three places in comma form.
  EXPECT_EQ(t["quantity"]["value"].as_string(), "1,000");
  EXPECT_TRUE(t["is_active"]["checked"].as_bool());
  EXPECT_FALSE(t["notes"]["required"].as_bool());
  EXPECT_TRUE(t["name"]["required"].as_bool());
  EXPECT_NE(t["category"]["html"].as_string().find(">Dārzeņi</option>"), std::string::npos);
  EXPECT_NE(t["kind"]["html"].as_string().find(">Pakalpojums</option>"), std::string::npos);
  EXPECT_NE(t["notes"]["html"].as_string().find("<textarea"), std::string::npos);
}

TEST_F(ModelFormTest, SavesTypedValuesAndShowsThemAgain) {
  framework::ModelForm add(item_model());
  add.bind(post("Burkāni", "12,5"));
  ASSERT_TRUE(add.is_valid()) << add.form().to_template()["price"]["first_error"].as_string();
  // save returns the id of the inserted row.
  std::int64_t id = add.save();
  Item stored = *item_model().get(id);
  EXPECT_EQ(stored.price, Decimal::parse("12.50"));
  EXPECT_EQ(stored.quantity, Decimal::parse("2.5"));
  EXPECT_EQ(stored.available_from, std::chrono::year{2024} / 3 / 5);
  // Typed in Riga summer time (UTC+3).
  EXPECT_EQ(framework::utc_timestamp_text(*stored.checked_at), "2024-07-01 09:30:00");
  // created_at is filled on save although the form never offers it.
  EXPECT_FALSE(stored.created_at.empty());

  // get loads the stored row as the form's initial values.
  framework::ModelForm change(item_model(), framework::get(item_model(), id));
  framework::TemplateData t = change.form().to_template();
  EXPECT_EQ(t["price"]["value"].as_string(), "12,50");
  EXPECT_EQ(t["available_from"]["value"].as_string(), "2024-03-05");
  // The stored UTC time is shown back in Riga time, now with seconds.
  EXPECT_EQ(t["checked_at"]["value"].as_string(), "2024-07-01 12:30:00");
  change.bind(post("Burkāni", "13"));
  ASSERT_TRUE(change.is_valid());
  // Saving the change form updates the same row, so the count stays 1.
  EXPECT_EQ(change.save(), id);
  EXPECT_EQ(item_model().get(id)->price, Decimal::parse("13"));
  EXPECT_EQ(item_model().count(), 1u);
}

TEST_F(ModelFormTest, ModelCleanMessagesLandOnTheFormAndNothingIsSaved) {
  framework::ModelForm mf(item_model());
  mf.bind(post("Burkāni", "-1"));
  EXPECT_FALSE(mf.is_valid());
  // The model's clean message lands on the price field.
  EXPECT_EQ(mf.form().errors("price"), std::vector<std::string>{"Cena nedrīkst būt negatīva."});

  // A message on a column the form does not offer goes to the whole form.
  framework::RowData with_quantity;
  with_quantity.set("quantity", std::int64_t{2500});
  // Only four fields are offered; quantity 2500 comes from the row data and means 2.500 at three
  // places, which the model refuses for a service.
  framework::ModelForm partial(item_model(), with_quantity, {"name", "price", "category", "kind"});
  framework::QueryDict data{{"name", "Konsultācija"},
                            {"price", "1"},
                            {"kind", "service"},
                            {"category", std::to_string(cat.id)}};
  partial.bind(data);
  EXPECT_FALSE(partial.is_valid());
  EXPECT_EQ(partial.form().non_field_errors(),
            std::vector<std::string>{"Pakalpojumam daudzums ir 1."});

  framework::ModelForm digits(item_model());
  digits.bind(post("Burkāni", "1,234"));
  EXPECT_FALSE(digits.is_valid());  // more places than the column keeps
  // None of the failed submissions wrote a row.
  EXPECT_EQ(item_model().count(), 0u);
}

TEST(ModelValuesTest, ColumnValuesAsTexts) {
  auto price = framework::Column::decimal("price", 2);
  auto flag = framework::Column::boolean("on");
  auto day = framework::Column::date("day");
  auto when = framework::Column::datetime("when");
  auto kind = framework::Column::text("kind").choices({{"a", "Pirmais"}});
  // A two-place decimal column holds minor units: -1250 shows as "-12,50".
  EXPECT_EQ(framework::display_value(price, std::int64_t{-1250}), "-12,50");
  EXPECT_EQ(framework::display_value(flag, std::int64_t{1}), "Jā");
  EXPECT_EQ(framework::display_value(flag, std::int64_t{0}), "Nē");
  EXPECT_EQ(framework::display_value(day, std::string("2024-03-05")), "05.03.2024");
  // 22:15 UTC on 10 January is 00:15 on 11 January in Riga winter time, UTC+2.
  EXPECT_EQ(framework::display_value(when, std::string("2024-01-10 22:15:00")), "11.01.2024 00:15");
  EXPECT_EQ(framework::display_value(kind, std::string("a")), "Pirmais");
  EXPECT_EQ(framework::display_value(kind, nullptr), "-");
  // Riga wall clock to UTC, winter and summer; a time in the skipped hour is
  // the moment of the change.
  EXPECT_EQ(framework::riga_input_to_utc_text("11.01.2024 00:15"), "2024-01-10 22:15:00");
  EXPECT_EQ(framework::riga_input_to_utc_text("2024-07-01 12:30:15"), "2024-07-01 09:30:15");
  // That day Riga clocks jump from 03:00 to 04:00, so 03:30 gives the change moment, 01:00 UTC.
  EXPECT_EQ(framework::riga_input_to_utc_text("2024-03-31 03:30"), "2024-03-31 01:00:00");
  // Refused: a day February lacks, a missing time, hour 25 and text that is no time at all.
  for (const char* bad : {"2024-02-30 10:00", "2024-01-01", "2024-01-01 25:00", "x"})
    EXPECT_FALSE(framework::riga_input_to_utc_text(bad)) << bad;
}

}  // namespace
}  // namespace tarvelo::testing
