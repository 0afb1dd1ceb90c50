// What "unpaid", "awaiting payment" and "overdue" mean wherever a page shows
// them: the dashboard's card, unpaid list, donut and buckets, the reports
// page and the report PDF, the overdue list, the list filters and the
// status badges.
//
// Unpaid is an issued final invoice open for payment (prepared, sent or
// partially credited: a prepared invoice is owed once issued, sent or not)
// that its credits do not settle. Awaiting payment is the unpaid ones not
// past their due date (or without one), overdue the unpaid ones past it.
// Drafts are not issued and owe nothing; advance invoices ask for a
// prepayment but carry no payment state, so they are never unpaid, due soon
// or overdue (the active ones are a set of their own); credit invoices only
// count against their original.
//
// Pure functions; the SQL texts hold no input.
#pragma once

#include <string>
#include <string_view>

#include "invoices/financial_status.h"

namespace tarvelo::invoices {

inline const StatusSet FINAL_UNPAID_EXCLUDED_STATUSES = {
    std::string(STATUS_DRAFT), std::string(STATUS_PAID), std::string(STATUS_CANCELLED),
    std::string(STATUS_CREDITED)};

// The status of an unpaid final invoice (its credits aside).
bool is_unpaid_final_status(std::string_view status);
// SQL: the status of `alias` (empty: no alias) is that of an unpaid final
// invoice, written as the partial indexes of open invoices write it.
std::string unpaid_final_status_sql(std::string_view alias);
// SQL: the document `alias` is an unpaid final invoice (status and credits).
std::string unpaid_final_invoice_sql(std::string_view alias);

}  // namespace tarvelo::invoices
