// The record rules of delivery notes and their lines, as the models' clean
// runs them. Each reads the related invoices through this thread's database
// connection.
//
// validate_related_invoice and validate_related_proforma add at most one
// message each; clean_delivery_note runs them in that order and reports only
// the first failing rule, after the e-mail checks of the two addresses.
#pragma once

#include "framework/model.h"

namespace tarvelo::delivery_notes {

struct DeliveryNote;
struct DeliveryNoteLine;

// A related invoice that is no final invoice, or whose company or client
// differs from the note's. True when a rule failed.
bool validate_related_invoice(const DeliveryNote& note, framework::ValidationErrors& errors);
// An advance invoice that is none, or whose company or client differs from
// the related invoice's. True when a rule failed.
bool validate_related_proforma(const DeliveryNote& note, framework::ValidationErrors& errors);

void clean_delivery_note(DeliveryNote& note, framework::ValidationErrors& errors);
// The quantity minimum, and a source line of the note's own invoice.
void clean_delivery_note_line(DeliveryNoteLine& line, framework::ValidationErrors& errors);

// The e-mail form the forms accept: one '@' with text before it, a dot
// after it, no blanks, not ending in a dot.
bool is_valid_email_address(std::string_view text);

}  // namespace tarvelo::delivery_notes
