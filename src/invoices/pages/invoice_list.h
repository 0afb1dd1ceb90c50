// What the invoice list shows: final, advance and credit invoices filtered
// by month, type and status and matched against a free-text search, in the
// model's order (newest issue date first, then newest creation), and the
// filter links with the query each carries.
//
// The search ignores case by full Unicode case folding. "Today" is the
// computer's date. Reads through this thread's connection (a count and one
// page); the rest are pure functions. Errors:
// db::DatabaseError.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "invoices/financial_status.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

// Document-type filter value of advance invoices.
inline constexpr std::string_view DOCUMENT_TYPE_FILTER_ADVANCE_INVOICES = "avansa-rekini";

struct ListFilter {
  std::string_view value;
  std::string_view label;
};
// Status links: "" Visi, the eight statuses, overdue, due_soon.
const std::vector<ListFilter>& STATUS_FILTERS();
// Type links: "" Visi dokumenti, invoice, avansa-rekini, credit.
const std::vector<ListFilter>& DOCUMENT_TYPE_FILTERS();

// The request's filters as accepted (unknown values dropped).
struct InvoiceListParams {
  std::string status;  // a status, "overdue", "due_soon" or ""
  std::string type;    // "invoice", "avansa-rekini", "credit" or ""
  std::string search;  // trimmed
  std::optional<int> year;
  std::optional<unsigned> month;  // 1..12
  bool has_month() const { return year && month; }
};
InvoiceListParams accept_list_params(std::string_view status, std::string_view type,
                                     std::string_view search, std::string_view year,
                                     std::string_view month);

// One listed document, enough to filter and search it.
struct InvoiceListRow {
  std::int64_t id = 0;
  std::string invoice_number;
  std::string client_name;
  std::string status;
  std::string document_type;
  std::chrono::year_month_day issue_date{};
  std::optional<std::chrono::year_month_day> due_date;
  support::Decimal total;
  support::Decimal credited;  // its applicable credits: nothing is owed once they reach the total
};

// Open final invoice for the list: an unpaid final invoice (as the
// dashboard and the reports count it, invoices/unpaid_set.h: issued,
// neither paid, credited nor cancelled) with a due date that has something
// left to pay (its credits are below its total).
bool is_list_open(const InvoiceListRow& row);
bool is_list_overdue(const InvoiceListRow& row, std::chrono::year_month_day today);
bool is_list_due_soon(const InvoiceListRow& row, std::chrono::year_month_day today);

// The number of documents the month, type, status and search filters keep.
std::size_t count_invoice_rows(const InvoiceListParams& params, std::chrono::year_month_day today);
// The documents the month, type, status and search filters keep, in the
// list's order; `limit` rows from `offset` when a limit is given. All in SQL
// over indexes: the search through the trigram index of the folded numbers
// and the clients whose name matches (a text that every client's name holds
// keeps every row).
std::vector<InvoiceListRow> filtered_invoice_rows(const InvoiceListParams& params,
                                                  std::chrono::year_month_day today,
                                                  std::size_t limit = 0, std::size_t offset = 0);

// What the documents the filters keep still owe (total less applicable
// credits, for the open final invoices among them), per currency: the home
// currency first (always there), then the others by code.
std::vector<CurrencyTotal> owed_totals(const InvoiceListParams& params,
                                       std::chrono::year_month_day today);

// A compiled search text: matches() applies the nine rules.
class InvoiceSearch {
 public:
  InvoiceSearch(std::string_view text, std::chrono::year_month_day today);
  // The nine rules over one row, as the SQL of filtered_invoice_rows must
  // decide them.
  bool matches(const InvoiceListRow& row) const;

  // What the rules compare with, compiled once.
  const std::string& folded_text() const { return folded_; }
  const std::optional<std::chrono::year_month_day>& date() const { return date_; }
  const std::optional<support::Decimal>& amount() const { return amount_; }
  const std::vector<std::string>& statuses() const { return statuses_; }
  const std::vector<std::string>& types() const { return types_; }
  bool overdue_word() const { return overdue_word_; }
  bool due_soon_word() const { return due_soon_word_; }
  std::chrono::year_month_day today() const { return today_; }

 private:
  std::string folded_;
  std::optional<std::chrono::year_month_day> date_;
  std::optional<support::Decimal> amount_;
  std::vector<std::string> statuses_;  // statuses whose value or label hold the text
  std::vector<std::string> types_;
  bool overdue_word_ = false;
  bool due_soon_word_ = false;
  std::chrono::year_month_day today_;
  // Client names repeat across a list: each is folded once.
  mutable std::unordered_map<std::string, bool> client_matches_;
};

// The queries of the links: each status link, each type link and the
// clear-search link, parameters in their fixed order.
std::string status_link_query(const InvoiceListParams& params, std::string_view status);
std::string type_link_query(const InvoiceListParams& params, std::string_view type);
std::string clear_search_query(const InvoiceListParams& params);

}  // namespace tarvelo::invoices
