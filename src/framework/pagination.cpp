// Page numbers and the template entries of a paginated list.
#include "framework/pagination.h"

#include <charconv>

#include "framework/request.h"
#include "support/text.h"

namespace tarvelo::framework {

// Turns the `page` query parameter into a 1-based page number kept within 1..num_pages, plus the
// offset and length of that page. Example: count 60 and per_page 25 give num_pages (60 + 24) / 25
// = 3; page=3 then gives offset 50 and length min(25, 60 - 50) = 10.
PageInfo paginate(const Request& request, std::size_t count, std::size_t per_page) {
  PageInfo info;
  // A per_page of 0 takes the default, which also keeps the division below from dividing by zero.
  info.per_page = per_page == 0 ? DEFAULT_PAGE_SIZE : per_page;
  info.count = count;
  info.num_pages = count == 0 ? 1 : (count + info.per_page - 1) / info.per_page;
  std::string text(support::trim_ascii(request.query.value("page")));
  long long number = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Whole only when the trimmed text is all parsed: "2x", "" and " " are not whole and give page
  // 1.
  bool whole = !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
  // A number too long for long long still counts as whole. A leading '-' maps it to 0 and anything
  // else to num_pages + 1, so either way it lands on the last page like any other out-of-range
  // number.
  if (!whole && ec == std::errc::result_out_of_range) {
    number = text.front() == '-' ? 0 : static_cast<long long>(info.num_pages) + 1;
    whole = true;
  }
  if (!whole)
    info.number = 1;
  else if (number < 1 || static_cast<unsigned long long>(number) > info.num_pages)
    info.number = info.num_pages;
  else
    info.number = static_cast<std::size_t>(number);
  // number is at least 1 here, so the subtraction cannot wrap.
  info.offset = (info.number - 1) * info.per_page;
  // The guard gives length 0 for an empty list, where count and offset are both 0.
  info.length = count > info.offset ? std::min(info.per_page, count - info.offset) : 0;
  return info;
}

std::string pagination_query(const Request& request) {
  QueryDict rest = request.query;
  rest.remove("page");
  return rest.urlencode();
}

TemplateData pagination_context(const Request& request, const PageInfo& info, TemplateData items) {
  TemplateData page = TemplateData::object();
  page["number"] = info.number;
  page["num_pages"] = info.num_pages;
  page["count"] = info.count;
  page["has_previous"] = info.has_previous();
  page["has_next"] = info.has_next();
  page["has_other_pages"] = info.num_pages > 1;
  if (info.has_previous()) page["previous_page_number"] = info.number - 1;
  if (info.has_next()) page["next_page_number"] = info.number + 1;
  // start_index and end_index are 1-based. With offset 50 and length 10 they are 51 and 60; an
  // empty page gives 0 and 0.
  page["start_index"] = info.length == 0 ? 0 : info.offset + 1;
  page["end_index"] = info.offset + info.length;
  // A null `items` becomes an empty list, so `page_obj.items` is always a list.
  page["items"] = items.is_null() ? TemplateData::list() : std::move(items);
  TemplateData ctx = TemplateData::object();
  ctx["page_obj"] = std::move(page);
  ctx["is_paginated"] = info.num_pages > 1;
  std::string query = pagination_query(request);
  // A flag of its own: an empty text still opens a section in the templates.
  ctx["has_pagination_query"] = !query.empty();
  ctx["pagination_query"] = std::move(query);
  return ctx;
}

}  // namespace tarvelo::framework
