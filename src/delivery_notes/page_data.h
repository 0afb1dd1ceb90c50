// What the delivery-note templates show of a note: every label, badge,
// formatted date and amount computed here (the templates hold no logic),
// and the addresses of the pages the note links to.
#pragma once

#include <cstdint>
#include <string>

#include "delivery_notes/delivery_note.h"
#include "framework/request.h"
#include "framework/template_data.h"

namespace tarvelo::delivery_notes {

// A row of the list: number, date, invoice numbers, status badge, variant,
// detail_url.
framework::TemplateData delivery_note_row_data(const framework::Request& request,
                                               const DeliveryNote& note);
// The detail page's note: the row's entries, the parties, the delivery
// information, the lines and totals, the stamps in Riga time, the allowed
// status moves, the PDF state and the page addresses.
framework::TemplateData delivery_note_detail_data(const framework::Request& request,
                                                  const DeliveryNote& note);

// The note of the route's `pk`; framework::Http404 when there is none.
DeliveryNote delivery_note_or_404(const framework::Request& request);

// The invoice's detail page (its route when the URL map has one).
std::string invoice_detail_path(const framework::Request& request, std::int64_t invoice_id);

}  // namespace tarvelo::delivery_notes
