// The documents loader of the dashboard and the reports.
#include "services/reports/report_documents.h"

#include <set>

#include "db/database.h"
#include "invoices/financial_status.h"
#include "invoices/unpaid_set.h"
#include "support/clock.h"

namespace tarvelo::services {

namespace {

// This column order fixes the indices that run reads. Column 18, the client's name, exists only
// when kWithName follows.
constexpr std::string_view kColumns =
    "SELECT i.id, i.company_profile_id, i.client_id, i.invoice_number, i.document_type, "
    "i.issue_date, i.due_date, i.currency, i.status, i.subtotal, i.vat_total, i.total, "
    "i.created_at, i.original_invoice_id, i.converted_invoice_id, i.credit_reason, "
    "i.credit_reason_other, i.xml_validation_status";
// The LEFT JOIN keeps documents whose client row is absent.
constexpr std::string_view kWithName =
    ", c.name FROM invoices_invoice i LEFT JOIN clients_client c ON c.id = i.client_id ";
constexpr std::string_view kWithoutName = " FROM invoices_invoice i ";

// Money is stored as integer cents: 12345 gives 123.45.
support::Decimal money_at(const db::Statement& stmt, int column) {
  return support::Decimal::from_minor(stmt.get_int(column), 2);
}

// `names` decides both whether the client join is added and whether its column is read. With null,
// both are skipped.
std::vector<invoices::Invoice> run(std::string_view tail, const std::vector<db::Value>& params,
                                   ClientNames* names) {
  std::string sql(kColumns);
  sql += names ? kWithName : kWithoutName;
  sql += tail;
  db::Statement stmt = db::connection().prepare_cached(sql);
  stmt.bind_values(params);
  std::vector<invoices::Invoice> out;
  out.reserve(256);
  while (stmt.step()) {
    invoices::Invoice& d = out.emplace_back();
    d.id = stmt.get_int(0);
    d.company_profile = stmt.get_int(1);
    d.client = stmt.get_int(2);
    d.invoice_number = stmt.get_text(3);
    d.document_type = stmt.get_text(4);
    // An unreadable issue date becomes a default year_month_day. A null due date stays empty.
    d.issue_date =
        support::parse_iso_date(stmt.get_text(5)).value_or(std::chrono::year_month_day{});
    if (!stmt.is_null(6)) d.due_date = support::parse_iso_date(stmt.get_text(6));
    d.currency = stmt.get_text(7);
    d.status = stmt.get_text(8);
    d.subtotal = money_at(stmt, 9);
    d.vat_total = money_at(stmt, 10);
    d.total = money_at(stmt, 11);
    d.created_at = stmt.get_text(12);
    d.original_invoice = stmt.get_int(13);
    d.converted_invoice = stmt.get_int(14);
    d.credit_reason = stmt.get_text(15);
    d.credit_reason_other = stmt.get_text(16);
    d.xml_validation_status = stmt.get_text(17);
    // Only the first row of each client reads the name column.
    if (names && names->find(d.client) == names->end()) names->emplace(d.client, stmt.get_text(18));
  }
  return out;
}

}  // namespace

std::vector<invoices::Invoice> select_documents(std::string_view tail,
                                                const std::vector<db::Value>& params,
                                                ClientNames& names) {
  return run(tail, params, &names);
}

std::vector<invoices::Invoice> select_documents(std::string_view tail,
                                                const std::vector<db::Value>& params) {
  return run(tail, params, nullptr);
}

namespace {

// The client ids of `documents` (anything with a `client` id).
template <class Documents>
std::vector<std::int64_t> client_ids(const Documents& documents) {
  // Ids may repeat; add_client_names removes duplicates.
  std::vector<std::int64_t> ids;
  ids.reserve(documents.size());
  for (const auto& d : documents) ids.push_back(d.client);
  return ids;
}

}  // namespace

// The set drops duplicates and clients already named, and no query runs when none are missing.
void add_client_names(const std::vector<std::int64_t>& clients, ClientNames& names) {
  std::set<std::int64_t> missing;
  for (std::int64_t id : clients)
    if (names.find(id) == names.end()) missing.insert(id);
  if (missing.empty()) return;
  db::Statement stmt = db::connection().prepare_cached(
      "SELECT id, name FROM clients_client WHERE id IN (SELECT value FROM json_each(?))");
  // All ids go in one JSON parameter, so the statement text is the same for any number of ids.
  stmt.bind(1, json_id_array(missing));
  while (stmt.step()) names.emplace(stmt.get_int(0), stmt.get_text(1));
}

void add_client_names(const std::vector<invoices::Invoice>& documents, ClientNames& names) {
  add_client_names(client_ids(documents), names);
}

void add_client_names(const std::vector<ReportInvoice>& invoices, ClientNames& names) {
  add_client_names(client_ids(invoices), names);
}

bool ReportInvoice::is_paid() const { return invoices::FINAL_PAID_STATUSES.count(status) > 0; }
bool ReportInvoice::is_open() const { return invoices::is_unpaid_final_status(status); }
// Strictly above zero, so an invoice whose credits reach its total owes nothing.
bool ReportInvoice::owes_something(const std::map<std::int64_t, support::Decimal>& credited) const {
  return credit_adjusted_total(credited) > support::Decimal();
}
// An invoice without a due date is never overdue. One due today is not yet overdue, because the
// comparison is strict.
bool ReportInvoice::is_overdue(std::chrono::year_month_day today) const {
  return is_open() && due_date && *due_date < today;
}
// Open invoices without a due date therefore count as waiting.
bool ReportInvoice::is_waiting(std::chrono::year_month_day today) const {
  return is_open() && !is_overdue(today);
}
support::Decimal ReportInvoice::credit_adjusted_total(
    const std::map<std::int64_t, support::Decimal>& credited) const {
  // Credits are looked up by this invoice's id and the result is clamped: 100.00 with 120.00
  // credited gives 0.00.
  support::Decimal adjusted = total;
  if (auto it = credited.find(id); it != credited.end()) adjusted -= it->second;
  const support::Decimal zero = support::Decimal::from_minor(0, 2);
  return adjusted < zero ? zero : adjusted;
}

namespace {

// `sql` must select id, client, number, status, issue date, due date and total in that order.
// `count` keeps its default of 1.
std::vector<ReportInvoice> read_report_invoices(std::string_view sql,
                                                const std::vector<db::Value>& params) {
  db::Statement stmt = db::connection().prepare_cached(std::string(sql));
  stmt.bind_values(params);
  std::vector<ReportInvoice> out;
  out.reserve(1024);
  while (stmt.step()) {
    ReportInvoice& d = out.emplace_back();
    d.id = stmt.get_int(0);
    d.client = stmt.get_int(1);
    d.invoice_number = stmt.get_text(2);
    d.status = stmt.get_text(3);
    d.issue_date =
        support::parse_iso_date(stmt.get_text(4)).value_or(std::chrono::year_month_day{});
    if (!stmt.is_null(5)) d.due_date = support::parse_iso_date(stmt.get_text(5));
    d.total = money_at(stmt, 6);
  }
  return out;
}

}  // namespace

// Dates are bound as ISO text, whose text order is date order, so `end` is excluded by the strict
// `<`.
std::vector<ReportInvoice> select_report_invoices(std::chrono::year_month_day start,
                                                  std::chrono::year_month_day end) {
  // Every column read lies in inv_report_idx: the wide rows stay unread.
  return read_report_invoices(
      "SELECT id, client_id, invoice_number, status, issue_date, due_date, total "
      "FROM invoices_invoice WHERE document_type = 'invoice' AND issue_date >= ? AND "
      "issue_date < ? AND status NOT IN ('draft', 'cancelled') "
      "ORDER BY issue_date DESC, created_at DESC, id DESC",
      {iso(start), iso(end)});
}

// The status condition comes first in the WHERE, before the date range, as built by
// unpaid_final_status_sql.
std::vector<ReportInvoice> select_open_report_invoices(std::chrono::year_month_day start,
                                                       std::chrono::year_month_day end) {
  // The WHERE holds inv_open_report_idx's own condition, so SQLite reads
  // that partial index: the period's open invoices, not all of its invoices.
  return read_report_invoices(
      "SELECT id, client_id, invoice_number, status, issue_date, due_date, total "
      "FROM invoices_invoice WHERE document_type = 'invoice' "
      "AND " +
          invoices::unpaid_final_status_sql("") +
          " "
          "AND issue_date >= ? AND issue_date < ? "
          "ORDER BY issue_date DESC, created_at DESC, id DESC",
      {iso(start), iso(end)});
}

// `tail` supplies everything after the table name, and its `?` placeholders match `params` in
// order.
std::vector<ReportInvoice> select_report_invoices_where(std::string_view tail,
                                                        const std::vector<db::Value>& params) {
  return read_report_invoices(
      "SELECT id, client_id, invoice_number, status, issue_date, due_date, total "
      "FROM invoices_invoice " +
          std::string(tail),
      params);
}

// Used for every date bound in these queries.
std::string iso(std::chrono::year_month_day date) { return support::format_iso_date(date); }

}  // namespace tarvelo::services
