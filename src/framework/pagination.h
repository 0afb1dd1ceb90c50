// Pagination of lists: 25 items a page unless the caller says otherwise, the
// page number from the query parameter `page`. A number that is not a whole
// number gives the first page; below 1 or beyond the last page gives the last
// page; an empty list has one empty page.
//
// Template entries (pagination_context): `page_obj` (`number`, `num_pages`,
// `count`, `has_previous`, `previous_page_number`, `has_next`,
// `next_page_number`, `start_index`, `end_index` (1-based, 0 when empty),
// `items`), `is_paginated` (more than one page), `pagination_query` (the
// other query parameters without `page`, URL-encoded) and
// `has_pagination_query` (whether there are any). Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "framework/template_data.h"

namespace tarvelo::framework {

struct Request;

inline constexpr std::size_t DEFAULT_PAGE_SIZE = 25;

struct PageInfo {
  std::size_t number = 1;  // 1-based
  std::size_t num_pages = 1;
  std::size_t count = 0;  // items in the whole list
  std::size_t per_page = DEFAULT_PAGE_SIZE;
  std::size_t offset = 0;  // index of the page's first item
  std::size_t length = 0;  // items on this page
  bool has_previous() const { return number > 1; }
  bool has_next() const { return number < num_pages; }
};

// The page the request asks for in a list of `count` items (for lists counted
// in SQL and fetched with LIMIT length OFFSET offset).
PageInfo paginate(const Request& request, std::size_t count,
                  std::size_t per_page = DEFAULT_PAGE_SIZE);

template <class T>
struct PageOf {
  std::vector<T> items;
  PageInfo info;
};

template <class T>
PageOf<T> paginate_items(const Request& request, const std::vector<T>& items,
                         std::size_t per_page = DEFAULT_PAGE_SIZE) {
  PageOf<T> page;
  page.info = paginate(request, items.size(), per_page);
  page.items.assign(items.begin() + page.info.offset,
                    items.begin() + page.info.offset + page.info.length);
  return page;
}

// The query string without `page`, for page links that keep the filters.
std::string pagination_query(const Request& request);

// `page_obj` (with `items` as given), `is_paginated`, `pagination_query`,
// `has_pagination_query`.
TemplateData pagination_context(const Request& request, const PageInfo& info, TemplateData items);

}  // namespace tarvelo::framework
