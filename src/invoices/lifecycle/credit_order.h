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
// A credit that credits too much and never reached the buyer is corrected
// by cancelling it: the later counting credits built on it go with it,
// since their figures were worked out over its own, and each is made again
// as meant. That is refused while a later credit the buyer holds (sent)
// builds on it: that one stays exactly as the buyer has it.
//
// Reads this thread's connection; errors: db::DatabaseError.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "invoices/invoice.h"

namespace tarvelo::invoices {

// The newest counting credit of the same original made after `credit` (a
// higher id), or none: then `credit` is the last one and its figures may
// change. None for a document that is no credit of an original.
std::optional<Invoice> later_counting_credit(const Invoice& credit);

// Every counting credit of the same original made after `credit`, in id
// order; empty for the last one or a document that is no credit.
std::vector<Invoice> later_counting_credits(const Invoice& credit);

// Why the lines and amounts of a credit that `later` builds on cannot
// change, and what can be done instead, in Latvian.
std::string later_credit_edit_refusal(const Invoice& later);

// Why `credit` cannot be cancelled while `handed_out` (a later credit the
// buyer holds) builds on it, in Latvian.
std::string later_handed_out_cancel_refusal(const Invoice& handed_out);

}  // namespace tarvelo::invoices
