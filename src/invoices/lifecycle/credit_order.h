// Which credits of a final invoice build on which. A credit's VAT per group
// and each quantity return's net are cumulative over the credits made
// before it (credit_vat.h), so the credits of an invoice add up, group by
// group, to the rounding of everything they return, and the last return of
// a line takes exactly what is left. That holds whatever is made or edited
// as long as no credit changes under a later one: a credit whose figures a
// later counting credit (prepared or sent) of the same invoice builds on
// keeps its lines and amounts; its notes, layout, dates and reason stay
// editable, and the last credit can be edited or a new one made.
//
// Reads this thread's connection; errors: db::DatabaseError.
#pragma once

#include <optional>
#include <string>

#include "invoices/invoice.h"

namespace tarvelo::invoices {

// The newest counting credit of the same original made after `credit` (a
// higher id), or none: then `credit` is the last one and its figures may
// change. None for a document that is no credit of an original.
std::optional<Invoice> later_counting_credit(const Invoice& credit);

// Why the lines and amounts of a credit that `later` builds on cannot
// change, and what can be done instead, in Latvian.
std::string later_credit_edit_refusal(const Invoice& later);

}  // namespace tarvelo::invoices
