// Admin registrations: paths are checked when a model is registered, and an
// inline finds its reference to the parent.
#include "framework/admin_site.h"

#include <gtest/gtest.h>

#include "example_models.h"

namespace tarvelo::testing {
namespace {

using framework::InlineAdmin;
using framework::ModelAdmin;

// The three model accessors are called before the site is built. Valid registrations succeed. Each
// bad one throws std::logic_error and is not registered.
TEST(AdminSiteTest, RegistrationChecksPathsAndResolvesInlineReferences) {
  category_model();
  item_model();
  tag_model();
  framework::AdminSite site;
  site.app_name("shop", "Veikals");
  site.add(ModelAdmin(item_model())
               .list_display({"name", "category", "price"})
               .search_fields({"name", "category.name"})
               .list_filter({"is_active", "kind", "category", "created_at"})
               .readonly_fields({"checked_at"})
               .inline_model(InlineAdmin(tag_model()).extra(1)));
  const ModelAdmin* item = site.find("shop", "item");
  ASSERT_NE(item, nullptr);
  // The reference to the item model is found by looking at the tag model, because no fk_name is
  // given to the inline.
  EXPECT_EQ(item->inlines().front().fk_name(), "item");
  auto fields = item->form_fields();
  EXPECT_EQ(std::count(fields.begin(), fields.end(), "checked_at"), 0);
  // created_at is not among the form fields even though it is missing from this registration's
  // readonly list.
  EXPECT_EQ(std::count(fields.begin(), fields.end(), "created_at"), 0);  // not editable
  EXPECT_EQ(site.app_title("shop"), "Veikals");

  // item is already registered.
  EXPECT_THROW(site.add(ModelAdmin(item_model())), std::logic_error);  // twice
  EXPECT_THROW(site.add(ModelAdmin(category_model()).search_fields({"category.nope"})),
               std::logic_error);
  // A list column must name a field. A string with SQL-like characters is refused at registration.
  EXPECT_THROW(site.add(ModelAdmin(category_model()).list_display({"name; --"})), std::logic_error);
  EXPECT_THROW(site.add(ModelAdmin(category_model()).inline_model(InlineAdmin(tag_model()))),
               std::logic_error);  // tags do not reference categories
}

}  // namespace
}  // namespace tarvelo::testing
