// The financial report of a period.
#include "services/reports/financial_report_data.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "db/database.h"
#include "invoices/document_numbers.h"
#include "invoices/financial_status.h"
#include "invoices/unpaid_set.h"
#include "services/reports/issued_totals.h"
#include "services/reports/report_format.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::services {

namespace {

using invoices::Invoice;
using std::chrono::sys_days;
using std::chrono::year_month_day;
using support::Decimal;

// One invoice as the report counts it, taken apart from its kept group.
ReportInvoice report_invoice_of(const Invoice& d) {
  ReportInvoice one;
  one.id = d.id;
  one.client = d.client;
  one.invoice_number = d.invoice_number;
  one.status = d.status;
  one.issue_date = d.issue_date;
  one.due_date = d.due_date;
  one.total = d.total;
  return one;
}

std::vector<db::Value> period_params(const ReportPeriod& period) {
  return {iso(period.start_date()), iso(period.end_date_exclusive())};
}

// The unpaid list's order: the number's date code (as text) and sequence,
// else the issue date as YYMMDD with sequence 0; then issue date and id.
template <class Document>
auto unpaid_sort_key(const Document& d) {
  auto parts = invoices::parse_document_number(d.invoice_number);
  std::string code = parts ? parts->date_code : invoices::document_date_code(d.issue_date);
  return std::make_tuple(code, parts ? parts->number : 0, sys_days(d.issue_date), d.id);
}

// An unpaid row of an open final invoice or an active advance invoice.
template <class Document>
UnpaidDocumentRow unpaid_row(const Document& d, std::string type, const Decimal& total,
                             const FinancialReportData& data) {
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

void sort_client_rows(std::vector<ClientTotalRow>& rows) {
  std::vector<std::pair<std::string, ClientTotalRow>> keyed;
  for (auto& r : rows) keyed.emplace_back(support::casefold(r.client__name), std::move(r));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.total_sum != b.second.total_sum) return a.second.total_sum > b.second.total_sum;
    return a.first < b.first;
  });
  rows.clear();
  for (auto& [key, r] : keyed) rows.push_back(std::move(r));
}

// The period's closed final invoices (neither open, draft nor cancelled),
// from the figures the database keeps per issue date, status and due date:
// a busy year is a few thousand groups, not every invoice. Each group is one
// record with the group's sum (id 0: no credit applies to it); an invoice of
// a credit of the period is taken out of its group and kept as itself, so
// its credit adjusts it alone, as when every invoice was read.
struct ClosedFigures {
  std::vector<ReportInvoice> groups;
  std::int64_t invoice_count = 0, paid_count = 0;
  Decimal issued_total = zero_money(), paid_total = zero_money();
};

ClosedFigures closed_invoice_figures(const ReportPeriod& period,
                                     const std::map<std::int64_t, Invoice>& credited) {
  ClosedFigures out;
  // Keyed as stored: issue date, status, due date (empty for none).
  using GroupKey = std::tuple<std::string, std::string, std::optional<std::string>>;
  std::map<GroupKey, std::size_t> at;
  db::Statement s = db::connection().prepare_cached(
      "SELECT issue_date, status, due_date, document_count, total FROM invoices_invoicefigure "
      "WHERE document_type = 'invoice' AND issue_date >= ? AND issue_date < ? "
      "AND status IN ('paid', 'credited') AND currency = 'EUR'");
  s.bind_all(iso(period.start_date()), iso(period.end_date_exclusive()));
  while (s.step()) {
    ReportInvoice& g = out.groups.emplace_back();
    std::optional<std::string> due;
    if (!s.is_null(2)) due = s.get_text(2);
    g.status = s.get_text(1);
    g.issue_date = support::parse_iso_date(s.get_text(0)).value_or(year_month_day{});
    if (due) g.due_date = support::parse_iso_date(*due);
    g.total = Decimal::from_minor(s.get_int(4), 2);
    const std::int64_t n = s.get_int(3);
    out.invoice_count += n;
    out.issued_total += g.total;
    if (g.is_paid()) {
      out.paid_count += n;
      out.paid_total += g.total;
    }
    at.emplace(GroupKey{s.get_text(0), g.status, due}, out.groups.size() - 1);
  }
  for (const auto& [id, d] : credited) {
    if (!invoices::is_final_invoice(d) || d.currency != invoices::HOME_CURRENCY) continue;
    std::optional<std::string> due;
    if (d.due_date) due = iso(*d.due_date);
    auto group = at.find(GroupKey{iso(d.issue_date), d.status, due});
    if (group == at.end()) continue;  // open, or not of the period
    out.groups[group->second].total -= d.total;
    out.groups.push_back(report_invoice_of(d));
  }
  return out;
}

// The period's open final invoices (neither paid, credited, draft nor
// cancelled) from the kept figures per issue date, status and due date: one
// record per group with its count and sum. An invoice a credit adjusts (any
// of `credited` that is open), or whose total is not above 0.00, is taken
// out of its group and kept as itself: only for those does what the report
// shows of each differ from its share of the group's sum.
std::vector<ReportInvoice> open_invoice_figures(const ReportPeriod& period,
                                                const std::map<std::int64_t, Invoice>& credited) {
  using GroupKey = std::tuple<std::string, std::string, std::optional<std::string>>;
  std::map<GroupKey, std::size_t> at;
  std::vector<ReportInvoice> out;
  db::Statement s = db::connection().prepare_cached(
      "SELECT issue_date, status, due_date, document_count, total FROM invoices_invoicefigure "
      "WHERE document_type = 'invoice' AND issue_date >= ? AND issue_date < ? "
      "AND " +
      invoices::unpaid_final_status_sql("") + " AND currency = 'EUR'");
  s.bind_all(iso(period.start_date()), iso(period.end_date_exclusive()));
  while (s.step()) {
    ReportInvoice& g = out.emplace_back();
    std::optional<std::string> due;
    if (!s.is_null(2)) due = s.get_text(2);
    g.status = s.get_text(1);
    g.issue_date = support::parse_iso_date(s.get_text(0)).value_or(year_month_day{});
    if (due) g.due_date = support::parse_iso_date(*due);
    g.count = s.get_int(3);
    g.total = Decimal::from_minor(s.get_int(4), 2);
    at.emplace(GroupKey{s.get_text(0), g.status, due}, out.size() - 1);
  }
  // inv_open_nonpositive_idx holds these; the condition is written as there
  // (and the index named: without statistics SQLite would take a wider one).
  std::vector<ReportInvoice> single = select_report_invoices_where(
      "INDEXED BY inv_open_nonpositive_idx WHERE document_type = 'invoice' "
      "AND " +
          invoices::unpaid_final_status_sql("") +
          " AND total <= 0 "
          "AND issue_date >= ? AND issue_date < ? AND currency = 'EUR'",
      period_params(period));
  std::set<std::int64_t> ids;
  for (const ReportInvoice& d : single) ids.insert(d.id);
  for (const auto& [id, d] : credited) {
    if (!invoices::is_final_invoice(d) || d.currency != invoices::HOME_CURRENCY || ids.count(id))
      continue;
    std::optional<std::string> due;
    if (d.due_date) due = iso(*d.due_date);
    // Closed, or not of the period.
    if (!at.count(GroupKey{iso(d.issue_date), d.status, due})) continue;
    single.push_back(report_invoice_of(d));
  }
  for (const ReportInvoice& d : single) {
    std::optional<std::string> due;
    if (d.due_date) due = iso(*d.due_date);
    auto group = at.find(GroupKey{iso(d.issue_date), d.status, due});
    if (group == at.end()) continue;
    --out[group->second].count;
    out[group->second].total -= d.total;
  }
  std::erase_if(out, [](const ReportInvoice& g) { return g.count <= 0; });
  out.insert(out.end(), single.begin(), single.end());
  return out;
}

// The open final invoices of the period a kept group stands for (total
// above 0.00, no credit of the period) that can be among the `limit` most
// pressing unpaid documents: the earliest due among the overdue ones
// (read in due order from inv_overdue_due_idx, whose condition is written
// as there), then, when those are fewer, the largest of the others.
std::vector<ReportInvoice> pressing_open_invoices(const ReportPeriod& period, year_month_day today,
                                                  const std::vector<ReportInvoice>& records,
                                                  std::size_t limit) {
  std::vector<std::int64_t> single;
  for (const ReportInvoice& d : records)
    if (d.id) single.push_back(d.id);
  const std::string open = "WHERE document_type = 'invoice' AND " +
                           invoices::overdue_index_status_sql("") +
                           " "
                           "AND " +
                           invoices::unpaid_final_status_sql("") +
                           " AND total > 0 "
                           "AND issue_date >= ? AND issue_date < ? AND currency = 'EUR' "
                           "AND id NOT IN (SELECT value FROM json_each(?)) ";
  const std::vector<db::Value> range = period_params(period);
  std::vector<db::Value> params = {range[0], range[1], db::Value(json_id_array(single)),
                                   db::Value(iso(today)),
                                   db::Value(static_cast<std::int64_t>(limit))};
  std::vector<ReportInvoice> out = select_report_invoices_where(
      "INDEXED BY inv_overdue_due_idx " + open +
          "AND due_date < ? ORDER BY due_date, total DESC, invoice_number, id LIMIT ?",
      params);
  if (out.size() < limit) {
    params.back() = static_cast<std::int64_t>(limit - out.size());
    std::vector<ReportInvoice> more = select_report_invoices_where(
        open +
            "AND (due_date IS NULL OR due_date >= ?) "
            "ORDER BY total DESC, COALESCE(due_date, issue_date), invoice_number, id LIMIT ?",
        params);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// The period's final invoices (neither draft nor cancelled) per client, in
// client id order: from the sums the database keeps per year and client for
// a year, per month and client for a month, not from every invoice of the
// period.
std::map<std::int64_t, ClientTotalRow> client_revenue(const ReportPeriod& period) {
  const auto month = [](year_month_day date) { return iso(date).substr(0, 7); };
  db::Statement s = db::connection().prepare_cached(
      period.is_year()
          ? "SELECT client_id, document_count, total FROM invoices_invoiceclientyearfigure "
            "WHERE year = ? AND currency = 'EUR'"
          : "SELECT client_id, document_count, total FROM invoices_invoiceclientmonthfigure "
            "WHERE month >= ? AND month < ? AND currency = 'EUR'");
  if (period.is_year())
    s.bind_all(iso(period.start_date()).substr(0, 4));
  else
    s.bind_all(month(period.start_date()), month(period.end_date_exclusive()));
  std::unordered_map<std::int64_t, std::pair<std::int64_t, std::int64_t>> sums;  // count, cents
  while (s.step()) {
    auto& [count, cents] = sums[s.get_int(0)];
    count += s.get_int(1);
    cents += s.get_int(2);
  }
  std::map<std::int64_t, ClientTotalRow> out;
  for (const auto& [client, sum] : sums)
    out.emplace(client,
                ClientTotalRow{std::string(), Decimal::from_minor(sum.second, 2), sum.first});
  return out;
}

void add_client_names(const std::map<std::int64_t, ClientTotalRow>& rows, ClientNames& names) {
  std::vector<std::int64_t> clients;
  clients.reserve(rows.size());
  for (const auto& [id, row] : rows) clients.push_back(id);
  services::add_client_names(clients, names);
}

// The period's active advance invoices and applicable credit invoices (in
// the home currency: other currencies are summed apart), with their clients'
// names; returns the final invoices those credits correct, by id.
std::map<std::int64_t, Invoice> read_period_documents(FinancialReportData& data) {
  const auto range = period_params(data.period);
  data.active_advances = select_documents(
      "WHERE i.document_type = 'proforma' AND i.issue_date >= ? AND i.issue_date < ? "
      "AND " +
          invoices::active_advance_status_sql("i") +
          " AND i.currency = 'EUR' "
          "ORDER BY i.issue_date DESC, i.created_at DESC, i.id DESC",
      range);
  data.credit_invoices = select_documents(
      "WHERE i.document_type = 'credit' AND i.issue_date >= ? AND i.issue_date < ? "
      "AND " +
          invoices::applicable_credit_status_sql("i") +
          " AND i.currency = 'EUR' "
          "ORDER BY i.issue_date, i.invoice_number, i.id",
      range);
  services::add_client_names(data.active_advances, data.client_names);
  services::add_client_names(data.credit_invoices, data.client_names);
  std::map<std::int64_t, Invoice> originals;
  for (Invoice& original :
       select_documents("WHERE i.id IN (SELECT original_invoice_id FROM invoices_invoice WHERE "
                        "document_type = 'credit' AND " +
                            invoices::applicable_credit_status_sql("") +
                            " AND issue_date >= ? AND "
                            "issue_date < ? AND currency = 'EUR')",
                        range))
    originals.emplace(original.id, std::move(original));
  return originals;
}

// The number of the period's final invoices and of the paid, waiting and
// overdue ones, and what the waiting and the overdue ones come to less the
// period's credits (`credit_totals`).
void count_open_invoices(FinancialReportData& data, const ClosedFigures& closed,
                         const CreditTotals& credit_totals) {
  const year_month_day today = data.report_date;
  data.invoice_count = closed.invoice_count;
  data.paid_count = closed.paid_count;
  data.waiting_total = data.overdue_total = zero_money();
  for (const ReportInvoice& d : data.open_invoices) {
    data.invoice_count += d.count;
    // What owes nothing (a 0,00 invoice) is neither waiting nor overdue.
    if (!d.owes_something(credit_totals)) continue;
    if (d.is_overdue(today)) {
      data.overdue_count += d.count;
      data.overdue_total += d.credit_adjusted_total(credit_totals);
    } else if (d.is_waiting(today)) {
      data.waiting_count += d.count;
      data.waiting_total += d.credit_adjusted_total(credit_totals);
    }
  }
}

// Unpaid documents: the period's open final invoices whose totals less the
// period's credits (`credit_totals`) are above 0.00, each id once, ordered
// by number, with that credit-adjusted total. Advance invoices are not among them: they carry no
// payment state, and the active ones are shown apart. All are counted and summed; as rows only
// those that can be among the most pressing: the kept groups' pressing ones and the open invoices
// seen one by one.
void collect_unpaid_documents(FinancialReportData& data, const std::vector<ReportInvoice>& pressing,
                              const CreditTotals& credit_totals) {
  const year_month_day today = data.report_date;
  // Each key once: reading a number is dearer than comparing.
  using Key = decltype(unpaid_sort_key(std::declval<const ReportInvoice&>()));
  struct Unpaid {
    Key key;
    const ReportInvoice* final = nullptr;
    Decimal total;
  };
  UnpaidSummary& unpaid_totals = data.unpaid;
  unpaid_totals.total = unpaid_totals.overdue_total = zero_money();
  const auto count_unpaid = [&](std::int64_t n, const Decimal& total,
                                const std::optional<year_month_day>& due) {
    unpaid_totals.count += static_cast<std::size_t>(n);
    unpaid_totals.total += total;
    if (due && *due < today) {
      unpaid_totals.overdue_count += static_cast<std::size_t>(n);
      unpaid_totals.overdue_total += total;
    }
  };
  std::vector<Unpaid> unpaid;
  std::set<std::int64_t> seen;
  for (const ReportInvoice& d : data.open_invoices) {
    if (!d.id) {
      // A group's invoices each show their own total, above 0.00.
      count_unpaid(d.count, d.total, d.due_date);
      continue;
    }
    if (!seen.insert(d.id).second || !d.owes_something(credit_totals)) continue;
    const Decimal total = d.credit_adjusted_total(credit_totals);
    count_unpaid(1, total, d.due_date);
    unpaid.push_back({unpaid_sort_key(d), &d, total});
  }
  for (const ReportInvoice& d : pressing)
    if (seen.insert(d.id).second) unpaid.push_back({unpaid_sort_key(d), &d, d.total});
  std::sort(unpaid.begin(), unpaid.end(),
            [](const Unpaid& a, const Unpaid& b) { return a.key < b.key; });
  data.unpaid_documents.reserve(unpaid.size());
  const std::string final_label = Invoice().document_type_label();
  for (const Unpaid& u : unpaid)
    data.unpaid_documents.push_back(unpaid_row(*u.final, final_label, u.total, data));
}

void collect_credit_note_rows(FinancialReportData& data,
                              const std::map<std::int64_t, Invoice>& originals) {
  for (const Invoice& c : data.credit_invoices) {
    CreditNoteRow row;
    row.invoice = &c;
    row.number = c.invoice_number;
    auto original = originals.find(c.original_invoice);
    row.original_number = original == originals.end() ? "-" : original->second.invoice_number;
    row.client = data.client_names[c.client];
    row.issue_date = c.issue_date;
    row.total = c.total;
    row.reason = c.credit_reason.empty() ? "-" : c.credit_reason_label();
    row.status = c.status_label();
    row.status_class = c.status_badge_class();
    data.credit_notes.push_back(std::move(row));
  }
}

// Top clients: revenue per client less the period's credits of that client.
// Names only for the clients that can be among the first: those whose sum
// reaches the last place's (ties there go by name).
void collect_top_clients(FinancialReportData& data) {
  std::map<std::int64_t, ClientTotalRow> by_client = client_revenue(data.period);
  for (const Invoice& c : data.credit_invoices)
    if (auto it = by_client.find(c.client); it != by_client.end()) it->second.total_sum -= c.total;
  keep_top_candidates(by_client, TOP_CLIENT_LIMIT,
                      [](const auto& entry) { return entry.second.total_sum; });
  add_client_names(by_client, data.client_names);
  for (auto& [id, row] : by_client) row.client__name = data.client_names[id];
  for (auto& [id, row] : by_client) data.top_clients.push_back(std::move(row));
  sort_client_rows(data.top_clients);
  if (data.top_clients.size() > TOP_CLIENT_LIMIT) data.top_clients.resize(TOP_CLIENT_LIMIT);
}

// Active advance invoices per client name, largest first.
void collect_active_advance_clients(FinancialReportData& data) {
  std::map<std::string, ClientTotalRow> by_name;
  for (const Invoice& d : data.active_advances) {
    const std::string& name = data.client_names[d.client];
    auto [it, added] = by_name.try_emplace(name, ClientTotalRow{name, zero_money(), 0});
    it->second.total_sum += d.total;
    ++it->second.invoice_count;
  }
  for (auto& [name, row] : by_name) data.active_advance_clients.push_back(std::move(row));
  std::stable_sort(data.active_advance_clients.begin(), data.active_advance_clients.end(),
                   [](const auto& a, const auto& b) { return a.total_sum > b.total_sum; });
}

// Monthly rows with the active advance invoices of each month.
void collect_monthly_rows(FinancialReportData& data, const ClosedFigures& closed,
                          const CreditTotals& credits) {
  const ReportPeriod& period = data.period;
  std::vector<ReportInvoice> month_figures = closed.groups;
  month_figures.insert(month_figures.end(), data.open_invoices.begin(), data.open_invoices.end());
  std::vector<MonthlyRow> rows =
      build_monthly_revenue(month_figures, period.year(), data.report_date, credits);
  for (const Invoice& d : data.active_advances)
    if (static_cast<int>(d.issue_date.year()) == period.year())
      rows[unsigned(d.issue_date.month()) - 1].active_advance_pending += d.total;
  if (period.month())
    data.monthly_rows = {rows[*period.month() - 1]};
  else
    data.monthly_rows = std::move(rows);
}

void add_up_totals(FinancialReportData& data, const ClosedFigures& closed) {
  // The one source of what was issued, which the sales report's total takes too.
  const IssuedTotals issued = period_issued_totals(data.period);
  data.issued_total = issued.issued;
  data.issued_gross_total = data.issued_total;
  data.credit_notes_total = issued.credit_notes;
  data.issued_net_total = issued.net;
  data.paid_total = closed.paid_total;
  // What was paid net of the period's credits is the monthly table's paid
  // column added up (each paid invoice less the period's credits of it,
  // never below 0.00), so the key figure and the table's total are one
  // figure; the correction is what those credits took off.
  data.paid_net_total = zero_money();
  for (const MonthlyRow& row : data.monthly_rows) data.paid_net_total += row.paid;
  data.paid_credit_notes_total = data.paid_total - data.paid_net_total;
  data.active_advance_total = invoices::sum_invoice_totals(data.active_advances);
  data.unpaid_documents_total = data.unpaid.total;
}

// The period's figures in each currency other than the home one, summed per
// currency (never into the home figures): from the kept figures, and the
// open invoices' totals less the period's credits of them (they are few,
// read from inv_open_other_currency_idx, whose condition is written as
// there).
std::map<std::string, CurrencyFigures> other_currency_figures(const ReportPeriod& period,
                                                              year_month_day today) {
  std::map<std::string, CurrencyFigures> out;
  const std::vector<db::Value> range = period_params(period);
  db::Statement kept = db::connection().prepare_cached(
      "SELECT currency, "
      "SUM(CASE WHEN document_type = 'invoice' AND status NOT IN ('draft', 'cancelled') "
      "THEN total ELSE 0 END), "
      "SUM(CASE WHEN document_type = 'credit' AND " +
      invoices::applicable_credit_status_sql("") +
      " "
      "THEN total ELSE 0 END), "
      "SUM(CASE WHEN document_type = 'proforma' AND " +
      invoices::active_advance_status_sql("") +
      " "
      "THEN total ELSE 0 END), "
      "SUM(CASE WHEN document_type = 'invoice' AND status NOT IN ('draft', 'cancelled') "
      "THEN document_count ELSE 0 END) "
      "FROM invoices_invoicefigure WHERE issue_date >= ? AND issue_date < ? "
      "AND currency <> 'EUR' GROUP BY currency");
  kept.bind_values(range);
  while (kept.step()) {
    CurrencyFigures& f = out[kept.get_text(0)];
    f.issued = Decimal::from_minor(kept.get_int(1), 2);
    f.credit_notes = Decimal::from_minor(kept.get_int(2), 2);
    f.issued_net = f.issued - f.credit_notes;
    f.active_advances = Decimal::from_minor(kept.get_int(3), 2);
    f.invoice_count = kept.get_int(4);
  }
  db::Statement open = db::connection().prepare_cached(
      "SELECT i.currency, i.total, i.due_date, "
      "(SELECT COALESCE(SUM(credit.total), 0) FROM invoices_invoice credit "
      "WHERE credit.document_type = 'credit' AND " +
      invoices::applicable_credit_status_sql("credit") +
      " AND credit.original_invoice_id = i.id "
      "AND credit.issue_date >= ? AND credit.issue_date < ?) "
      "FROM invoices_invoice i INDEXED BY inv_open_other_currency_idx "
      "WHERE i.document_type = 'invoice' "
      "AND " +
      invoices::unpaid_final_status_sql("i") +
      " "
      "AND i.issue_date >= ? AND i.issue_date < ? AND i.currency <> 'EUR'");
  // The credits' period first (the sum's parameters), then the invoices'.
  open.bind_values({range[0], range[1], range[0], range[1]});
  while (open.step()) {
    const std::int64_t owed = open.get_int(1) - open.get_int(3);
    if (owed <= 0) continue;
    CurrencyFigures& f = out[open.get_text(0)];
    if (!open.is_null(2) && open.get_text(2) < iso(today))
      f.overdue += Decimal::from_minor(owed, 2);
    else
      f.waiting += Decimal::from_minor(owed, 2);
  }
  return out;
}

}  // namespace

FinancialReportData build_financial_report_data(const ReportPeriod& period,
                                                std::optional<year_month_day> given_today) {
  FinancialReportData data;
  data.period = period;
  data.report_date = given_today ? *given_today : support::riga_today();
  const std::map<std::int64_t, Invoice> originals = read_period_documents(data);
  // Every figure of the period is net of the period's credits alone: a credit
  // issued in another period changes that period's figures, not these.
  const CreditTotals credits = invoices::credit_totals_by_original_invoice(data.credit_invoices);
  const ClosedFigures closed = closed_invoice_figures(period, originals);
  // The open final invoices in groups from the kept figures too; only those
  // that must be seen one by one as records.
  data.open_invoices = open_invoice_figures(period, originals);
  const std::vector<ReportInvoice> pressing =
      pressing_open_invoices(period, data.report_date, data.open_invoices, UNPAID_DOCUMENT_LIMIT);
  add_client_names(data.open_invoices, data.client_names);
  add_client_names(pressing, data.client_names);
  count_open_invoices(data, closed, credits);
  collect_unpaid_documents(data, pressing, credits);
  collect_credit_note_rows(data, originals);
  collect_top_clients(data);
  collect_active_advance_clients(data);
  collect_monthly_rows(data, closed, credits);
  data.overdue_summary = build_overdue_summary(data.open_invoices, data.report_date, credits);
  add_up_totals(data, closed);
  data.other_currencies = other_currency_figures(period, data.report_date);
  return data;
}

UnpaidSummary unpaid_summary(const FinancialReportData& data) { return data.unpaid; }

std::vector<const UnpaidDocumentRow*> most_pressing_unpaid(const FinancialReportData& data,
                                                           std::size_t limit) {
  const auto key = [](const UnpaidDocumentRow* r) {
    return std::make_tuple(r->overdue_days <= 0, -r->overdue_days, -r->total,
                           sys_days(r->due_date.value_or(r->issue_date)), std::cref(r->number),
                           r->id);
  };
  std::vector<const UnpaidDocumentRow*> rows;
  rows.reserve(data.unpaid_documents.size());
  for (const auto& row : data.unpaid_documents) rows.push_back(&row);
  const std::size_t n = std::min({limit, UNPAID_DOCUMENT_LIMIT, rows.size()});
  std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n), rows.end(),
                    [&](const auto* a, const auto* b) { return key(a) < key(b); });
  rows.resize(n);
  return rows;
}

}  // namespace tarvelo::services
