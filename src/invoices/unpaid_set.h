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
// The status alone says whether an invoice is paid: a payment time on an
// invoice in an open status does not take it out of the unpaid set. Every
// move keeps the two in step (a move to paid records the time, a move back
// to sent or prepared clears it, a credit keeps it beside paid or credited
// only), so only an invoice someone set apart by hand carries both, and it
// is unpaid wherever its status says it is open: on the dashboard, the
// reports, the overdue list and the list filters alike.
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
// SQL: the condition of the overdue list's indexes (inv_overdue_due_idx,
// inv_overdue_order_idx): neither paid nor cancelled, as they write it. A
// query that reads them repeats it beside unpaid_final_status_sql.
std::string overdue_index_status_sql(std::string_view alias);
// SQL: the document `alias` is an unpaid final invoice (status and credits).
std::string unpaid_final_invoice_sql(std::string_view alias);

}  // namespace tarvelo::invoices
