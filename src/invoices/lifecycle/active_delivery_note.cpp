// Whether a delivery note still counts for its invoice, in C++ and in SQL.
#include "invoices/lifecycle/active_delivery_note.h"

#include <string>

#include "db/database.h"

namespace tarvelo::invoices {

bool is_active_delivery_note_status(std::string_view status) { return status != "cancelled"; }

bool has_active_delivery_note(std::int64_t invoice_id) {
  if (invoice_id == 0) return false;
  return db::connection()
      .query_one(std::string("SELECT 1 FROM invoices_invoice i WHERE i.id = ? AND ") +
                     ACTIVE_DELIVERY_NOTE_SQL,
                 invoice_id)
      .has_value();
}

}  // namespace tarvelo::invoices
