// The one definition of which documents count as paid, open, waiting,
// overdue, due soon, revenue, active advance or applicable credit, and the
// queries and sums the dashboard and the reports build on. Only final
// invoices carry payment states; advance invoices are active or not; credit
// invoices only count against their original.
//
// "Today" is a date the caller may give; without one it is the Riga date of
// the current clock. Predicates are pure; queries use this thread's database
// connection (errors: db::DatabaseError) and return documents in the
// invoice order (newest issue date, then newest creation first).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "clients/client.h"
#include "db/row.h"
#include "invoices/invoice.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

using StatusSet = std::set<std::string, std::less<>>;
inline const StatusSet FINAL_PAID_STATUSES = {std::string(STATUS_PAID)};
inline const StatusSet FINAL_OPEN_EXCLUDED_STATUSES = {
    std::string(STATUS_PAID), std::string(STATUS_CANCELLED), std::string(STATUS_CREDITED)};
inline const StatusSet ACTIVE_ADVANCE_STATUSES = {std::string(STATUS_PREPARED),
                                                  std::string(STATUS_SENT)};
inline const StatusSet APPLICABLE_CREDIT_NOTE_STATUSES = {std::string(STATUS_PREPARED),
                                                          std::string(STATUS_SENT)};

using OptionalDate = std::optional<std::chrono::year_month_day>;

// The company's own currency. Its documents' amounts add up to the figures
// shown in it; documents in any other currency are summed per currency and
// shown apart, never added to them.
inline constexpr std::string_view HOME_CURRENCY = "EUR";

// An amount in one currency.
struct CurrencyTotal {
  std::string currency;
  support::Decimal amount;
};
// "Jāsaņem: <home> EUR", then " · Citās valūtās: <a> USD, <b> GBP" when
// other currencies are owed; amounts as the pages show money (1210,00).
std::string owed_totals_text(const std::vector<CurrencyTotal>& totals);

// SQL: the status of the document `alias` (a fixed name, never input; empty:
// no alias) is in `statuses`, or with `negated` is not, the texts in the
// set's order: "status IN ('prepared', 'sent')". Queries and the partial
// indexes they read write a status list the same way, so each query takes
// it from here, never writes it out.
std::string status_list_sql(std::string_view alias, const StatusSet& statuses,
                            bool negated = false);
// SQL: the document `alias` has a status of APPLICABLE_CREDIT_NOTE_STATUSES
// (as inv_applicable_credit_idx writes it).
std::string applicable_credit_status_sql(std::string_view alias);
// SQL: the document `alias` has a status of ACTIVE_ADVANCE_STATUSES.
std::string active_advance_status_sql(std::string_view alias);
// The statuses of a set as bound values, for framework::Query::where_in.
std::vector<db::Value> status_values(const StatusSet& statuses);

// SQL for the sum (minor units, 0 without any) of the applicable credits of
// the document whose table alias is `alias` (a fixed name, never input),
// read through inv_applicable_credit_idx: the total less this is what is
// left to pay.
std::string applicable_credits_sql(std::string_view alias);
// Document id -> the sum of its applicable credits, whenever issued (the
// sum of applicable_credits_sql), for the given documents that have any; one
// query.
std::map<std::int64_t, support::Decimal> applicable_credit_totals(
    const std::vector<std::int64_t>& document_ids);
// SQL: the ids of the documents applicable credits name (read through
// inv_applicable_credit_idx; an id once per credit): the few documents whose
// open amount differs from their total.
std::string applicable_credit_originals_sql();
// SQL: the document `alias` is not settled by its credits (its total is
// above them; a total of 0.00 or less is taken as it stands).
std::string owes_something_sql(std::string_view alias);

bool is_final_invoice(const Invoice& document);
bool is_advance_invoice(const Invoice& document);
bool is_paid_final_invoice(const Invoice& document);
// Drafts, prepared, sent and partially credited final invoices are open.
bool is_open_final_invoice(const Invoice& document);
// Open, with a due date before today.
bool is_overdue_final_invoice(const Invoice& document, OptionalDate today = std::nullopt);
// Open and not overdue (no due date counts as waiting).
bool is_waiting_final_invoice(const Invoice& document, OptionalDate today = std::nullopt);
// Waiting, due from today to today + 3 days, both included.
bool is_due_soon_final_invoice(const Invoice& document, OptionalDate today = std::nullopt);
bool is_active_advance_invoice(const Invoice& document);
// The payment of a final invoice was recorded (status paid or paid_at set)
// and the invoice is not cancelled, whatever its credit state.
bool has_payment_fact(const Invoice& document);

// A period: a start date with an end date that is not included; else a
// calendar year; else everything. A start without an end (or the reverse)
// is ignored.
struct Period {
  std::optional<int> year = std::nullopt;
  OptionalDate start = std::nullopt;
  OptionalDate end = std::nullopt;
};

// The documents of `document_type` that are not drafts, in the period.
std::vector<Invoice> financial_report_documents_queryset(std::string_view document_type,
                                                         const Period& period = {});
// Credit invoices of the period in APPLICABLE_CREDIT_NOTE_STATUSES.
std::vector<Invoice> applicable_credit_notes_queryset(const Period& period = {});
// Final invoices of the period that are neither drafts nor cancelled.
std::vector<Invoice> revenue_final_invoices_queryset(const Period& period = {});
// Advance invoices of the period in ACTIVE_ADVANCE_STATUSES.
std::vector<Invoice> active_advance_invoices_queryset(const Period& period = {});

struct AdvanceTotalsRow {
  std::string client__name;
  support::Decimal total_sum;
  std::int64_t invoice_count = 0;
};
// The active advance invoices of the period grouped by the client's name
// (clients named alike form one row), the largest total_sum first.
std::vector<AdvanceTotalsRow> active_advance_totals_by_client(const Period& period = {});

// The clients of `documents`, by id (one query).
std::map<std::int64_t, clients::Client> clients_of(const std::vector<Invoice>& documents);

// The sum of their totals, from 0.00.
support::Decimal sum_invoice_totals(const std::vector<Invoice>& documents);
// Original invoice id -> the sum of the totals of the given credit invoices
// that name it; credit invoices without an original are skipped.
std::map<std::int64_t, support::Decimal> credit_totals_by_original_invoice(
    const std::vector<Invoice>& credit_notes);

}  // namespace tarvelo::invoices
