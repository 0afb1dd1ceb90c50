// Filtering and searching the invoice list, and its link queries.
#include "invoices/pages/invoice_list.h"

#include <charconv>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "db/database.h"
#include "framework/forms.h"
#include "framework/query_dict.h"
#include "invoices/codes/invoice_choices.h"
#include "invoices/financial_status.h"
#include "invoices/unpaid_set.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

using std::chrono::year_month_day;

std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars must consume the whole text, so "12a" yields nothing. An empty text also yields
  // nothing, and a leading '+' is rejected by from_chars itself.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Folding is the search's cost; ASCII texts (most numbers) take the short road.
std::string fold(std::string_view text) {
  // Both branches give the same kind of lowercase key for ASCII text. Anything with a byte of 0x80
  // or above, such as "ā", goes through full Unicode case folding.
  return is_ascii(text) ? support::to_lower_ascii(text) : support::casefold(text);
}

std::optional<year_month_day> parse_date(std::string_view text) {
  // An empty search or field is not a date, and the form parser is never called for it.
  if (text.empty()) return std::nullopt;
  return framework::parse_form_date(text);
}

void add_month(framework::QueryDict& query, const InvoiceListParams& params) {
  // Year and month travel only as a pair, because a lone year or month filters nothing in
  // list_conditions.
  if (!params.has_month()) return;
  query.add("year", std::to_string(*params.year));
  query.add("month", std::to_string(*params.month));
}

void add_if(framework::QueryDict& query, const char* name, const std::string& value) {
  // Empty filters are left out of link queries, so "" for a status or type means "no filter"
  // rather than an empty parameter.
  if (!value.empty()) query.add(name, value);
}

}  // namespace

const std::vector<ListFilter>& STATUS_FILTERS() {
  static const std::vector<ListFilter> filters = {
      {"", "Visi"},
      {STATUS_DRAFT, "Melnraksti"},
      {STATUS_PREPARED, "Sagatavoti"},
      {STATUS_SENT, "Nosūtīti"},
      {STATUS_PAID, "Apmaksāti"},
      {STATUS_CONVERTED, "Konvertētas"},
      {STATUS_PARTIALLY_CREDITED, "Daļēji kreditēti"},
      {STATUS_CREDITED, "Kreditēti"},
      {STATUS_CANCELLED, "Atcelti"},
      {"overdue", "Kavētie"},
      {"due_soon", "Termiņš tuvojas"},
  };
  return filters;
}

const std::vector<ListFilter>& DOCUMENT_TYPE_FILTERS() {
  static const std::vector<ListFilter> filters = {
      {"", "Visi dokumenti"},
      {DOCUMENT_TYPE_INVOICE, "Tikai rēķini"},
      {DOCUMENT_TYPE_FILTER_ADVANCE_INVOICES, "Tikai avansa rēķini"},
      {DOCUMENT_TYPE_CREDIT, "Tikai kredītrēķini"},
  };
  return filters;
}

InvoiceListParams accept_list_params(std::string_view status, std::string_view type,
                                     std::string_view search, std::string_view year,
                                     std::string_view month) {
  InvoiceListParams params;
  const std::string s = support::trim(status), t = support::trim(type);
  for (const ListFilter& filter : STATUS_FILTERS())
    if (!filter.value.empty() && filter.value == s) params.status = s;
  // "invoice" and "credit" pass through unchanged. The stored type "proforma" and the filter value
  // are both normalised to the filter value. Any other text leaves type empty.
  if (t == DOCUMENT_TYPE_INVOICE || t == DOCUMENT_TYPE_CREDIT)
    params.type = t;
  else if (t == DOCUMENT_TYPE_PROFORMA || t == DOCUMENT_TYPE_FILTER_ADVANCE_INVOICES)
    params.type = std::string(DOCUMENT_TYPE_FILTER_ADVANCE_INVOICES);
  params.search = support::trim(search);
  // Any whole number is accepted as the year. The month must also be present and within 1..12, so
  // month=13 drops the month filter and has_month() is false.
  params.year = whole_number(support::trim(year));
  if (auto m = whole_number(support::trim(month)); m && *m >= 1 && *m <= 12)
    params.month = static_cast<unsigned>(*m);
  return params;
}

bool is_list_open(const InvoiceListRow& row) {
  // An invoice with a total of zero or less counts as open whatever its credits are. Otherwise
  // credits must stay below the total: total 100 with 60 credited is open, and with 100 credited
  // it is not.
  return row.document_type == DOCUMENT_TYPE_INVOICE && row.due_date &&
         is_unpaid_final_status(row.status) &&
         (row.total <= support::Decimal() || row.total > row.credited);
}

bool is_list_overdue(const InvoiceListRow& row, year_month_day today) {
  // is_list_open checks due_date first, so dereferencing it here is safe.
  return is_list_open(row) && *row.due_date < today;
}

bool is_list_due_soon(const InvoiceListRow& row, year_month_day today) {
  if (!is_list_open(row)) return false;
  // The due-soon window runs from today through today plus 3 days, both ends inclusive. A due date
  // 3 days ahead is due soon; one 4 days ahead is not; yesterday's is overdue instead.
  const auto limit = std::chrono::sys_days(today) + std::chrono::days(3);
  return *row.due_date >= today && std::chrono::sys_days(*row.due_date) <= limit;
}

namespace {

// Bound values of a list query: texts and integers.
using ListArgs = std::vector<db::Value>;

std::string quoted_list(const std::vector<std::string>& values) {
  // Each value becomes a JSON string, so a list such as sent and paid is bound as ["sent","paid"].
  // json_each in the SQL then reads it back as one row per value.
  nlohmann::json array = values;
  return array.dump();
}

// The open final invoices of the list as SQL (see is_list_open): the
// credits are read only for the invoices the other terms keep.
const std::string& open_final_sql() {
  static const std::string sql =
      "i.document_type = 'invoice' AND i.due_date IS NOT NULL AND " + unpaid_final_invoice_sql("i");
  return sql;
}

std::string overdue_condition(year_month_day today, ListArgs& args) {
  // These two conditions append their bound values in the same order as their placeholders, so
  // callers must insert the returned text exactly where the arguments were pushed.
  args.emplace_back(support::format_iso_date(today));
  return "(" + open_final_sql() + " AND i.due_date < ?)";
}

std::string due_soon_condition(year_month_day today, ListArgs& args) {
  args.emplace_back(support::format_iso_date(today));
  // The upper bound is today plus 3 days, the same inclusive window that is_list_due_soon uses on
  // a row.
  args.emplace_back(support::format_iso_date(
      year_month_day{std::chrono::sys_days(today) + std::chrono::days(3)}));
  return "(" + open_final_sql() + " AND i.due_date >= ? AND i.due_date <= ?)";
}

std::size_t character_count(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// The search's nine rules as one SQL condition (see InvoiceSearch, the rules
// row by row). Rules 1 and 2 read indexes: the trigram index of the folded
// numbers, and the clients whose folded name holds the text; rules 3 to 9
// reduce to sets of statuses and types (a stored status or type is one of
// the choices, whose values rule 3 reads), a date, an amount and the overdue
// and due-soon sets. Empty when the search keeps every row.
std::string search_condition(const InvoiceSearch& search, ListArgs& bound) {
  const std::string& folded = search.folded_text();
  // An empty search adds no condition, so callers must not append anything for it.
  if (folded.empty()) return {};
  std::vector<std::string> terms;
  ListArgs args;  // joined to `bound` only when a condition is returned
  // The trigram index answers texts of three characters or more; shorter ones
  // read the folded numbers, still without folding any.
  if (character_count(folded) >= 3) {
    std::string phrase = "\"";
    // The text is bound as one quoted phrase for MATCH, with inner quotes doubled: a"b becomes
    // "a""b". Operator words in the text are therefore read as plain text.
    for (char c : folded) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
    terms.push_back(
        "i.id IN (SELECT rowid FROM invoices_invoicenumbersearch "
        "WHERE invoices_invoicenumbersearch MATCH ?)");
    args.emplace_back(phrase + "\"");
  } else {
    terms.push_back(
        "i.id IN (SELECT rowid FROM invoices_invoicenumbersearch WHERE instr(number, ?) > 0)");
    args.emplace_back(folded);
  }
  std::vector<std::int64_t> clients;
  std::size_t all_clients = 0;
  // Every client is read and folded in C++, because the name test needs the same case folding that
  // matches() uses.
  for (const db::Row& row : db::connection().query("SELECT id, name FROM clients_client")) {
    ++all_clients;
    if (contains(fold(row.get_text(1)), folded)) clients.push_back(row.get_int(0));
  }
  // Every document has a client: when every client matches, so does every row.
  if (all_clients > 0 && clients.size() == all_clients) return {};
  if (!clients.empty()) {
    std::string ids = "[";
    // The matching client ids become a JSON array such as [3,7] for json_each.
    for (std::int64_t id : clients) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
    terms.push_back("i.client_id IN (SELECT value FROM json_each(?))");
    args.emplace_back(ids + "]");
  }
  if (!search.statuses().empty()) {
    terms.push_back("i.status IN (SELECT value FROM json_each(?))");
    args.emplace_back(quoted_list(search.statuses()));
  }
  if (!search.types().empty()) {
    terms.push_back("i.document_type IN (SELECT value FROM json_each(?))");
    args.emplace_back(quoted_list(search.types()));
  }
  if (search.date()) {
    // This pair sits inside the outer OR chain, so it needs no parentheses of its own. The same
    // date is bound twice, once for each placeholder.
    terms.push_back("i.issue_date = ? OR i.due_date = ?");
    args.emplace_back(support::format_iso_date(*search.date()));
    args.emplace_back(support::format_iso_date(*search.date()));
  }
  if (search.amount()) {
    // Totals have two places: an amount with more places that are not zeros
    // equals none.
    try {
      // 12.5 becomes 1250. A value with more non-zero places, such as 12.345, throws, and the
      // catch then leaves the amount term out.
      const std::int64_t minor = search.amount()->to_minor(2);
      terms.push_back("i.total = ?");
      args.emplace_back(minor);
    } catch (const support::DecimalError&) {
    }
  }
  if (search.overdue_word()) terms.push_back(overdue_condition(search.today(), args));
  if (search.due_soon_word()) terms.push_back(due_soon_condition(search.today(), args));
  std::string sql;
  // The number term is always present, so terms is never empty here. The terms are joined as "(t1
  // OR t2 ...", and the return line closes the parenthesis.
  for (const std::string& term : terms) sql += (sql.empty() ? "(" : " OR ") + term;
  // The values are appended only after every term is known, so the order of `bound` follows the
  // order of the placeholders in the returned SQL.
  bound.insert(bound.end(), args.begin(), args.end());
  return sql + ")";
}

// The WHERE clause and its values for the month, type, status and search.
std::string list_conditions(const InvoiceListParams& params, year_month_day today, ListArgs& args) {
  // Built as " AND ..." terms; no WHERE at all without one, so that a plain
  // count reads the table's own count instead of visiting every row.
  std::string sql;
  if (params.has_month()) {
    // The month matches documents due within it; documents without a due date match by issue date
    // instead.
    const auto start =
        std::chrono::year(*params.year) / std::chrono::month(*params.month) / std::chrono::day(1);
    const std::string first = support::format_iso_date(start);
    // Adding one month to the 1st of December gives the 1st of January of the next year, so the
    // upper bound is exclusive and stays correct at the year end.
    const std::string next = support::format_iso_date(start + std::chrono::months(1));
    sql +=
        " AND ((i.due_date IS NOT NULL AND i.due_date >= ? AND i.due_date < ?) OR "
        "(i.due_date IS NULL AND i.issue_date >= ? AND i.issue_date < ?))";
    // The order first, next, first, next matches the four placeholders in the text above.
    args.insert(args.end(), {first, next, first, next});
  }
  if (!params.type.empty()) {
    sql += " AND i.document_type = ?";
    // The filter value "avansa-rekini" is not a stored type; it is bound as the stored proforma
    // type instead.
    args.emplace_back(params.type == DOCUMENT_TYPE_FILTER_ADVANCE_INVOICES
                          ? std::string(DOCUMENT_TYPE_PROFORMA)
                          : params.type);
  }
  // overdue and due_soon are not stored statuses. They are replaced by the open-invoice date
  // conditions.
  if (params.status == "overdue") {
    sql += " AND " + overdue_condition(today, args);
  } else if (params.status == "due_soon") {
    sql += " AND " + due_soon_condition(today, args);
  } else if (!params.status.empty()) {
    sql += " AND i.status = ?";
    args.emplace_back(params.status);
  }
  if (!params.search.empty()) {
    // This is the same InvoiceSearch compilation that matches() uses, so SQL and in-memory
    // matching share the derived statuses, types, date and amount.
    const std::string search = search_condition(InvoiceSearch(params.search, today), args);
    if (!search.empty()) sql += " AND " + search;
  }
  // substr(4) removes the first " AND" but keeps its trailing space: " AND (x)" becomes " WHERE
  // (x)".
  return sql.empty() ? sql : " WHERE" + sql.substr(4);
}

db::Statement prepared(const std::string& sql, const ListArgs& args) {
  db::Statement statement = db::connection().prepare(sql);
  // Values are bound by position, in the same order that list_conditions pushed them.
  statement.bind_values(args);
  return statement;
}

}  // namespace

std::size_t count_invoice_rows(const InvoiceListParams& params, year_month_day today) {
  ListArgs args;
  db::Statement statement = prepared(
      "SELECT COUNT(*) FROM invoices_invoice i" + list_conditions(params, today, args), args);
  // A COUNT(*) query always returns one row; a failed step reports 0.
  return statement.step() ? static_cast<std::size_t>(statement.get_int(0)) : 0;
}

std::vector<InvoiceListRow> filtered_invoice_rows(const InvoiceListParams& params,
                                                  year_month_day today, std::size_t limit,
                                                  std::size_t offset) {
  ListArgs args;
  // The page's ids come from the list-order index alone (a deep page skips
  // index entries, not rows); only the page's rows are read whole.
  std::string ids = "SELECT i.id FROM invoices_invoice i" + list_conditions(params, today, args) +
                    " ORDER BY i.issue_date DESC, i.created_at DESC, i.id";
  // A limit of 0 means the whole filtered list. The offset is only applied together with a limit.
  if (limit) ids += " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
  // The outer query repeats ORDER BY because a join does not keep the subquery's row order.
  const std::string sql =
      "SELECT i.id, i.invoice_number, c.name, i.status, i.document_type, i.issue_date, "
      "i.due_date, i.total, " +
      applicable_credits_sql("i") + " FROM (" + ids +
      ") p JOIN invoices_invoice i ON i.id = p.id JOIN clients_client c ON c.id = i.client_id "
      "ORDER BY i.issue_date DESC, i.created_at DESC, i.id";
  db::Statement statement = prepared(sql, args);
  std::vector<InvoiceListRow> rows;
  // An unlimited list reserves space for 1024 rows up front; a paged list reserves exactly its
  // page size.
  rows.reserve(limit ? limit : 1024);
  while (statement.step()) {
    InvoiceListRow row;
    row.id = statement.get_int(0);
    row.invoice_number = statement.get_text(1);
    row.client_name = statement.get_text(2);
    row.status = statement.get_text(3);
    row.document_type = statement.get_text(4);
    // An issue date that cannot be parsed becomes a default year_month_day instead of failing the
    // page.
    row.issue_date = support::parse_iso_date(statement.get_text(5)).value_or(year_month_day{});
    if (!statement.is_null(6)) row.due_date = support::parse_iso_date(statement.get_text(6));
    // Totals and credits are stored as integer minor units with two places, so 1250 reads as
    // 12.50.
    row.total = support::Decimal::from_minor(statement.get_int(7), 2);
    row.credited = support::Decimal::from_minor(statement.get_int(8), 2);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<CurrencyTotal> owed_totals(const InvoiceListParams& params, year_month_day today) {
  ListArgs args;
  std::string where = list_conditions(params, today, args);
  where += (where.empty() ? " WHERE " : " AND ") + open_final_sql();
  db::Statement statement =
      prepared("SELECT i.currency, SUM(i.total - " + applicable_credits_sql("i") +
                   ") FROM invoices_invoice i" + where + " GROUP BY i.currency ORDER BY i.currency",
               args);
  // The home currency is always present and always first, starting at zero. If SQL returns a row
  // for it, that row replaces the zero in place instead of adding a second entry.
  std::vector<CurrencyTotal> totals = {
      {std::string(HOME_CURRENCY), support::Decimal::from_minor(0, 2)}};
  while (statement.step()) {
    const support::Decimal amount = support::Decimal::from_minor(statement.get_int(1), 2);
    if (statement.get_text(0) == HOME_CURRENCY)
      totals.front().amount = amount;
    else
      totals.push_back({statement.get_text(0), amount});
  }
  return totals;
}

InvoiceSearch::InvoiceSearch(std::string_view text, year_month_day today)
    : folded_(fold(support::trim(text))), today_(today) {
  const std::string trimmed = support::trim(text);
  date_ = parse_date(trimmed);
  std::string number = trimmed;
  for (char& c : number)
    if (c == ',') c = '.';
  amount_ = support::Decimal::try_parse(number);
  for (const framework::Choice& choice : STATUS_CHOICES)
    if (contains(fold(choice.value), folded_) || contains(fold(choice.label), folded_))
      statuses_.push_back(choice.value);
  for (const framework::Choice& choice : DOCUMENT_TYPE_CHOICES)
    if (contains(fold(choice.value), folded_) || contains(fold(choice.label), folded_))
      types_.push_back(choice.value);
  // The test is reversed: the flag is set when the text is part of the word, so "kav" and "kavēts"
  // set it, while "kavētie" does not.
  overdue_word_ = contains(fold("kavēts"), folded_);
  due_soon_word_ = contains(fold("termiņš tuvojas"), folded_);
}

bool InvoiceSearch::matches(const InvoiceListRow& row) const {
  // An empty search keeps every row, just as search_condition adds no condition for it.
  if (folded_.empty()) return true;
  if (contains(fold(row.invoice_number), folded_)) return true;
  auto known = client_matches_.find(row.client_name);
  // Each distinct client name is folded and tested once per InvoiceSearch and then reused from the
  // mutable cache.
  if (known == client_matches_.end())
    known =
        client_matches_.emplace(row.client_name, contains(fold(row.client_name), folded_)).first;
  if (known->second) return true;
  // Stored status and type values are compared unfolded with the folded text, because the stored
  // values are codes rather than labels.
  if (contains(row.status, folded_) || contains(row.document_type, folded_)) return true;
  if (date_ && (row.issue_date == *date_ || (row.due_date && *row.due_date == *date_))) return true;
  if (amount_ && row.total == *amount_) return true;
  for (const std::string& status : statuses_)
    if (row.status == status) return true;
  for (const std::string& type : types_)
    if (row.document_type == type) return true;
  // The word rules use the today given to the constructor, the same one that the SQL conditions
  // receive.
  if (overdue_word_ && is_list_overdue(row, today_)) return true;
  if (due_soon_word_ && is_list_due_soon(row, today_)) return true;
  return false;
}

std::string status_link_query(const InvoiceListParams& params, std::string_view status) {
  framework::QueryDict query;
  add_if(query, "q", params.search);
  add_if(query, "type", params.type);
  add_month(query, params);
  // The given status replaces the current one. Passing "" leaves status out, which gives the
  // "Visi" link. Search, type and month are kept.
  add_if(query, "status", std::string(status));
  return query.urlencode();
}

std::string type_link_query(const InvoiceListParams& params, std::string_view type) {
  framework::QueryDict query;
  add_if(query, "q", params.search);
  add_month(query, params);
  add_if(query, "status", params.status);
  // Search, month and status are kept, and the given type replaces the current one.
  add_if(query, "type", std::string(type));
  return query.urlencode();
}

std::string clear_search_query(const InvoiceListParams& params) {
  // The search is dropped and every other filter is kept.
  framework::QueryDict query;
  add_if(query, "type", params.type);
  add_if(query, "status", params.status);
  add_month(query, params);
  return query.urlencode();
}

}  // namespace tarvelo::invoices
