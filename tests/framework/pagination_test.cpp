/*
 * Checks `paginate`, which turns the `page` query parameter and a row count into a page number,
 * offset and length, along with the helpers built on it. `paginate_items` slices a vector to the
 * requested page. `pagination_query` rebuilds the query string without `page`.
 * `pagination_context` puts the page data into template data.
 */
#include "framework/pagination.h"

#include <gtest/gtest.h>

#include "framework/request.h"

namespace tarvelo::framework {
namespace {

TEST(PaginationTest, PageNumberRules) {
  struct Case {
    const char* query;
    std::size_t count;
    std::size_t number;
    std::size_t offset;
    std::size_t length;
  };
  // At 25 per page, 60 rows make 3 pages, and page 3 starts at 50 and holds 10 rows. A page that
  // is not a number, or is empty, becomes page 1. Zero, negative and too-large numbers become the
  // last page. With no rows there is one empty page.
  const Case cases[] = {
      {"", 60, 1, 0, 25},         {"page=2", 60, 2, 25, 25}, {"page=3", 60, 3, 50, 10},
      {"page=abc", 60, 1, 0, 25}, {"page=0", 60, 3, 50, 10}, {"page=999", 60, 3, 50, 10},
      {"page=-1", 60, 3, 50, 10}, {"page=", 60, 1, 0, 25},   {"", 0, 1, 0, 0},
      {"page=5", 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Request r = make_request("GET", std::string("/list/?") + c.query);
    PageInfo p = paginate(r, c.count);
    EXPECT_EQ(p.number, c.number) << c.query << " of " << c.count;
    EXPECT_EQ(p.offset, c.offset) << c.query;
    EXPECT_EQ(p.length, c.length) << c.query;
  }
}

TEST(PaginationTest, ItemsAndContextKeepOtherParameters) {
  std::vector<int> items(30);
  for (int i = 0; i < 30; ++i) items[i] = i;
  // Page 2 of 30 items at 25 per page holds the five items 25 to 29. `pagination_query` drops only
  // `page` and keeps the other parameters in their order.
  Request r = make_request("GET", "/invoices/?status=paid&page=2&q=a+b");
  PageOf<int> page = paginate_items(r, items);
  ASSERT_EQ(page.items.size(), 5u);
  EXPECT_EQ(page.items.front(), 25);
  EXPECT_EQ(pagination_query(r), "status=paid&q=a+b");
  TemplateData ctx = pagination_context(r, page.info, TemplateData::list());
  EXPECT_TRUE(ctx.find("is_paginated")->as_bool());
  EXPECT_EQ(ctx.find("page_obj")->find("previous_page_number")->as_string(), "1");
  EXPECT_FALSE(ctx.find("page_obj")->find("has_next")->as_bool());
  // `start_index` counts from 1, so the first item, 25, is shown as 26. Page 2 is the last page,
  // so there is a previous page 1 and no next page.
  EXPECT_EQ(ctx.find("page_obj")->find("start_index")->as_string(), "26");
}

}  // namespace
}  // namespace tarvelo::framework
