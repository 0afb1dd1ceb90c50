// Payment, revenue and credit states of documents, their queries and sums.
#include "invoices/financial_status.h"

#include <algorithm>

#include "db/database.h"
#include "framework/model_query.h"
#include "invoices/unpaid_set.h"
#include "products/decimal_fields.h"
#include "support/clock.h"

namespace tarvelo::invoices {

namespace {

using framework::Op;
using framework::Query;

// Resolves the day every date rule below compares against: the caller's date when one is given,
// otherwise support::riga_today().
std::chrono::year_month_day today_or_riga(OptionalDate today) {
  return today ? *today : support::riga_today();
}

// The period's issue-date bounds on `query`.
Query& in_period(Query& query, const Period& period) {
  // A start and end pair wins over a year. A year Y becomes issue_date from January 1 of Y up to,
  // but not including, January 1 of Y+1. A start with no end falls through to the year branch when
  // a year is set.
  if (period.start && period.end) {
    query.where("issue_date", Op::Ge, support::format_iso_date(*period.start))
        .where("issue_date", Op::Lt, support::format_iso_date(*period.end));
  } else if (period.year) {
    using std::chrono::January;
    using std::chrono::year;
    query.where("issue_date", Op::Ge, support::format_iso_date(year(*period.year) / January / 1))
        .where("issue_date", Op::Lt,
               support::format_iso_date(year(*period.year + 1) / January / 1));
  }
  // With neither bounds nor a year, the query comes back unchanged, so the period covers every
  // issue date.
  return query;
}

// The shared filter behind the queryset functions: one document type, optionally without drafts,
// optionally limited to a status set (a null pointer means any status), then the period bounds.
std::vector<Invoice> documents(std::string_view type, const Period& period,
                               const StatusSet* statuses, bool drop_drafts) {
  Query query;
  query.where("document_type", type);
  if (drop_drafts) query.where("status", Op::Ne, STATUS_DRAFT);
  if (statuses) query.where_in("status", status_values(*statuses));
  return invoice_model().list(in_period(query, period));
}

}  // namespace

// For alias "i" and {prepared, sent} this gives "i.status IN ('prepared', 'sent')". The texts
// follow the std::set's sorted order, which is the order the partial indexes must repeat term by
// term.
std::string status_list_sql(std::string_view alias, const StatusSet& statuses, bool negated) {
  std::string sql = alias.empty() ? "status" : std::string(alias) + ".status";
  sql += negated ? " NOT IN (" : " IN (";
  bool first = true;
  for (const std::string& status : statuses) {
    // The flag puts ", " before every status but the first.
    sql += (first ? "'" : ", '") + status + "'";
    first = false;
  }
  return sql + ")";
}

std::string applicable_credit_status_sql(std::string_view alias) {
  return status_list_sql(alias, APPLICABLE_CREDIT_NOTE_STATUSES);
}

std::string active_advance_status_sql(std::string_view alias) {
  return status_list_sql(alias, ACTIVE_ADVANCE_STATUSES);
}

// Each status becomes one bound value in set order, so where_in gets the same list status_list_sql
// writes out.
std::vector<db::Value> status_values(const StatusSet& statuses) {
  std::vector<db::Value> values;
  for (const auto& s : statuses) values.emplace_back(s);
  return values;
}

// A correlated subquery on the outer row's id. COALESCE turns "no applicable credit" into 0
// instead of NULL, so callers can subtract it from the total directly.
std::string applicable_credits_sql(std::string_view alias) {
  // The index's condition, written as there.
  return "(SELECT COALESCE(SUM(credit.total), 0) FROM invoices_invoice credit "
         "WHERE credit.document_type = 'credit' AND " +
         applicable_credit_status_sql("credit") +
         " AND credit.original_invoice_id = " + std::string(alias) + ".id)";
}

// Sends all ids as one JSON array bound to a single parameter and expanded by SQLite's json_each.
// One prepared statement then serves any number of ids; {7, 12} is bound as "[7,12]".
std::map<std::int64_t, support::Decimal> applicable_credit_totals(
    const std::vector<std::int64_t>& document_ids) {
  std::map<std::int64_t, support::Decimal> out;
  if (document_ids.empty()) return out;
  std::string ids = "[";
  // A size above 1 means something already follows "[", so a comma goes before every id but the
  // first.
  for (std::int64_t id : document_ids) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
  db::Statement s = db::connection().prepare(
      "SELECT i.id, " + applicable_credits_sql("i") +
      " FROM invoices_invoice i WHERE i.id IN (SELECT value FROM json_each(?))");
  s.bind(1, ids + "]");
  // Documents whose credit sum is 0 get no entry. Column 1 is the sum in minor units, read at two
  // decimals: 12100 becomes 121.00.
  while (s.step())
    if (const std::int64_t credited = s.get_int(1); credited != 0)
      out.emplace(s.get_int(0), support::Decimal::from_minor(credited, 2));
  return out;
}

// Gives an empty text for no totals. Without a home-currency total, the text begins directly with
// the " · Citās valūtās: " part. Other currencies keep the vector's order.
std::string owed_totals_text(const std::vector<CurrencyTotal>& totals) {
  std::string text;
  std::string others;
  for (const CurrencyTotal& t : totals) {
    const std::string amount = products::LocalDecimalField::display(t.amount, 2) + " " + t.currency;
    if (t.currency == HOME_CURRENCY)
      text = "Jāsaņem: " + amount;
    else
      others += (others.empty() ? "" : ", ") + amount;
  }
  if (!others.empty()) text += " · Citās valūtās: " + others;
  return text;
}

// INDEXED BY makes SQLite use inv_applicable_credit_idx or fail to prepare. The status term
// therefore comes from applicable_credit_status_sql with no alias, worded as the index's
// condition.
std::string applicable_credit_originals_sql() {
  return "SELECT original_invoice_id FROM invoices_invoice INDEXED BY inv_applicable_credit_idx "
         "WHERE document_type = 'credit' AND " +
         applicable_credit_status_sql("") + " AND original_invoice_id IS NOT NULL";
}

// The inner select yields NULL when the original's total is 0.00 or less, so HAVING fails and such
// a document is never settled. With a total of 100.00 and credits of 60.00 and 40.00, the sum
// 100.00 reaches it, and the document drops out. The IS NOT NULL term keeps NULL out of the NOT IN
// list, where it would make the test never true.
std::string owes_something_sql(std::string_view alias) {
  // The documents the credits settle (a total above 0.00 that their credits
  // reach), found once from the credits, which are few: a lookup per
  // document in that small set, not a sum of its credits per document.
  return "(" + std::string(alias) +
         ".id NOT IN (SELECT settled.original_invoice_id FROM invoices_invoice settled "
         "INDEXED BY inv_applicable_credit_idx WHERE settled.document_type = 'credit' AND " +
         applicable_credit_status_sql("settled") +
         " AND settled.original_invoice_id IS NOT NULL "
         "GROUP BY settled.original_invoice_id HAVING SUM(settled.total) >= "
         "(SELECT original.total FROM invoices_invoice original "
         "WHERE original.id = settled.original_invoice_id AND original.total > 0)))";
}

// Any status outside the excluded set counts as unpaid, including a status no list names.
bool is_unpaid_final_status(std::string_view status) {
  return FINAL_UNPAID_EXCLUDED_STATUSES.count(status) == 0;
}

// The SQL form of is_unpaid_final_status, via the negated list.
std::string unpaid_final_status_sql(std::string_view alias) {
  return status_list_sql(alias, FINAL_UNPAID_EXCLUDED_STATUSES, true);
}

std::string overdue_index_status_sql(std::string_view alias) {
  // Written as the indexes write it (paid before cancelled), not in the
  // set's order: SQLite matches a partial index's condition term by term.
  const std::string column = alias.empty() ? "status" : std::string(alias) + ".status";
  return column + " NOT IN ('paid', 'cancelled')";
}

// Combines three tests: a final invoice, a status outside the unpaid-excluded set, and not settled
// by its applicable credits.
std::string unpaid_final_invoice_sql(std::string_view alias) {
  return "(" + std::string(alias) + ".document_type = 'invoice' AND " +
         unpaid_final_status_sql(alias) + " AND " + owes_something_sql(alias) + ")";
}

bool is_final_invoice(const Invoice& document) {
  return document.document_type == DOCUMENT_TYPE_INVOICE;
}
bool is_advance_invoice(const Invoice& document) {
  return document.document_type == DOCUMENT_TYPE_PROFORMA;
}
bool is_paid_final_invoice(const Invoice& document) {
  return is_final_invoice(document) && FINAL_PAID_STATUSES.count(document.status);
}
// Cancelled wins over a recorded paid_at: a cancelled invoice never has a payment fact.
bool has_payment_fact(const Invoice& document) {
  return is_final_invoice(document) && document.status != STATUS_CANCELLED &&
         (document.status == STATUS_PAID || document.paid_at.has_value());
}
bool is_open_final_invoice(const Invoice& document) {
  return is_final_invoice(document) && !FINAL_OPEN_EXCLUDED_STATUSES.count(document.status);
}
// Strictly before today, so an invoice due today is not yet overdue. An invoice without a due date
// is never overdue.
bool is_overdue_final_invoice(const Invoice& document, OptionalDate today) {
  return is_open_final_invoice(document) && document.due_date &&
         *document.due_date < today_or_riga(today);
}
// Resolves today once and passes the same day on, so both checks agree on the date.
bool is_waiting_final_invoice(const Invoice& document, OptionalDate today) {
  const auto day = today_or_riga(today);
  return is_open_final_invoice(document) && !is_overdue_final_invoice(document, day);
}
// For today D, due dates from D to D+3 inclusive qualify. Earlier due dates are already overdue,
// so the waiting test rejects them.
bool is_due_soon_final_invoice(const Invoice& document, OptionalDate today) {
  const auto day = today_or_riga(today);
  if (!is_waiting_final_invoice(document, day) || !document.due_date) return false;
  return *document.due_date <= std::chrono::sys_days(day) + std::chrono::days(3);
}
bool is_active_advance_invoice(const Invoice& document) {
  return is_advance_invoice(document) && ACTIVE_ADVANCE_STATUSES.count(document.status);
}

// Drafts are dropped; every other status, cancelled included, is kept.
std::vector<Invoice> financial_report_documents_queryset(std::string_view document_type,
                                                         const Period& period) {
  return documents(document_type, period, nullptr, true);
}

std::vector<Invoice> applicable_credit_notes_queryset(const Period& period) {
  return documents(DOCUMENT_TYPE_CREDIT, period, &APPLICABLE_CREDIT_NOTE_STATUSES, false);
}

// Unlike financial_report_documents_queryset, this also drops cancelled invoices.
std::vector<Invoice> revenue_final_invoices_queryset(const Period& period) {
  Query query;
  query.where("document_type", DOCUMENT_TYPE_INVOICE)
      .where("status", Op::Ne, STATUS_DRAFT)
      .where("status", Op::Ne, STATUS_CANCELLED);
  return invoice_model().list(in_period(query, period));
}

std::vector<Invoice> active_advance_invoices_queryset(const Period& period) {
  return documents(DOCUMENT_TYPE_PROFORMA, period, &ACTIVE_ADVANCE_STATUSES, false);
}

// A client missing from clients_of maps to the empty name. The std::map visits names in sorted
// order, and the stable sort keeps that order among equal total_sum values.
std::vector<AdvanceTotalsRow> active_advance_totals_by_client(const Period& period) {
  // Grouped by name, not by client: two clients named alike form one row.
  std::map<std::string, AdvanceTotalsRow> by_name;
  const auto invoices = active_advance_invoices_queryset(period);
  const auto clients = clients_of(invoices);
  for (const Invoice& invoice : invoices) {
    auto it = clients.find(invoice.client);
    const std::string name = it == clients.end() ? std::string() : it->second.name;
    AdvanceTotalsRow& row = by_name[name];
    // The first invoice for a name sets the name and a 0.00 starting sum.
    if (row.invoice_count == 0) {
      row.client__name = name;
      row.total_sum = support::Decimal::from_minor(0, 2);
    }
    row.total_sum += invoice.total;
    ++row.invoice_count;
  }
  std::vector<AdvanceTotalsRow> rows;
  for (auto& [name, row] : by_name) rows.push_back(std::move(row));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.total_sum > b.total_sum; });
  return rows;
}

// One id per document, duplicates included, in a single where_in query. Clients the query does not
// return are simply absent from the map. No documents means no query at all.
std::map<std::int64_t, clients::Client> clients_of(const std::vector<Invoice>& documents) {
  std::vector<db::Value> ids;
  for (const Invoice& d : documents) ids.emplace_back(d.client);
  std::map<std::int64_t, clients::Client> out;
  if (ids.empty()) return out;
  for (auto& client : clients::client_model().list(Query().where_in("id", ids)))
    out.emplace(client.id, std::move(client));
  return out;
}

support::Decimal sum_invoice_totals(const std::vector<Invoice>& documents) {
  support::Decimal sum = support::Decimal::from_minor(0, 2);
  for (const Invoice& d : documents) sum += d.total;
  return sum;
}

std::map<std::int64_t, support::Decimal> credit_totals_by_original_invoice(
    const std::vector<Invoice>& credit_notes) {
  std::map<std::int64_t, support::Decimal> sums;
  for (const Invoice& credit : credit_notes) {
    // An original_invoice of 0 means none, so such credits are skipped.
    if (credit.original_invoice == 0) continue;
    // try_emplace inserts 0.00 only the first time an original is seen; later credits add to the
    // existing sum.
    auto [it, added] =
        sums.try_emplace(credit.original_invoice, support::Decimal::from_minor(0, 2));
    it->second += credit.total;
  }
  return sums;
}

}  // namespace tarvelo::invoices
