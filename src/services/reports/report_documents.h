// Documents read for the dashboard and the reports: the few columns those
// figures need, straight from the invoice table with the client's name, so a
// year of invoices loads in one pass without the generic record mapping.
// Columns not read keep the record's defaults. A period's final invoices,
// the bulk of any report, come as slim records read from a covering index.
//
// Uses this thread's database connection; errors: db::DatabaseError.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/row.h"
#include "invoices/invoice.h"

namespace tarvelo::services {

using ClientNames = std::map<std::int64_t, std::string>;

// The documents of `SELECT ... FROM invoices_invoice i <tail>`, where `tail`
// is trusted SQL (WHERE / ORDER BY / LIMIT over the alias i) with `?` for
// each of `params`. Their clients' names are added to `names`.
std::vector<invoices::Invoice> select_documents(std::string_view tail,
                                                const std::vector<db::Value>& params,
                                                ClientNames& names);
// The same without the names (for long lists: add them with add_client_names).
std::vector<invoices::Invoice> select_documents(std::string_view tail,
                                                const std::vector<db::Value>& params);
// Adds the names of the clients that `names` lacks (one query).
void add_client_names(const std::vector<std::int64_t>& clients, ClientNames& names);
// The same for the documents' clients.
void add_client_names(const std::vector<invoices::Invoice>& documents, ClientNames& names);

// A final invoice as the report figures see it, with the payment states of
// invoices/financial_status.h.
struct ReportInvoice {
  std::int64_t id = 0;
  std::int64_t client = 0;
  std::string invoice_number;
  std::string status;
  std::chrono::year_month_day issue_date{};
  std::optional<std::chrono::year_month_day> due_date;
  support::Decimal total;
  // The invoices the record stands for: 1, or the count of a kept group
  // (id 0) whose total is the group's sum.
  std::int64_t count = 1;

  bool is_paid() const;
  // Of the unpaid set's statuses (invoices/unpaid_set.h).
  bool is_open() const;
  bool is_overdue(std::chrono::year_month_day today) const;
  bool is_waiting(std::chrono::year_month_day today) const;
  // Its total less its credits (`credited`, by invoice id) is above 0.00:
  // a report's open invoice that owes nothing (a 0,00 invoice, or one its
  // credits settle) is neither waiting, overdue nor an unpaid document.
  bool owes_something(const std::map<std::int64_t, support::Decimal>& credited) const;
  // The total less the credited sum of `credited` (by invoice id), never
  // below 0.00.
  support::Decimal credit_adjusted_total(
      const std::map<std::int64_t, support::Decimal>& credited) const;
};

// The final invoices issued from `start` up to `end` (excluded) whose status
// is neither draft nor cancelled: latest issue date first, then latest
// created, then highest id.
std::vector<ReportInvoice> select_report_invoices(std::chrono::year_month_day start,
                                                  std::chrono::year_month_day end);
// The open ones of those (neither paid nor credited), in the same order.
std::vector<ReportInvoice> select_open_report_invoices(std::chrono::year_month_day start,
                                                       std::chrono::year_month_day end);
// The invoices of "FROM invoices_invoice <tail>" (an index, the conditions
// and the order) with `params`.
std::vector<ReportInvoice> select_report_invoices_where(std::string_view tail,
                                                        const std::vector<db::Value>& params);
// Adds the names of the invoices' clients that `names` lacks (one query).
void add_client_names(const std::vector<ReportInvoice>& invoices, ClientNames& names);

// Leaves in `rows` (a vector or a map) only those whose `sum_of(row)`
// reaches the `limit`-th largest: the rows that can be among the first
// `limit`, ties at the last place included, so that only their names need
// reading before the order by sum and name.
template <class Rows, class SumOf>
void keep_top_candidates(Rows& rows, std::size_t limit, SumOf sum_of) {
  if (limit == 0 || rows.size() <= limit) return;
  using Sum = std::decay_t<decltype(sum_of(*rows.begin()))>;
  std::vector<Sum> sums;
  sums.reserve(rows.size());
  for (const auto& row : rows) sums.push_back(sum_of(row));
  std::nth_element(sums.begin(), sums.begin() + (limit - 1), sums.end(), std::greater<>());
  const Sum last = sums[limit - 1];
  std::erase_if(rows, [&](const auto& row) { return sum_of(row) < last; });
}

// The ids as one JSON array, bound to a query's `IN (SELECT value FROM
// json_each(?))`.
template <class Ids>
std::string json_id_array(const Ids& ids) {
  std::string out = "[";
  for (std::int64_t id : ids) {
    if (out.size() > 1) out += ',';
    out += std::to_string(id);
  }
  return out + ']';
}

// The ISO text of a date, for binding.
std::string iso(std::chrono::year_month_day date);

}  // namespace tarvelo::services
