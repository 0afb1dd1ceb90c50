// The dashboard's figures.
#include "services/reports/dashboard_service.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/build_channel.h"
#include "core/settings.h"
#include "db/database.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/unpaid_set.h"
#include "services/backup/backup_service.h"
#include "services/reports/report_documents.h"
#include "services/reports/report_format.h"
#include "services/reports/report_period.h"
#include "services/reports/revenue_summaries.h"
#include "services/reports/summary_template_data.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::services {

const std::vector<std::string> YEARLY_REVENUE_MONTH_LABELS = {
    "Jan", "Feb", "Mar", "Apr", "Mai", "Jūn", "Jūl", "Aug", "Sep", "Okt", "Nov", "Dec"};

namespace {

using framework::TemplateData;
using std::chrono::year_month_day;
using support::Decimal;

// "('a', 'b')" of fixed status names (never user input).
std::string sql_list(const invoices::StatusSet& statuses) {
  std::string out = "(";
  for (const auto& s : statuses) out += (out.size() > 1 ? ", '" : "'") + s + "'";
  return out + ")";
}

Decimal money(std::int64_t minor) { return Decimal::from_minor(minor, 2); }

std::string plus_days(year_month_day day, int n) {
  return iso(year_month_day(std::chrono::sys_days(day) + std::chrono::days(n)));
}

std::string dashboard_date(year_month_day date) { return dotted_date(date); }

// A text, or nothing for an empty one: the page leaves out what is empty.
TemplateData text_or_nothing(const std::string& text) {
  return text.empty() ? TemplateData() : TemplateData(text);
}

// Documents alike in everything the figures ask (type, issue date, status,
// due date, currency, as stored), with their number, summed total and XML
// states. A final invoice with applicable credits is a group of its own,
// with what they credit.
struct DocumentGroup {
  std::string type, issue, status;
  std::optional<std::string> due;
  std::string currency;
  std::int64_t count = 0, total = 0, xml_valid = 0, xml_invalid = 0;
  std::int64_t credited = 0;  // cents, of a credited invoice alone

  bool is_home() const { return currency == invoices::HOME_CURRENCY; }
  // Something is left to pay (as the lists decide it: a total of 0.00 or
  // less is taken as it stands).
  bool owes() const { return credited == 0 || total <= 0 || total > credited; }
  // What is left to pay, as money.
  std::int64_t owed() const {
    return total <= 0 ? total : std::max<std::int64_t>(total - credited, 0);
  }
};

// The whole table as groups, from the sums the database keeps per group on
// every write of a document (invoices_invoicefigure): their number grows
// with the days, not with the documents. The final invoices that applicable
// credits name (read through inv_applicable_credit_idx) are taken out of
// their groups and kept one by one with their credits, so what they still
// owe is counted, not their totals.
std::vector<DocumentGroup> read_groups() {
  db::Statement stmt = db::connection().prepare_cached(
      "SELECT document_type, issue_date, status, due_date, currency, document_count, total, "
      "xml_valid, xml_invalid FROM invoices_invoicefigure WHERE document_count > 0");
  using Key =
      std::tuple<std::string, std::string, std::string, std::optional<std::string>, std::string>;
  std::map<Key, std::size_t> at;
  std::vector<DocumentGroup> groups;
  while (stmt.step()) {
    DocumentGroup& g = groups.emplace_back();
    g.type = stmt.get_text(0);
    g.issue = stmt.get_text(1);
    g.status = stmt.get_text(2);
    if (!stmt.is_null(3)) g.due = stmt.get_text(3);
    g.currency = stmt.get_text(4);
    g.count = stmt.get_int(5);
    g.total = stmt.get_int(6);
    g.xml_valid = stmt.get_int(7);
    g.xml_invalid = stmt.get_int(8);
    at.emplace(Key{g.type, g.issue, g.status, g.due, g.currency}, groups.size() - 1);
  }
  db::Statement credited = db::connection().prepare_cached(
      "SELECT i.issue_date, i.status, i.due_date, i.currency, i.total, c.credited "
      "FROM (SELECT original_invoice_id AS id, SUM(total) AS credited FROM invoices_invoice "
      "INDEXED BY inv_applicable_credit_idx WHERE document_type = 'credit' "
      "AND " +
      invoices::applicable_credit_status_sql("") +
      " GROUP BY original_invoice_id) c "
      "JOIN invoices_invoice i ON i.id = c.id WHERE i.document_type = 'invoice'");
  while (credited.step()) {
    DocumentGroup one;
    one.type = std::string(invoices::DOCUMENT_TYPE_INVOICE);
    one.issue = credited.get_text(0);
    one.status = credited.get_text(1);
    if (!credited.is_null(2)) one.due = credited.get_text(2);
    one.currency = credited.get_text(3);
    one.count = 1;
    one.total = credited.get_int(4);
    one.credited = credited.get_int(5);
    auto group = at.find(Key{one.type, one.issue, one.status, one.due, one.currency});
    if (group == at.end()) continue;
    --groups[group->second].count;
    groups[group->second].total -= one.total;
    groups.push_back(std::move(one));
  }
  return groups;
}

// The leading whole number of `text`, as SQL's CAST reads a month (0 without one).
int leading_number(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The first four characters of the due date, else of the issue date.
std::string_view figure_year_text(const DocumentGroup& g) {
  return std::string_view(g.due ? *g.due : g.issue).substr(0, 4);
}

// Every count and sum of the dashboard, from the groups in one pass. Dates
// compare as the stored texts, as the database compares them.
// Money is the home currency's; what other currencies add is summed per
// currency beside it. A count shown with a home-currency amount (the overdue
// buckets, the active advance invoices) counts the home currency's
// documents, and those of other currencies are counted beside their sums;
// the other counts (the card of final invoices, the status donut) count
// documents of every currency, as the lists they lead to show them.
struct Figures {
  std::int64_t invoices_total = 0, drafts_total = 0, paid_total = 0, unpaid_count = 0,
               overdue_count = 0, waiting_count = 0, xml_valid_total = 0, xml_invalid_total = 0,
               overdue_total = 0, due_soon_total = 0, active_proformas_total = 0,
               paid_proformas_total = 0, converted_proformas_total = 0, credit_total = 0;
  std::int64_t pending_total = 0, active_proformas_amount = 0;  // cents
  // The year's revenue net of the credits issued in each month.
  std::vector<std::int64_t> months = std::vector<std::int64_t>(12, 0);
  OverdueSummary overdue = empty_overdue_summary();
  OtherCurrencyTotals other_revenue, other_pending;
  OtherCurrencyCounts other_overdue, other_active_proformas;
};

// The month (1 to 12) of an issue date within [year_start, year_end), else 0.
int month_in_year(const DocumentGroup& g, const std::string& year_start,
                  const std::string& year_end) {
  if (g.issue < year_start || g.issue >= year_end) return 0;
  const std::string_view issue = g.issue;
  const int month = issue.size() > 5 ? leading_number(issue.substr(5, 2)) : 0;
  return month >= 1 && month <= 12 ? month : 0;
}

Figures read_figures(const std::vector<DocumentGroup>& groups, year_month_day today, int year) {
  const std::string day = iso(today), soon = plus_days(today, 3);
  const std::string year_start = iso(std::chrono::year(year) / 1 / 1),
                    year_end = iso(std::chrono::year(year + 1) / 1 / 1);
  Figures f;
  for (const DocumentGroup& g : groups) {
    const std::int64_t n = g.count;
    if (n <= 0) continue;  // a group whose invoices are all kept one by one
    if (g.type == invoices::DOCUMENT_TYPE_PROFORMA) {
      if (invoices::ACTIVE_ADVANCE_STATUSES.count(g.status)) {
        if (g.is_home()) {
          f.active_proformas_total += n;
          f.active_proformas_amount += g.total;
        } else {
          CountedAmount& other = f.other_active_proformas[g.currency];
          other.count += n;
          other.minor += g.total;
        }
      }
      if (g.status == invoices::STATUS_PAID) f.paid_proformas_total += n;
      if (g.status == invoices::STATUS_CONVERTED) f.converted_proformas_total += n;
      continue;
    }
    if (g.type == invoices::DOCUMENT_TYPE_CREDIT) {
      // A credit counts while it applies, as the reports count it: one
      // cancelled with its invoice corrects nothing.
      if (!invoices::APPLICABLE_CREDIT_NOTE_STATUSES.count(g.status)) continue;
      f.credit_total += n;
      // The credits issued in a month lower that month's revenue, as the
      // reports net them.
      if (const int month = month_in_year(g, year_start, year_end)) {
        if (g.is_home())
          f.months[month - 1] -= g.total;
        else
          f.other_revenue[g.currency] -= g.total;
      }
      continue;
    }
    if (g.type != invoices::DOCUMENT_TYPE_INVOICE) continue;

    const bool past_due = g.due && *g.due < day;
    const bool not_yet_due = !g.due || *g.due >= day;
    f.invoices_total += n;
    if (g.status == invoices::STATUS_DRAFT) f.drafts_total += n;
    if (g.status == invoices::STATUS_PAID) f.paid_total += n;
    f.xml_valid_total += g.xml_valid;
    f.xml_invalid_total += g.xml_invalid;
    // The unpaid set (invoices/unpaid_set.h), split into awaiting
    // payment and overdue: the card, the unpaid list, the donut, the buckets
    // and the reports count the same invoices. Only what is still owed
    // counts: an invoice its credits settle is neither unpaid nor overdue.
    if (invoices::is_unpaid_final_status(g.status) && g.owes()) {
      f.unpaid_count += n;
      if (g.due && *g.due >= day && *g.due <= soon) f.due_soon_total += n;
      if (not_yet_due) {
        f.waiting_count += n;
        if (g.is_home())
          f.pending_total += g.owed();
        else
          f.other_pending[g.currency] += g.owed();
      }
      if (past_due) {
        f.overdue_count += n;
        f.overdue_total += n;
        // A due date that is no date counts as 0 days, as in SQL.
        const auto due = support::parse_iso_date(*g.due);
        const std::int64_t days =
            due ? (std::chrono::sys_days(today) - std::chrono::sys_days(*due)).count() : 0;
        if (g.is_home()) {
          OverdueBucket& bucket = f.overdue.buckets[overdue_bucket_index(days)];
          bucket.count += n;
          bucket.amount += money(g.owed());
        } else {
          CountedAmount& other = f.other_overdue[g.currency];
          other.count += n;
          other.minor += g.owed();
        }
      }
    }
    if (!REVENUE_EXCLUDED_STATUSES.count(g.status))
      if (const int month = month_in_year(g, year_start, year_end)) {
        if (g.is_home())
          f.months[month - 1] += g.total;
        else
          f.other_revenue[g.currency] += g.total;
      }
  }
  finish_overdue_summary(f.overdue);
  return f;
}

std::vector<int> year_choices(const std::vector<DocumentGroup>& groups, year_month_day today) {
  std::set<int> years = {2025, 2026, 2027, static_cast<int>(today.year())};
  for (const DocumentGroup& g : groups) {
    if (g.type != invoices::DOCUMENT_TYPE_INVOICE) continue;
    const std::string_view text = figure_year_text(g);
    int y = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), y).ec == std::errc())
      years.insert(y);
  }
  return {years.begin(), years.end()};
}

}  // namespace

std::vector<int> dashboard_year_choices(year_month_day today) {
  return year_choices(read_groups(), today);
}

namespace {

TemplateData status_row_entries(const invoices::Invoice& invoice, year_month_day today,
                                TemplateData row) {
  if (invoices::is_overdue_final_invoice(invoice, today)) {
    row["status"] = "Kavēts";
    row["status_class"] = "badge-overdue";
  } else if (invoices::is_due_soon_final_invoice(invoice, today)) {
    row["status"] = "Termiņš tuvojas";
    row["status_class"] = "badge-due-soon";
  } else {
    row["status"] = invoice.status_label();
    row["status_class"] = invoice.status_badge_class();
  }
  return row;
}

TemplateData recent_documents() {
  ClientNames names;
  auto docs = select_documents("ORDER BY i.created_at DESC, i.issue_date DESC, i.id DESC LIMIT ?",
                               {std::int64_t(RECENT_DOCUMENT_LIMIT)}, names);
  TemplateData list = TemplateData::list();
  for (const auto& d : docs)
    list.push_back(TemplateData{{"number", d.invoice_number},
                                {"prefix", document_type_prefix(d.document_type)},
                                {"client", names[d.client]},
                                {"date", dashboard_date(d.issue_date)},
                                {"amount", page_money_display(d.total)},
                                {"currency", d.currency},
                                {"status", d.status_badge_label()},
                                {"status_class", d.status_badge_class()},
                                {"detail_url_name", "invoice_detail"},
                                {"pk", d.id},
                                {"sort_date", d.created_at}});
  return list;
}

TemplateData unpaid_invoices(year_month_day today) {
  ClientNames names;
  // The unpaid set, as the card counts it (prepared invoices among them),
  // read through inv_unpaid_due_idx, whose conditions are these. Those the
  // credits settle owe nothing and are left out.
  auto docs = select_documents("WHERE " + invoices::unpaid_final_invoice_sql("i") +
                                   " ORDER BY COALESCE(i.due_date, i.issue_date), i.id LIMIT ?",
                               {std::int64_t(UNPAID_INVOICE_LIMIT)}, names);
  TemplateData list = TemplateData::list();
  for (const auto& d : docs) {
    // What is still owed: the total less its credits.
    const Decimal owed = invoices::open_amount(d);
    const Decimal amount = owed < zero_money() ? zero_money() : owed;
    TemplateData row{
        {"pk", d.id},
        {"number", d.invoice_number},
        {"client", names[d.client]},
        {"amount", page_money_display(amount)},
        {"currency", d.currency},
        {"due_date", d.due_date ? dashboard_date(*d.due_date) : std::string()},
        {"due_days",
         d.due_date
             ? std::to_string(
                   (std::chrono::sys_days(*d.due_date) - std::chrono::sys_days(today)).count())
             : std::string()}};
    list.push_back(status_row_entries(d, today, std::move(row)));
  }
  return list;
}

TemplateData yearly_revenue(int year, const std::vector<std::int64_t>& minor) {
  std::vector<Decimal> amounts;
  for (std::int64_t m : minor) amounts.push_back(money(m));
  Decimal total = zero_money(), largest = zero_money();
  for (const Decimal& a : amounts) {
    total += a;
    largest = std::max(largest, a);
  }
  TemplateData months = TemplateData::list();
  for (int m = 1; m <= 12; ++m)
    months.push_back(TemplateData{{"month", m},
                                  {"label", YEARLY_REVENUE_MONTH_LABELS[m - 1]},
                                  {"amount", page_money_display(amounts[m - 1])},
                                  {"amount_display", page_money_display(amounts[m - 1])},
                                  {"percentage", percentage(amounts[m - 1], largest).to_string()}});
  return TemplateData{{"year", year},
                      {"months", std::move(months)},
                      {"total", page_money_display(total)},
                      {"total_display", page_money_display(total)},
                      {"has_data", total > Decimal()}};
}

TemplateData top_customers() {
  struct Row {
    std::int64_t client = 0;
    std::string name, folded;
    std::int64_t minor = 0, count = 0;
  };
  // The final invoices' sums per client, status and currency, kept on every
  // write, summed per client here in one pass over the table: the home
  // currency's alone.
  std::unordered_map<std::int64_t, std::size_t> at;
  std::vector<Row> rows;
  db::Statement s = db::connection().prepare_cached(
      "SELECT client_id, total, document_count FROM invoices_invoiceclientfigure "
      "WHERE document_count > 0 AND currency = ? AND status NOT IN " +
      sql_list(REVENUE_EXCLUDED_STATUSES));
  s.bind_all(std::string(invoices::HOME_CURRENCY));
  while (s.step()) {
    auto [it, added] = at.try_emplace(s.get_int(0), rows.size());
    if (added) rows.push_back({s.get_int(0), {}, {}, 0, 0});
    rows[it->second].minor += s.get_int(1);
    rows[it->second].count += s.get_int(2);
  }
  // Net of credits, as the reports count a client's revenue: each applicable
  // credit lowers its client's sum when the client has revenue.
  db::Statement credits = db::connection().prepare_cached(
      "SELECT client_id, SUM(total) FROM invoices_invoice INDEXED BY inv_applicable_credit_idx "
      "WHERE document_type = 'credit' AND " +
      invoices::applicable_credit_status_sql("") +
      " AND currency = ? "
      "GROUP BY client_id");
  credits.bind_all(std::string(invoices::HOME_CURRENCY));
  while (credits.step())
    if (auto it = at.find(credits.get_int(0)); it != at.end())
      rows[it->second].minor -= credits.get_int(1);
  // Names only for the clients that can be among the first.
  keep_top_candidates(rows, TOP_CUSTOMER_LIMIT, [](const Row& row) { return row.minor; });
  std::vector<std::int64_t> ids;
  for (const Row& row : rows) ids.push_back(row.client);
  ClientNames names;
  add_client_names(ids, names);
  for (Row& row : rows) {
    if (auto it = names.find(row.client); it != names.end()) row.name = it->second;
    row.folded = support::casefold(row.name);
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.minor != b.minor) return a.minor > b.minor;
    return a.folded < b.folded;
  });
  TemplateData list = TemplateData::list();
  for (std::size_t i = 0; i < rows.size() && i < TOP_CUSTOMER_LIMIT; ++i)
    list.push_back(TemplateData{{"customer_name", rows[i].name},
                                {"amount", page_money_display(money(rows[i].minor))},
                                {"invoice_count", rows[i].count},
                                {"amount_display", page_money_display(money(rows[i].minor))}});
  return list;
}

TemplateData dashboard_status() {
  TemplateData items = TemplateData::list();
  const bool has = core::has_settings();
  items.push_back(TemplateData{{"label", "Versija"},
                               {"value", "v" + (has ? core::settings().app_version : "")}});
  items.push_back(TemplateData{{"label", "Datubāze"}, {"value", "SQLite lokāli"}});
  if (has && !core::settings().app_build_channel.empty())
    items.push_back(
        TemplateData{{"label", "Kanāls"},
                     {"value", core::build_channel_label(core::settings().app_build_channel)}});
  return items;
}

TemplateData latest_proformas() {
  ClientNames names;
  auto docs = select_documents(
      "WHERE i.document_type = 'proforma' ORDER BY i.issue_date DESC, i.id DESC LIMIT ?",
      {std::int64_t(LATEST_PROFORMA_LIMIT)}, names);
  TemplateData list = TemplateData::list();
  for (const auto& d : docs)
    list.push_back(TemplateData{{"pk", d.id},
                                {"invoice_number", d.invoice_number},
                                {"client", names[d.client]},
                                {"issue_date", dashboard_date(d.issue_date)},
                                {"total", page_money_display(d.total)},
                                {"currency", d.currency},
                                {"status", d.status_badge_label()},
                                {"status_class", d.status_badge_class()}});
  return list;
}

}  // namespace

std::string document_type_prefix(std::string_view document_type) {
  if (document_type == invoices::DOCUMENT_TYPE_INVOICE) return "REK";
  if (document_type == invoices::DOCUMENT_TYPE_PROFORMA) return "PRO";
  if (document_type == invoices::DOCUMENT_TYPE_CREDIT) return "KRE";
  return "DOC";
}

int selected_dashboard_year(const std::optional<std::string>& year, int current,
                            const std::vector<int>& choices) {
  if (!year) return current;
  std::string_view text = support::trim_ascii(*year);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return current;
  return std::binary_search(choices.begin(), choices.end(), value) ? value : current;
}

TemplateData dashboard_context(const framework::QueryDict& query,
                               std::optional<year_month_day> given_today) {
  const year_month_day today = given_today ? *given_today : support::riga_today();
  const std::vector<DocumentGroup> groups = read_groups();
  const std::vector<int> choices = year_choices(groups, today);
  const int year =
      selected_dashboard_year(query.get("year"), static_cast<int>(today.year()), choices);
  const Figures f = read_figures(groups, today, year);
  // Counted as the reports count them: the active clients.
  const std::int64_t clients_total =
      db::connection()
          .query_one("SELECT COUNT(*) FROM clients_client WHERE is_active = 1")
          ->get_int(0);
  Decimal year_total = zero_money();
  for (std::int64_t m : f.months) year_total += money(m);
  const std::string paid_percentage = percentage(f.paid_total, f.invoices_total).to_string();

  TemplateData stats{
      {"clients_total", clients_total},
      {"invoices_total", f.invoices_total},
      {"drafts_total", f.drafts_total},
      {"paid_total", f.paid_total},
      {"paid_percentage", paid_percentage},
      {"unpaid_count", f.unpaid_count},
      {"overdue_count", f.overdue_count},
      // The year's revenue by issue date, net of credits: the one issued figure.
      {"issued_this_year", page_money_display(year_total)},
      {"pending_total", page_money_display(money(f.pending_total))},
      {"other_currencies_revenue", text_or_nothing(other_currencies_text(f.other_revenue))},
      {"other_currencies_pending", text_or_nothing(other_currencies_text(f.other_pending))},
      {"other_currencies_overdue",
       text_or_nothing(other_currencies_text(f.other_overdue, "rēķins", "rēķini"))},
      {"xml_valid_total", f.xml_valid_total},
      {"xml_invalid_total", f.xml_invalid_total},
      {"overdue_total", f.overdue_total},
      {"due_soon_total", f.due_soon_total},
      {"active_proformas_total", f.active_proformas_total},
      {"active_proformas_amount", page_money_display(money(f.active_proformas_amount))},
      {"paid_proformas_total", f.paid_proformas_total},
      {"converted_proformas_total", f.converted_proformas_total}};

  TemplateData kpis = TemplateData::list();
  kpis.push_back(TemplateData{{"label", "Kopā klienti"},
                              {"value", clients_total},
                              {"hint", "Aktīvie klienti"},
                              {"icon", "K"},
                              {"tone", "blue"}});
  kpis.push_back(TemplateData{{"label", "Kopā rēķini (REK)"},
                              {"value", f.invoices_total},
                              {"hint", "Gala rēķini"},
                              {"detail", "Neapmaksāti " + std::to_string(f.unpaid_count) +
                                             ", kavēti " + std::to_string(f.overdue_count)},
                              // The page links the overdue count to that list.
                              {"detail_route", "overdue_invoices"},
                              {"icon", "R"},
                              {"tone", "slate"}});
  kpis.push_back(TemplateData{
      {"label", "Apmaksāti"},
      {"value", f.paid_total},
      {"hint", "Noslēgti maksājumi"},
      {"detail",
       page_percentage_display(percentage(f.paid_total, f.invoices_total)) + " no gala rēķiniem"},
      {"icon", "A"},
      {"tone", "green"}});
  TemplateData advances{{"label", "Aktīvie avansa rēķini"},
                        {"value", f.active_proformas_total},
                        {"hint", page_money_display(money(f.active_proformas_amount)) + " EUR"},
                        {"icon", "P"},
                        {"tone", "violet"}};
  // Advance invoices in other currencies stay out of the EUR count and amount.
  if (const std::string other = other_currencies_text(f.other_active_proformas, "rēķins", "rēķini");
      !other.empty())
    advances["detail"] = other;
  kpis.push_back(std::move(advances));

  TemplateData years = TemplateData::list();
  for (int y : choices) years.push_back(TemplateData{{"value", y}, {"selected", y == year}});

  return TemplateData{
      {"stats", std::move(stats)},
      {"kpis", std::move(kpis)},
      {"recent_documents", recent_documents()},
      {"unpaid_invoices", unpaid_invoices(today)},
      {"invoice_status_summary",
       status_summary_data({f.paid_total, f.waiting_count, f.overdue_count, f.credit_total})},
      {"yearly_revenue", yearly_revenue(year, f.months)},
      {"overdue_summary", overdue_summary_data(f.overdue)},
      {"top_customers", top_customers()},
      {"kpi_summary", TemplateData{{"total_invoices", f.invoices_total},
                                   {"paid_invoices", f.paid_total},
                                   {"paid_percentage", paid_percentage},
                                   {"unpaid_count", f.unpaid_count},
                                   {"overdue_count", f.overdue_count}}},
      {"dashboard_status", dashboard_status()},
      {"latest_proformas", latest_proformas()},
      {"active_page", "dashboard"},
      {"page_title", "Pārskats"},
      {"selected_year", year},
      {"year_choices", std::move(years)},
      {"latest_backup", latest_backup_display()},
  };
}

}  // namespace tarvelo::services
