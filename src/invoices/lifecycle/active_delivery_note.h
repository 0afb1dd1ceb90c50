// When a final invoice's goods went out with a delivery note: it has a note
// that is not cancelled. A note is made as a draft and moves on to issued
// and signed; only a cancellation ends it, after which a new note may be
// made for the invoice.
//
// This is the one statement of that rule. The handed-out lock
// (issued_documents.h), the delivery-note service and the invoice pages read
// it here, in C++ (is_active_delivery_note_status, has_active_delivery_note)
// or in SQL (ACTIVE_DELIVERY_NOTE_SQL); a test holds the two to one answer
// for every status. Migrations that already ran keep the form they ran with.
//
// Reads through this thread's database connection. Errors: db::DatabaseError.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvelo::invoices {

// A note in `status` counts as its invoice's delivery note.
bool is_active_delivery_note_status(std::string_view status);

// The same as an SQL condition over the invoice row aliased `i`: the
// invoice has a delivery note in such a status.
inline constexpr const char* ACTIVE_DELIVERY_NOTE_SQL =
    "EXISTS (SELECT 1 FROM delivery_notes_deliverynote d"
    " WHERE d.related_invoice_id = i.id AND d.status <> 'cancelled')";

// The stored invoice `invoice_id` has a delivery note that counts (false for
// 0, an invoice not yet stored).
bool has_active_delivery_note(std::int64_t invoice_id);

}  // namespace tarvelo::invoices
