// The catalogue pages: the list of the current company's goods or services
// with a search, the create page and the edit page (the URL map in
// invoice_system routes to them).
//
// Pages run on request threads and keep no state between requests. The edit
// page answers 404 for an item that is not the current company's.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::products {

using framework::Request;
using framework::Response;

// The item type a page opens on: "service" gives service, anything else
// goods.
std::string active_item_type(std::string_view text);
// The list path with the query "type=<item_type>".
std::string list_url_for(const Request& request, std::string_view item_type);

struct ItemTypeFilter {
  std::string_view value;
  std::string_view label;
};
// The list's two type filters: goods "Preces", service "Pakalpojumi".
inline constexpr std::array<ItemTypeFilter, 2> ITEM_TYPE_FILTERS = {{
    {"goods", "Preces"},
    {"service", "Pakalpojumi"},
}};

Response product_service_list_view(Request& request);    // product_service_list
Response product_service_create_view(Request& request);  // product_service_create
Response product_service_update_view(Request& request);  // product_service_update

}  // namespace tarvelo::products
