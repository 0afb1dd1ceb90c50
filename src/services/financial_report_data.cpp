// The financial report of a period.
#include "services/financial_report_data.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "invoices/document_numbers.h"
#include "services/report_format.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::services {

namespace {

using invoices::Invoice;
using std::chrono::sys_days;
using std::chrono::year_month_day;
using support::Decimal;

// The half-open range [start, end exclusive), as ISO date text, filling the two placeholders of
// each period query.
std::vector<db::Value> period_params(const ReportPeriod& period) {
  return {iso(period.start_date()), iso(period.end_date_exclusive())};
}

// The unpaid list's order: the number's date code (as text) and sequence,
// else the issue date as YYMMDD with sequence 0; then issue date and id.
template <class Document>
auto unpaid_sort_key(const Document& d) {
  // A number that parses supplies its own date code and sequence. Otherwise the issue date's code
  // is used with sequence 0, so such a document sorts ahead of numbered ones that share its code.
  auto parts = invoices::parse_document_number(d.invoice_number);
  std::string code = parts ? parts->date_code : invoices::document_date_code(d.issue_date);
  // The tuple compares field by field: code text, then sequence, then issue date, with the id as
  // the final tiebreak.
  return std::make_tuple(code, parts ? parts->number : 0, sys_days(d.issue_date), d.id);
}

// An unpaid row of an open final invoice or an active advance invoice.
template <class Document>
UnpaidDocumentRow unpaid_row(const Document& d, std::string type, const Decimal& total,
                             const FinancialReportData& data) {
  // Every status below is judged against the report date, not the clock.
  const year_month_day today = data.report_date;
  UnpaidDocumentRow row;
  row.id = d.id;
  row.number = d.invoice_number;
  row.type = std::move(type);
  auto name = data.client_names.find(d.client);
  row.client = name == data.client_names.end() ? std::string() : name->second;
  row.issue_date = d.issue_date;
  row.due_date = d.due_date;
  row.total = total;
  // A document past its due date is overdue. With a due date of 1 March and a report date of 10
  // March, overdue_days is 9.
  if (d.due_date && *d.due_date < today) {
    row.status = "Kavēts";
    row.status_class = "badge-overdue";
    row.overdue_days = (sys_days(today) - sys_days(*d.due_date)).count();
  } else if (d.due_date && sys_days(*d.due_date) <= sys_days(today) + std::chrono::days(3)) {
    row.status = "Termiņš tuvojas";
    row.status_class = "badge-due-soon";
  } else {
    row.status = "Gaida";
    row.status_class = "badge-prepared";
  }
  return row;
}

// Orders rows by highest total first; equal totals are ordered by case-folded client name.
void sort_client_rows(std::vector<ClientTotalRow>& rows) {
  std::vector<std::pair<std::string, ClientTotalRow>> keyed;
  // The case-folded name is computed once per row rather than in every comparison.
  for (auto& r : rows) keyed.emplace_back(support::casefold(r.client__name), std::move(r));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.total_sum != b.second.total_sum) return a.second.total_sum > b.second.total_sum;
    return a.first < b.first;
  });
  rows.clear();
  for (auto& [key, r] : keyed) rows.push_back(std::move(r));
}

}  // namespace

FinancialReportData build_financial_report_data(const ReportPeriod& period,
                                                std::optional<year_month_day> given_today) {
  FinancialReportData data;
  data.period = period;
  // A given date replaces Riga's today for every date check in the report.
  data.report_date = given_today ? *given_today : support::riga_today();
  const year_month_day today = data.report_date;
  const auto range = period_params(period);

  // The final invoices as slim records from their covering index; the few
  // advance and credit invoices as documents.
  data.invoice_list = select_report_invoices(period.start_date(), period.end_date_exclusive());
  // Only advance invoices with status prepared or sent, issued within the period, are counted as
  // active.
  data.active_advances = select_documents(
      "WHERE i.document_type = 'proforma' AND i.issue_date >= ? AND i.issue_date < ? "
      "AND i.status IN ('prepared', 'sent') "
      "ORDER BY i.issue_date DESC, i.created_at DESC, i.id DESC",
      range);
  data.credit_invoices = select_documents(
      "WHERE i.document_type = 'credit' AND i.issue_date >= ? AND i.issue_date < ? "
      "AND i.status IN ('prepared', 'sent') ORDER BY i.issue_date, i.invoice_number, i.id",
      range);
  // All three lists add their clients' names to one shared map, which later lookups read from.
  add_client_names(data.invoice_list, data.client_names);
  add_client_names(data.active_advances, data.client_names);
  add_client_names(data.credit_invoices, data.client_names);
  const std::vector<Invoice>& credits = data.credit_invoices;
  std::map<std::int64_t, Invoice> originals;
  // Loads the original invoice of each active credit note issued in the period, wherever the
  // original's own date falls; this gives its number and paid state.
  for (Invoice& original : select_documents(
           "WHERE i.id IN (SELECT original_invoice_id FROM invoices_invoice WHERE "
           "document_type = 'credit' AND status IN ('prepared', 'sent') AND issue_date >= ? AND "
           "issue_date < ?)",
           range))
    originals.emplace(original.id, std::move(original));
  // Credit totals are grouped by original invoice and later subtracted from unpaid totals.
  const CreditTotals credit_totals = invoices::credit_totals_by_original_invoice(credits);

  for (const ReportInvoice& d : data.invoice_list) {
    // Each final invoice lands in at most one of paid, overdue and waiting, tested in that order.
    // The lists hold pointers into invoice_list, so that vector must not change size afterwards.
    if (d.is_paid())
      data.paid.push_back(&d);
    else if (d.is_overdue(today))
      data.overdue.push_back(&d);
    else if (d.is_waiting(today))
      data.waiting.push_back(&d);
  }

  // Unpaid documents: open final invoices, then active advance invoices
  // (each id once), ordered by number; fully credited ones are left out.
  // Each key once: reading a number is dearer than comparing.
  using Key = decltype(unpaid_sort_key(std::declval<const ReportInvoice&>()));
  struct Unpaid {
    Key key;
    const ReportInvoice* final = nullptr;
    const Invoice* advance = nullptr;
    Decimal total;
  };
  std::vector<Unpaid> unpaid;
  std::set<std::int64_t> seen;
  for (const ReportInvoice& d : data.invoice_list) {
    // The seen set keeps each id once across both loops; final invoices are taken first.
    if (!d.is_open() || !seen.insert(d.id).second) continue;
    const Decimal total = d.credit_adjusted_total(credit_totals);
    // A document whose credit-adjusted total is zero or less, because it is fully credited, is
    // left out.
    if (total > zero_money()) unpaid.push_back({unpaid_sort_key(d), &d, nullptr, total});
  }
  for (const Invoice& d : data.active_advances) {
    if (!seen.insert(d.id).second) continue;
    const Decimal total = invoices::credit_adjusted_invoice_total(d, credit_totals);
    if (total > zero_money()) unpaid.push_back({unpaid_sort_key(d), nullptr, &d, total});
  }
  std::sort(unpaid.begin(), unpaid.end(),
            [](const Unpaid& a, const Unpaid& b) { return a.key < b.key; });
  data.unpaid_documents.reserve(unpaid.size());
  // Every final-invoice row gets the label of a default-constructed Invoice.
  const std::string final_label = Invoice().document_type_label();
  for (const Unpaid& u : unpaid)
    data.unpaid_documents.push_back(
        u.final ? unpaid_row(*u.final, final_label, u.total, data)
                : unpaid_row(*u.advance, u.advance->document_type_label(), u.total, data));

  // Credit invoice rows.
  for (const Invoice& c : credits) {
    CreditNoteRow row;
    row.invoice = &c;
    row.number = c.invoice_number;
    auto original = originals.find(c.original_invoice);
    // The number shows as "-" when the original was not loaded.
    row.original_number = original == originals.end() ? "-" : original->second.invoice_number;
    // operator[] inserts an empty name for a client missing from the map.
    row.client = data.client_names[c.client];
    row.issue_date = c.issue_date;
    row.total = c.total;
    row.reason = c.credit_reason.empty() ? "-" : c.credit_reason_label();
    row.status = c.status_label();
    row.status_class = c.status_badge_class();
    data.credit_notes.push_back(std::move(row));
  }

  // Top clients: revenue per client less the period's credits of that client.
  std::map<std::int64_t, ClientTotalRow> by_client;
  for (const ReportInvoice& d : data.invoice_list) {
    auto [it, added] = by_client.try_emplace(d.client);
    // A newly added client row starts with its name, a zero sum and a zero count.
    if (added) it->second = {data.client_names[d.client], zero_money(), 0};
    it->second.total_sum += d.total;
    ++it->second.invoice_count;
  }
  for (const Invoice& c : credits)
    if (auto it = by_client.find(c.client); it != by_client.end()) it->second.total_sum -= c.total;
  for (auto& [id, row] : by_client) data.top_clients.push_back(std::move(row));
  sort_client_rows(data.top_clients);
  // The list is trimmed after sorting, so the highest totals are the ones kept.
  if (data.top_clients.size() > TOP_CLIENT_LIMIT) data.top_clients.resize(TOP_CLIENT_LIMIT);

  // Active advance invoices per client name, largest first.
  std::map<std::string, ClientTotalRow> by_name;
  // Rows are keyed by name, so two clients sharing a name merge into one row.
  for (const Invoice& d : data.active_advances) {
    const std::string& name = data.client_names[d.client];
    auto [it, added] = by_name.try_emplace(name, ClientTotalRow{name, zero_money(), 0});
    it->second.total_sum += d.total;
    ++it->second.invoice_count;
  }
  for (auto& [name, row] : by_name) data.active_advance_clients.push_back(std::move(row));
  // stable_sort keeps the map's alphabetical order among rows with equal totals.
  std::stable_sort(data.active_advance_clients.begin(), data.active_advance_clients.end(),
                   [](const auto& a, const auto& b) { return a.total_sum > b.total_sum; });

  // Monthly rows with the active advance invoices of each month.
  std::vector<MonthlyRow> rows =
      build_monthly_revenue(data.invoice_list, period.year(), today, credit_totals);
  // Advance invoices from another year are skipped; month n is added to rows[n - 1].
  for (const Invoice& d : data.active_advances)
    if (static_cast<int>(d.issue_date.year()) == period.year())
      rows[unsigned(d.issue_date.month()) - 1].active_advance_pending += d.total;
  // A monthly period keeps only its own month's row.
  if (period.month())
    data.monthly_rows = {rows[*period.month() - 1]};
  else
    data.monthly_rows = std::move(rows);

  data.overdue_summary = build_overdue_summary(data.invoice_list, today, credit_totals);

  // Sums credit-adjusted totals, unlike the paid total below, which sums raw totals.
  const auto adjusted_sum = [&](const std::vector<const ReportInvoice*>& list) {
    Decimal sum = zero_money();
    for (const ReportInvoice* d : list) sum += d->credit_adjusted_total(credit_totals);
    return sum;
  };
  data.issued_total = zero_money();
  for (const ReportInvoice& d : data.invoice_list) data.issued_total += d.total;
  data.issued_gross_total = data.issued_total;
  data.credit_notes_total = invoices::sum_invoice_totals(credits);
  // The net is the gross total less all active credit notes of the period.
  data.issued_net_total = data.issued_total - data.credit_notes_total;
  data.paid_total = zero_money();
  for (const ReportInvoice* d : data.paid) data.paid_total += d->total;
  data.paid_credit_notes_total = zero_money();
  // A credit counts toward paid credits only when its original was loaded and is a paid final
  // invoice.
  for (const Invoice& c : credits)
    if (auto it = originals.find(c.original_invoice);
        it != originals.end() && invoices::is_paid_final_invoice(it->second))
      data.paid_credit_notes_total += c.total;
  data.paid_net_total = data.paid_total - data.paid_credit_notes_total;
  data.waiting_total = adjusted_sum(data.waiting);
  data.overdue_total = adjusted_sum(data.overdue);
  data.active_advance_total = invoices::sum_invoice_totals(data.active_advances);
  data.unpaid_documents_total = zero_money();
  // This adds up row totals that are already credit-adjusted.
  for (const auto& row : data.unpaid_documents) data.unpaid_documents_total += row.total;
  return data;
}

UnpaidSummary unpaid_summary(const FinancialReportData& data) {
  // The count and total start from all unpaid rows; the overdue figures then take only rows with
  // overdue_days above zero.
  UnpaidSummary summary{data.unpaid_documents.size(), data.unpaid_documents_total, 0, zero_money()};
  for (const auto& row : data.unpaid_documents)
    if (row.overdue_days > 0) {
      ++summary.overdue_count;
      summary.overdue_total += row.total;
    }
  return summary;
}

std::vector<const UnpaidDocumentRow*> most_pressing_unpaid(const FinancialReportData& data,
                                                           std::size_t limit) {
  // Overdue rows come first (false sorts before true), the most days overdue first, then the
  // largest total, the earliest due date (or issue date when there is none), the number and
  // finally the id. A row 12 days overdue precedes one 5 days overdue.
  const auto key = [](const UnpaidDocumentRow* r) {
    return std::make_tuple(r->overdue_days <= 0, -r->overdue_days, -r->total,
                           sys_days(r->due_date.value_or(r->issue_date)), std::cref(r->number),
                           r->id);
  };
  std::vector<const UnpaidDocumentRow*> rows;
  rows.reserve(data.unpaid_documents.size());
  for (const auto& row : data.unpaid_documents) rows.push_back(&row);
  // A limit above the row count shrinks to that count; a limit of 0 gives an empty result.
  const std::size_t n = std::min(limit, rows.size());
  // Only the first n pointers are put in order; the rest are dropped by the resize below.
  std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n), rows.end(),
                    [&](const auto* a, const auto* b) { return key(a) < key(b); });
  rows.resize(n);
  return rows;
}

}  // namespace tarvelo::services
