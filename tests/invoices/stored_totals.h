// For fixtures that store lines straight into the database: the document's
// totals set from its stored lines, as a save sets them.
#pragma once

#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/invoice_service.h"

namespace tarvelo::testing {

inline void store_totals_of_lines(invoices::Invoice& document) {
  invoices::set_totals_from_lines(document, invoices::lines_of(document.id));
  invoices::invoice_model().update(document, {"subtotal", "vat_total", "total"});
}

}  // namespace tarvelo::testing
