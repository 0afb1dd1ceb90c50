// The delivery-note pages: the list with its status filter and search, the
// detail page with the form of the editable fields, creation from a final
// invoice, the status change and the two PDF endpoints (build and return to
// the detail page; build, copy into the documents folder and send).
//
// Pages run on request threads and keep no state between requests. Unknown
// ids answer 404; refusals reach the user as flash messages (the file
// endpoint answers a background request with JSON instead).
#pragma once

#include <array>
#include <string_view>

#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::framework {
class Router;
}

namespace tarvelo::delivery_notes {

using framework::Request;
using framework::Response;

struct StatusFilter {
  std::string_view value;
  std::string_view label;
};
// The list's status filters, in order.
inline constexpr std::array<StatusFilter, 5> DELIVERY_NOTE_STATUS_FILTERS = {{
    {"", "Visas"},
    {"draft", "Sagataves"},
    {"issued", "Izsniegtas"},
    {"signed", "Parakstītas"},
    {"cancelled", "Atceltas"},
}};

Response delivery_note_list_view(Request& request);
Response delivery_note_detail_view(Request& request);
Response delivery_note_update_status_view(Request& request);        // POST only
Response delivery_note_remake_view(Request& request);               // POST only
Response create_delivery_note_from_invoice_view(Request& request);  // POST only, `invoice_id`
Response delivery_note_generate_pdf_view(Request& request);         // POST only
Response delivery_note_pdf_file_view(Request& request);

// The five routes under "delivery-notes/" (delivery_note_list,
// delivery_note_detail, delivery_note_generate_pdf, delivery_note_pdf_file,
// delivery_note_update_status).
void add_delivery_note_urls(framework::Router& router);

}  // namespace tarvelo::delivery_notes
