// Data access from model descriptors: typed round trips, filters and search
// with bound parameters, ordering by known paths only, and deletion rules.
#include "framework/model_query.h"

#include <gtest/gtest.h>

#include "example_models.h"
#include "fixture.h"
#include "support/clock.h"

namespace tarvelo::testing {
namespace {

using framework::Op;
using framework::Query;
using support::Decimal;

// Fixture whose helpers insert a record and return it; later steps use the returned `id`, so they
// rely on `insert` having filled it in.
class ModelQueryTest : public ::testing::Test {
 protected:
  // Runs before every test, so each case starts from the example tables.
  void SetUp() override { create_example_tables(); }

  Category category(const std::string& name) {
    Category c{0, name, true};
    category_model().insert(c);
    return c;
  }
  // Price defaults to "1.00" and quantity is always 2.5, so tests that only care about names and
  // categories pass just a name and a category id.
  Item item(const std::string& name, std::int64_t category_id, const char* price = "1.00") {
    Item i;
    i.name = name;
    i.price = Decimal::parse(price);
    i.quantity = Decimal::parse("2.5");
    i.category = category_id;
    item_model().insert(i);
    return i;
  }

  FrameworkSite site{"model_query"};
};

TEST_F(ModelQueryTest, TypedRecordsRoundTripThroughStorage) {
  // The fixed clock decides what `created_at` stores, which is checked below as raw text.
  support::set_clock_for_tests(std::make_shared<support::FixedClock>(
      std::chrono::sys_days(std::chrono::year{2024} / 3 / 5) + std::chrono::hours(10)));
  Category cat = category("Dārzeņi");
  Item i = item("Kartupeļi", cat.id, "12.34");
  // A leap day checks that a date which exists only in leap years survives the round trip.
  i.available_from = std::chrono::year{2024} / 2 / 29;
  i.checked_at = std::chrono::sys_days(std::chrono::year{2024} / 3 / 1) + std::chrono::hours(8);
  // Only the two columns just set are named; `update` returns true because the row exists.
  ASSERT_TRUE(item_model().update(i, {"available_from", "checked_at"}));
  // Restored right after the write so later steps and tests do not keep the fixed time.
  support::reset_clock();

  // Decimals are INTEGER minor units of the column's scale; dates ISO; UTC texts.
  auto raw = db::connection().query_one(
      "SELECT price, quantity, available_from, checked_at, created_at, typeof(price) FROM "
      "shop_item WHERE id = ?",
      i.id);
  // The price 12.34 at scale 2 is stored as 1234; the quantity 2.5 at scale 3 is stored as 2500,
  // which is why it reads back as "2.500".
  EXPECT_EQ(raw->get_int(0), 1234);
  EXPECT_EQ(raw->get_int(1), 2500);
  EXPECT_EQ(raw->get_text(2), "2024-02-29");
  EXPECT_EQ(raw->get_text(3), "2024-03-01 08:00:00");
  EXPECT_EQ(raw->get_text(4), "2024-03-05 10:00:00");
  // `typeof` shows that SQLite holds the decimal as an integer rather than as real or text.
  EXPECT_EQ(raw->get_text(5), "integer");

  auto back = item_model().get(i.id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->price, Decimal::parse("12.34"));
  EXPECT_EQ(back->quantity.to_string(), "2.500");
  EXPECT_EQ(back->category, cat.id);
  EXPECT_EQ(back->available_from, i.available_from);
  EXPECT_EQ(back->checked_at, i.checked_at);
  // `kind` was never set, so "good" comes from the column default.
  EXPECT_EQ(back->kind, "good");
  // No row has this id, so `get` returns an empty result instead of throwing.
  EXPECT_FALSE(item_model().get(i.id + 100));
}

TEST_F(ModelQueryTest, InsertFillsDefaultsAndUpdateWritesOnlyNamedColumns) {
  Category cat = category("A");
  // Untyped path: a row keyed by column name. `insert` writes the new id and the defaults back
  // into it.
  framework::RowData row;
  row.set("name", "Bez cenas");
  row.set("price", std::int64_t{500});
  row.set("category", cat.id);
  row.set("notes", "");
  framework::insert(item_model(), row);
  EXPECT_GT(row.id(), 0);
  EXPECT_EQ(row.text("kind"), "good");  // the column's default
  // 1000 minor units at quantity's scale of 3 is 1.000.
  EXPECT_EQ(row.integer("quantity"), 1000);
  EXPECT_TRUE(row.flag("is_active"));

  row.set("name", "Mainīts");
  // The price changes only in memory; since it is not named in the update below, storage keeps
  // 500.
  row.set("price", std::int64_t{999});
  ASSERT_TRUE(framework::update(item_model(), row, {"name"}));
  auto stored = framework::get(item_model(), row.id());
  EXPECT_EQ(stored->text("name"), "Mainīts");
  EXPECT_EQ(stored->integer("price"), 500);  // not named, not written
  // An unknown column name throws instead of being skipped.
  EXPECT_THROW(framework::update(item_model(), row, {"no_such"}), std::invalid_argument);
  row.set_id(row.id() + 100);
  // With the id moved past every row, `update` reports false rather than throwing.
  EXPECT_FALSE(framework::update(item_model(), row, {"name"}));
}

TEST_F(ModelQueryTest, FiltersSearchAcrossReferencesAndEscapesWildcards) {
  // Category names contain '%' and '_' so that the Contains checks below show these characters are
  // matched literally.
  Category veg = category("Dārzeņi 100%");
  Category other = category("Citi_x");
  item("Burkāni", veg.id);
  item("Sīpoli", other.id);
  Item c = item("Ķiploki 50% atlaide", other.id);
  // One item is made inactive so that the `is_active` filter has exactly one match.
  c.is_active = false;
  item_model().update(c, {"is_active"});

  // Joins the names with ';' so that membership and order are compared as one string.
  auto names = [](const std::vector<Item>& items) {
    std::string out;
    for (const Item& i : items) out += i.name + ";";
    return out;
  };
  // '%' and '_' in a term match themselves only.
  EXPECT_EQ(names(item_model().list(Query().where("name", Op::Contains, "50%"))),
            "Ķiploki 50% atlaide;");
  // The term "%" finds only the item whose name holds that character; as a wildcard it would have
  // matched all three.
  EXPECT_EQ(names(item_model().list(Query().where("name", Op::Contains, "%"))),
            "Ķiploki 50% atlaide;");
  // `category.name` follows the item's category reference, so both items in "Citi_x" count.
  EXPECT_EQ(item_model().count(Query().where("category.name", Op::Contains, "i_x")), 2u);
  EXPECT_EQ(item_model().count(Query().where("category.name", Op::Contains, "s_x")), 0u);
  // A search term over the item's own and the category's name.
  Query search;
  // `any_of` joins the two conditions with OR; only the category of Burkāni holds "100%".
  search.any_of({framework::Condition::of("name", Op::Contains, "100%"),
                 framework::Condition::of("category.name", Op::Contains, "100%")});
  EXPECT_EQ(names(item_model().list(search)), "Burkāni;");
  EXPECT_EQ(names(item_model().list(Query().where("is_active", false))), "Ķiploki 50% atlaide;");
  // A quote in a value stays a value.
  EXPECT_EQ(item_model().count(Query().where("name", "x' OR '1'='1")), 0u);
  // A leading '-' orders descending; of the two items in `other`, Ķiploki comes first.
  EXPECT_EQ(names(item_model().list(Query().where("category", other.id).order_by({"-name"}))),
            "Ķiploki 50% atlaide;Sīpoli;");
  // Category names order as Citi_x then Dārzeņi, and within Citi_x the names order Sīpoli then
  // Ķiploki, giving Sīpoli, Ķiploki, Burkāni; offset 1 with limit 2 leaves the last two. The
  // inactive item is listed too.
  EXPECT_EQ(
      names(item_model().list(Query().order_by({"category.name", "name"}).limit(2).offset(1))),
      "Ķiploki 50% atlaide;Burkāni;");
}

TEST_F(ModelQueryTest, EveryPageHoldsTheRowsOfTheWholeOrderedList) {
  // Late pages are read from the other end; ties and NULLs must come out in
  // the same order as in the whole list.
  Category cat = category("A");
  // Four repeating names give ties. Only every third item (8 of 23) gets a date, and those dates
  // repeat, so the date orders have both ties and NULLs.
  for (int i = 0; i < 23; ++i) {
    Item it = item("P" + std::to_string(i % 4), cat.id);
    if (i % 3 == 0) {
      it.available_from = std::chrono::year{2024} / 1 / (1 + i % 5);
      item_model().update(it, {"available_from"});
    }
  }
  // Three orders: one ascending key, two descending keys, and one key with NULLs.
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{"name"}, {"-available_from", "-name"}, {"available_from"}}) {
    std::vector<Item> whole = item_model().list(Query().order_by(order));
    // Offsets cover the start, the middle, both sides of half of 23, the last pages, exactly the
    // end and past the end.
    for (std::size_t offset : {0u, 5u, 11u, 12u, 20u, 22u, 23u, 30u}) {
      std::vector<Item> page = item_model().list(Query().order_by(order).limit(5).offset(offset));
      std::vector<std::int64_t> got, want;
      for (const Item& i : page) got.push_back(i.id);
      // The expected page is the slice of the whole list clipped at its end: offset 22 expects one
      // row, and offsets 23 and 30 expect none.
      for (std::size_t i = offset; i < std::min(whole.size(), offset + 5); ++i)
        want.push_back(whole[i].id);
      EXPECT_EQ(got, want) << order.front() << " offset " << offset;
    }
  }
}

TEST_F(ModelQueryTest, UnknownPathsNeverReachSql) {
  // The paths are SQL text, an unknown field, a sub-path of a plain field, an unknown field of the
  // category, and an empty path; both ordering and filtering must reject each one with
  // `invalid_argument`.
  for (const char* path : {"name; DROP TABLE shop_item", "nope", "name.x", "category.nope", ""}) {
    EXPECT_FALSE(framework::is_valid_path(item_model(), path)) << path;
    EXPECT_THROW(item_model().list(Query().order_by({path})), std::invalid_argument) << path;
    EXPECT_THROW(item_model().count(Query().where(path, 1)), std::invalid_argument) << path;
  }
  // A path through the `category` reference and the `id` column are both accepted.
  EXPECT_TRUE(framework::is_valid_path(item_model(), "category.name"));
  EXPECT_TRUE(framework::is_valid_path(item_model(), "id"));
}

TEST_F(ModelQueryTest, DeletionCascadesEmptiesAndIsBlockedByProtectingRows) {
  Category cat = category("Augļi");
  Item apple = item("Ābols", cat.id);
  Item pear = item("Bumbieris", cat.id);
  // The tag and the note both point at apple but are treated differently when it is deleted, as
  // checked below.
  Tag t1{0, apple.id, "sarkans"};
  tag_model().insert(t1);
  Note n1{0, apple.id, "garšīgs"};
  note_model().insert(n1);

  // The category is protected by its two items: nothing changes.
  framework::DeletePlan blocked = framework::plan_delete(category_model(), cat.id);
  // `plan_delete` only reports; the two protecting items are listed by their text, in the order
  // they were created.
  ASSERT_EQ(blocked.protected_by.size(), 2u);
  EXPECT_EQ(blocked.protected_by[0].text, "Ābols");
  EXPECT_EQ(blocked.protected_by[1].text, "Bumbieris");
  try {
    // `remove` refuses with `ProtectedError`, which carries the same plan, and the row stays.
    category_model().remove(cat.id);
    FAIL() << "deleted a protected row";
  } catch (const framework::ProtectedError& e) {
    EXPECT_EQ(e.plan().protected_by.size(), 2u);
  }
  EXPECT_TRUE(category_model().get(cat.id));

  // The item takes its tag along and leaves its note without an item.
  framework::DeletePlan plan = item_model().remove(apple.id);
  // `deleted` lists the item itself and then its tag; `set_null` holds the note.
  ASSERT_EQ(plan.deleted.size(), 2u);
  EXPECT_EQ(plan.deleted[0].text, "Ābols");
  EXPECT_EQ(plan.deleted[1].text, "sarkans");
  EXPECT_EQ(plan.set_null.size(), 1u);
  EXPECT_FALSE(item_model().get(apple.id));
  EXPECT_EQ(tag_model().count(), 0u);
  EXPECT_EQ(note_model().get(n1.id)->item, std::nullopt);

  item_model().remove(pear.id);
  // With both items gone nothing protects the category any more.
  EXPECT_TRUE(framework::plan_delete(category_model(), cat.id).allowed());
  category_model().remove(cat.id);
  EXPECT_EQ(category_model().count(), 0u);
  // Planning the deletion of a row that no longer exists gives an empty plan rather than an error.
  EXPECT_TRUE(framework::plan_delete(category_model(), cat.id).deleted.empty());
}

TEST_F(ModelQueryTest, ValidationRunsColumnRulesThenClean) {
  Item i;
  // 51 characters, one over the limit of 50 given in the expected message.
  i.name = std::string(51, 'a');
  i.kind = "other";
  i.price = Decimal::parse("-1");
  try {
    // `full_clean` gathers the errors for every field before throwing once; `category` was never
    // set, so it is reported as required.
    item_model().full_clean(i);
    FAIL();
  } catch (const framework::ModelValidationError& e) {
    const auto& errors = e.errors();
    EXPECT_EQ(errors.messages("name"),
              std::vector<std::string>{
                  "Pārliecinieties, ka vērtībā ir ne vairāk kā 50 rakstzīmes (tagad ir 51)."});
    EXPECT_EQ(errors.messages("kind"),
              std::vector<std::string>{"Vērtība 'other' nav derīga izvēle."});
    EXPECT_EQ(errors.messages("category"), std::vector<std::string>{"Šis lauks ir obligāts."});
    EXPECT_EQ(errors.messages("price"), std::vector<std::string>{"Cena nedrīkst būt negatīva."});
  }
  // clean may normalise the record; the change is kept.
  Item ok;
  ok.name = "lowercase me";
  ok.category = category("K").id;
  // `clean` upper-cases the name, and `full_clean` keeps that change on the record it was given.
  item_model().full_clean(ok);
  EXPECT_EQ(ok.name, "LOWERCASE ME");
}

}  // namespace
}  // namespace tarvelo::testing
