// The product and service sales report.
#include "services/reports/product_sales_report.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "db/database.h"
#include "invoices/codes/invoice_choices.h"
#include "invoices/financial_status.h"
#include "invoices/quantity_format.h"
#include "products/product_service.h"
#include "services/reports/issued_totals.h"
#include "services/reports/report_documents.h"
#include "services/reports/report_format.h"
#include "support/text.h"

namespace tarvelo::services {

namespace {

using support::Decimal;

constexpr const char* kCappedMessage =
    "KRE rindu kreditētais daudzums pārsniedza oriģinālās REK rindas daudzumu, tāpēc pārskatā "
    "tas tika ierobežots.";
constexpr const char* kRowExceedsMessage =
    "Kopsavilkuma rindā kreditētais daudzums pārsniedz izvēlētā perioda izrakstīto daudzumu; "
    "neto daudzums netiek rādīts negatīvs.";
constexpr const char* kUnallocatedMessage =
    "Daļa kredītrēķinu korekciju nav droši piesaistāma konkrētai preces vai pakalpojuma "
    "pozīcijai.";

Decimal zero_quantity() { return Decimal::from_minor(0, 3); }

// What a row is made from: a line's identity fields.
struct LineIdentity {
  std::int64_t product_service = 0;
  std::string description, unit;
  Decimal vat_rate;
};

std::string identity_key(const LineIdentity& line) {
  if (line.product_service) return "product_service:" + std::to_string(line.product_service);
  return "manual:" + support::casefold(support::trim(line.description)) + "|" +
         support::casefold(support::trim(line.unit)) + "|" + line.vat_rate.to_string(2);
}

struct Catalogue {
  std::map<std::int64_t, std::pair<std::string, std::string>> items;  // id -> name, type label

  // Reads the given items in one query.
  void load(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    db::Statement s = db::connection().prepare(
        "SELECT id, name, item_type FROM products_productservice "
        "WHERE id IN (SELECT value FROM json_each(?))");
    s.bind(1, json_id_array(ids));
    while (s.step())
      items.emplace(
          s.get_int(0),
          std::make_pair(s.get_text(1),
                         invoices::choice_label(products::item_type_choices(), s.get_text(2))));
    // Ids without an item are remembered as such.
    for (std::int64_t id : ids) items.try_emplace(id);
  }

  const std::pair<std::string, std::string>& at(std::int64_t id) {
    auto it = items.find(id);
    if (it != items.end()) return it->second;
    load({id});
    return items.at(id);
  }
};

// Where a line stands in the report's order: its invoice's issue date and
// number, then its own id.
using LinePlace = std::tuple<std::string, std::string, std::int64_t>;

// The issued lines of one kind as the database keeps them summed (catalogue
// item, unit and VAT rate; or the exact description, unit and VAT rate of a
// typed line) over the period, with the place of the first of them, read
// only when something asks for it.
struct LineGroup {
  LineIdentity identity;
  std::int64_t lines = 0, quantity = 0, amount = 0, paid_quantity = 0, paid_amount = 0;
  std::optional<LinePlace> first;
};

// The first line of a group within the period (home-currency invoices): an
// index search by catalogue item; a typed line's text has none, but these
// are asked only where two kinds of line share a row or two rows would
// otherwise tie.
LinePlace first_line_of(const ReportPeriod& period, const LineIdentity& identity) {
  constexpr const char* kSelect =
      "SELECT i.issue_date, i.invoice_number, l.id FROM invoices_invoiceline l "
      "JOIN invoices_invoice i ON i.id = l.invoice_id WHERE ";
  constexpr const char* kRest =
      " AND l.unit = ? AND l.vat_rate = ? AND i.document_type = 'invoice' "
      "AND i.status NOT IN ('draft', 'cancelled') AND i.issue_date >= ? AND i.issue_date < ? "
      "AND i.currency = ? ORDER BY i.issue_date, i.invoice_number, l.id LIMIT 1";
  db::Statement s = db::connection().prepare_cached(
      std::string(kSelect) +
      (identity.product_service ? "l.product_service_id = ?"
                                : "COALESCE(l.product_service_id, 0) = 0 AND l.description = ?") +
      kRest);
  if (identity.product_service)
    s.bind(1, identity.product_service);
  else
    s.bind(1, identity.description);
  s.bind(2, identity.unit);
  s.bind(3, identity.vat_rate.to_minor(2));
  s.bind(4, iso(period.start_date()));
  s.bind(5, iso(period.end_date_exclusive()));
  s.bind(6, std::string(invoices::HOME_CURRENCY));
  // A kept group always has a line; were one missing, it would sort last.
  if (!s.step()) return {"\x7f", std::string(), 0};
  return {s.get_text(0), s.get_text(1), s.get_int(2)};
}

// The rows, each made from its line groups (its name, unit and VAT rate from
// the group with the first line), and their order as made: the rows of the
// issued lines by their first line, then those the credit lines add, in the
// credit lines' order. The order decides only between rows that are equal
// in every figure and name, so the first lines are read only there.
class RowSet {
 public:
  RowSet(Catalogue& catalogue, const ReportPeriod& period)
      : catalogue_(catalogue), period_(period) {}

  // The issued lines' rows, from their groups.
  void add_issued(std::vector<LineGroup> groups) {
    groups_ = std::move(groups);
    std::vector<std::int64_t> item_ids;
    std::map<std::string, std::vector<std::size_t>> by_key;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      const LineIdentity& identity = groups_[g].identity;
      if (identity.product_service) item_ids.push_back(identity.product_service);
      by_key[key_of(identity)].push_back(g);
    }
    catalogue_.load(item_ids);
    for (auto& [key, members] : by_key) {
      std::size_t lead = members.front();
      if (members.size() > 1)
        for (std::size_t g : members)
          if (first_of(g) < first_of(lead)) lead = g;
      ProductSalesRow& row = make_row(key, groups_[lead].identity);
      places_.at(key).groups = members;
      for (std::size_t g : members) {
        const LineGroup& group = groups_[g];
        row.source_line_count += group.lines;
        row.issued_quantity += Decimal::from_minor(group.quantity, 3);
        row.issued_amount += Decimal::from_minor(group.amount, 2);
        row.paid_quantity += Decimal::from_minor(group.paid_quantity, 3);
        row.paid_amount += Decimal::from_minor(group.paid_amount, 2);
      }
    }
  }

  // The row of a credited line's identity; a new one after the others.
  ProductSalesRow& of(const LineIdentity& line) {
    const std::string& key = key_of(line);
    auto it = index_.find(key);
    if (it != index_.end()) return rows_[it->second];
    ProductSalesRow& row = make_row(key, line);
    places_.at(key).added = ++added_;
    return row;
  }

  // Whether `a` was made before `b`.
  bool made_before(const ProductSalesRow& a, const ProductSalesRow& b) {
    Place& pa = places_.at(a.key);
    Place& pb = places_.at(b.key);
    if (pa.added != pb.added) return pa.added < pb.added;
    if (pa.added) return false;
    return first_of(pa) < first_of(pb);
  }

  std::vector<ProductSalesRow>& rows() { return rows_; }

 private:
  struct Place {
    std::vector<std::size_t> groups;
    std::int64_t added = 0;  // 0 for a row of issued lines, else its turn among the added
    std::optional<LinePlace> first;
  };

  ProductSalesRow& make_row(const std::string& key, const LineIdentity& line) {
    ProductSalesRow row;
    row.key = key;
    row.unit = line.unit;
    row.vat_rate = line.vat_rate;
    if (line.product_service) {
      const auto& [name, type] = catalogue_.at(line.product_service);
      row.name = name;
      row.type = type;
      row.product_service_id = line.product_service;
    } else {
      row.name = line.description;
      row.type = row.manual_label = std::string(MANUAL_ROW_LABEL);
      row.is_manual = true;
    }
    row.issued_quantity = row.credited_quantity = row.net_quantity = row.paid_quantity =
        zero_quantity();
    row.issued_amount = row.credited_amount = row.net_amount = row.paid_amount = zero_money();
    index_.emplace(key, rows_.size());
    places_.emplace(key, Place{});
    rows_.push_back(std::move(row));
    return rows_.back();
  }

  const LinePlace& first_of(std::size_t g) {
    LineGroup& group = groups_[g];
    if (!group.first) group.first = first_line_of(period_, group.identity);
    return *group.first;
  }
  const LinePlace& first_of(Place& place) {
    if (!place.first) {
      place.first = first_of(place.groups.front());
      for (std::size_t g : place.groups) place.first = std::min(*place.first, first_of(g));
    }
    return *place.first;
  }

  // Typed lines repeat the same few texts: fold each text once.
  const std::string& key_of(const LineIdentity& line) {
    std::string raw = std::to_string(line.product_service) + '\x1f' +
                      (line.product_service ? std::string() : line.description) + '\x1f' +
                      line.unit + '\x1f' + line.vat_rate.to_string(2);
    auto it = keys_.find(raw);
    if (it == keys_.end()) it = keys_.emplace(std::move(raw), identity_key(line)).first;
    return it->second;
  }

  Catalogue& catalogue_;
  const ReportPeriod& period_;
  std::vector<LineGroup> groups_;
  std::unordered_map<std::string, std::string> keys_;
  std::unordered_map<std::string, std::size_t> index_;
  std::unordered_map<std::string, Place> places_;
  std::vector<ProductSalesRow> rows_;
  std::int64_t added_ = 0;
};

Decimal quantity_at(const db::Statement& s, int i) { return Decimal::from_minor(s.get_int(i), 3); }
Decimal money_at(const db::Statement& s, int i) { return Decimal::from_minor(s.get_int(i), 2); }

// The period's issued lines (final invoices neither draft nor cancelled, in
// the home currency), from the sums the database keeps per month, currency
// and kind of line (invoices_invoicelinefigure): a busy year is a few
// hundred groups, not every line.
void add_issued_lines(const ReportPeriod& period, RowSet& rows, std::int64_t& line_count) {
  const auto month = [](std::chrono::year_month_day date) { return iso(date).substr(0, 7); };
  db::Statement s = db::connection().prepare_cached(
      "SELECT product_service_id, description, unit, vat_rate, paid, line_count, quantity, amount "
      "FROM invoices_invoicelinefigure WHERE month >= ? AND month < ? AND currency = ?");
  s.bind_all(month(period.start_date()), month(period.end_date_exclusive()),
             std::string(invoices::HOME_CURRENCY));
  std::map<std::tuple<std::int64_t, std::string, std::string, std::int64_t>, LineGroup> kinds;
  while (s.step()) {
    LineGroup& group = kinds[{s.get_int(0), s.get_text(1), s.get_text(2), s.get_int(3)}];
    if (group.lines == 0)
      group.identity = {s.get_int(0), s.get_text(1), s.get_text(2), money_at(s, 3)};
    const std::int64_t lines = s.get_int(5), quantity = s.get_int(6), amount = s.get_int(7);
    group.lines += lines;
    group.quantity += quantity;
    group.amount += amount;
    if (s.get_bool(4)) {
      group.paid_quantity += quantity;
      group.paid_amount += amount;
    }
    line_count += lines;
  }
  std::vector<LineGroup> groups;
  groups.reserve(kinds.size());
  for (auto& [kind, group] : kinds)
    if (group.lines) groups.push_back(std::move(group));
  rows.add_issued(std::move(groups));
}

// Credit lines with a corrected line, of home-currency credit invoices;
// returns the line totals allocated to each credit invoice.
std::map<std::int64_t, Decimal> add_credit_lines(const ReportPeriod& period, RowSet& rows,
                                                 std::vector<ProductSalesWarning>& warnings) {
  db::Statement s = db::connection().prepare(
      "SELECT l.id, l.invoice_id, ci.invoice_number, l.quantity, l.credit_full_line, "
      "l.credit_correction_type, l.credit_return_quantity, "
      "COALESCE(l.figure_total, l.line_total), "
      "o.id, o.product_service_id, o.description, o.unit, o.vat_rate, o.quantity, "
      "oi.invoice_number, oi.document_type, oi.status, oi.issue_date "
      "FROM invoices_invoiceline l JOIN invoices_invoice ci ON ci.id = l.invoice_id "
      "JOIN invoices_invoiceline o ON o.id = l.original_line_id "
      "JOIN invoices_invoice oi ON oi.id = o.invoice_id "
      "WHERE ci.document_type = 'credit' AND " +
      invoices::applicable_credit_status_sql("ci") +
      " "
      "AND ci.issue_date >= ? AND ci.issue_date < ? AND ci.currency = ? "
      "ORDER BY ci.issue_date, ci.invoice_number, l.id");
  s.bind_all(iso(period.start_date()), iso(period.end_date_exclusive()),
             std::string(invoices::HOME_CURRENCY));
  std::map<std::int64_t, Decimal> applied;  // original line id -> quantity applied so far
  std::map<std::int64_t, Decimal> allocated;
  while (s.step()) {
    const std::int64_t credit_line = s.get_int(0), credit_invoice = s.get_int(1);
    const std::int64_t original_line = s.get_int(8);
    const Decimal original_quantity = quantity_at(s, 13);
    ProductSalesRow& row = rows.of(
        {s.get_int(9), s.get_text(10), s.get_text(11), Decimal::from_minor(s.get_int(12), 2)});

    Decimal credited = zero_quantity();
    if (s.get_bool(4)) {
      credited = original_quantity;
    } else if (s.get_text(5) == invoices::CREDIT_CORRECTION_QUANTITY) {
      credited = quantity_at(s, 6);
      if (credited.is_zero()) credited = quantity_at(s, 3);
    }
    auto [done, added] = applied.try_emplace(original_line, zero_quantity());
    Decimal creditable = original_quantity - done->second;
    if (creditable < zero_quantity()) creditable = zero_quantity();
    const Decimal quantity = std::min(credited, creditable);
    if (credited > creditable) {
      ProductSalesWarning w;
      w.code = "credit_quantity_capped";
      w.message = kCappedMessage;
      w.original_line_id = original_line;
      w.credit_line_id = credit_line;
      w.original_invoice_number = s.get_text(14);
      w.credit_invoice_number = s.get_text(2);
      warnings.push_back(std::move(w));
    }
    done->second += quantity;

    const Decimal amount = money_at(s, 7);
    allocated.try_emplace(credit_invoice, zero_money()).first->second += amount;
    row.credited_amount += amount;
    row.credited_quantity += quantity;
    ++row.credit_line_count;
    // Only a paid invoice of the period was counted as paid here.
    const std::string original_issued = s.get_text(17);
    if (s.get_text(15) == invoices::DOCUMENT_TYPE_INVOICE &&
        s.get_text(16) == invoices::STATUS_PAID && original_issued >= iso(period.start_date()) &&
        original_issued < iso(period.end_date_exclusive())) {
      row.paid_quantity -= quantity;
      row.paid_amount -= amount;
    }
  }
  return allocated;
}

// Names compared without regard to case (each folded once), then units.
class NameOrder {
 public:
  explicit NameOrder(const std::vector<ProductSalesRow>& rows) {
    for (const auto& row : rows) folded_.emplace(row.key, support::casefold(row.name));
  }
  bool operator()(const ProductSalesRow& a, const ProductSalesRow& b) const {
    const std::string& fa = folded_.at(a.key);
    const std::string& fb = folded_.at(b.key);
    if (fa != fb) return fa < fb;
    return a.unit < b.unit;
  }

 private:
  std::unordered_map<std::string, std::string> folded_;
};

// Sorts `rows` by `before`, rows equal by it in the order they were made.
template <class Before>
void sort_rows(std::vector<ProductSalesRow>& rows, RowSet& made, Before before) {
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    if (before(a, b)) return true;
    if (before(b, a)) return false;
    return made.made_before(a, b);
  });
}

std::vector<ProductSalesRow> top_list(const std::vector<ProductSalesRow>& rows,
                                      Decimal ProductSalesRow::*figure, std::size_t limit,
                                      const NameOrder& name_before, RowSet& made) {
  std::vector<ProductSalesRow> out;
  for (const auto& row : rows)
    if (row.*figure > Decimal()) out.push_back(row);
  sort_rows(out, made, [&](const auto& a, const auto& b) {
    if (a.*figure != b.*figure) return a.*figure > b.*figure;
    return name_before(a, b);
  });
  if (out.size() > limit) out.resize(limit);
  return out;
}

// The period's sales in each other currency, summed per currency: the
// issued lines from the kept sums, less the totals of that currency's credit
// invoices of the period (what the home-currency rows and their unallocated
// rest take off together).
std::vector<CurrencySales> other_currency_sales(const ReportPeriod& period) {
  const auto month = [](std::chrono::year_month_day date) { return iso(date).substr(0, 7); };
  const std::string home(invoices::HOME_CURRENCY);
  std::map<std::string, CurrencySales> by_currency;
  const auto of = [&](const std::string& currency) -> CurrencySales& {
    auto [it, added] = by_currency.try_emplace(currency);
    if (added) it->second = {currency, 0, zero_money(), zero_money(), zero_money()};
    return it->second;
  };
  db::Statement issued = db::connection().prepare_cached(
      "SELECT currency, SUM(line_count), SUM(amount) FROM invoices_invoicelinefigure "
      "WHERE month >= ? AND month < ? AND currency <> ? GROUP BY currency");
  issued.bind_all(month(period.start_date()), month(period.end_date_exclusive()), home);
  while (issued.step()) {
    CurrencySales& sales = of(issued.get_text(0));
    sales.line_count = issued.get_int(1);
    sales.issued_amount = money_at(issued, 2);
  }
  db::Statement credited = db::connection().prepare_cached(
      "SELECT currency, SUM(total) FROM invoices_invoice WHERE document_type = 'credit' "
      "AND " +
      invoices::applicable_credit_status_sql("") +
      " AND issue_date >= ? AND issue_date < ? "
      "AND currency <> ? GROUP BY currency");
  credited.bind_all(iso(period.start_date()), iso(period.end_date_exclusive()), home);
  while (credited.step()) of(credited.get_text(0)).credited_amount = money_at(credited, 1);
  std::vector<CurrencySales> out;
  for (auto& [currency, sales] : by_currency) {
    sales.net_amount = sales.issued_amount - sales.credited_amount;
    out.push_back(std::move(sales));
  }
  return out;
}

}  // namespace

std::string ProductSalesRow::quantity_display(const Decimal& quantity) const {
  return invoices::format_quantity(std::optional<Decimal>(quantity));
}
std::string ProductSalesRow::amount_display(const Decimal& amount) const {
  return money_display(amount);
}

std::string normalize_sort_by(std::string_view sort_by) {
  return std::string(sort_by == SORT_BY_AMOUNT ? SORT_BY_AMOUNT : SORT_BY_QUANTITY);
}

ProductSalesReport build_product_sales_report(const ReportPeriod& period, std::string_view sort_by,
                                              std::size_t top_limit) {
  ProductSalesReport report;
  report.period = period;
  report.sort_by = normalize_sort_by(sort_by);
  Catalogue catalogue;
  RowSet rows(catalogue, period);
  ProductSalesSummary& summary = report.summary;
  summary.gross_line_sales = summary.allocated_credit_adjustments =
      summary.unallocated_credit_adjustments = zero_money();

  add_issued_lines(period, rows, summary.source_line_count);
  const auto allocated = add_credit_lines(period, rows, report.warnings);

  std::vector<const ProductSalesRow*> exceeding;
  for (ProductSalesRow& row : rows.rows()) {
    row.net_quantity = row.issued_quantity - row.credited_quantity;
    if (row.net_quantity < zero_quantity()) row.net_quantity = zero_quantity();
    row.net_amount = row.issued_amount - row.credited_amount;
    if (row.paid_quantity < zero_quantity()) row.paid_quantity = zero_quantity();
    if (row.credited_quantity > row.issued_quantity) exceeding.push_back(&row);
    summary.gross_line_sales += row.issued_amount;
    summary.allocated_credit_adjustments += row.credited_amount;
    if (row.is_manual) ++summary.manual_rows_count;
  }
  // One warning per such row, in the order the rows were made.
  std::stable_sort(exceeding.begin(), exceeding.end(),
                   [&](const auto* a, const auto* b) { return rows.made_before(*a, *b); });
  for (const ProductSalesRow* row : exceeding) {
    ProductSalesWarning w;
    w.code = "row_credit_quantity_exceeds_issued_quantity";
    w.message = kRowExceedsMessage;
    w.name = row->name;
    w.unit = row->unit;
    report.warnings.push_back(std::move(w));
  }

  // Whatever of a credit invoice's total its matched lines do not explain.
  db::Statement credits = db::connection().prepare(
      "SELECT id, total FROM invoices_invoice WHERE document_type = 'credit' "
      "AND " +
      invoices::applicable_credit_status_sql("") +
      " AND issue_date >= ? AND issue_date < ? "
      "AND currency = ?");
  credits.bind_all(iso(period.start_date()), iso(period.end_date_exclusive()),
                   std::string(invoices::HOME_CURRENCY));
  while (credits.step()) {
    Decimal rest = Decimal::from_minor(credits.get_int(1), 2);
    if (auto it = allocated.find(credits.get_int(0)); it != allocated.end()) rest -= it->second;
    if (rest.is_zero()) continue;
    summary.unallocated_credit_adjustments += rest;
    ++summary.unallocated_credit_note_count;
  }
  if (!summary.unallocated_credit_adjustments.is_zero()) {
    ProductSalesWarning w;
    w.code = "unallocated_credit_adjustment";
    w.message = kUnallocatedMessage;
    w.count = summary.unallocated_credit_note_count;
    w.amount = summary.unallocated_credit_adjustments;
    report.warnings.push_back(std::move(w));
  }

  std::vector<ProductSalesRow>& all = rows.rows();
  const NameOrder name_before(all);
  report.top_by_amount = top_list(all, &ProductSalesRow::net_amount, top_limit, name_before, rows);
  report.top_by_quantity =
      top_list(all, &ProductSalesRow::net_quantity, top_limit, name_before, rows);
  report.top_credited_by_amount =
      top_list(all, &ProductSalesRow::credited_amount, top_limit, name_before, rows);
  report.top_credited_by_quantity =
      top_list(all, &ProductSalesRow::credited_quantity, top_limit, name_before, rows);

  const bool by_amount = report.sort_by == SORT_BY_AMOUNT;
  sort_rows(all, rows, [&](const auto& a, const auto& b) {
    const Decimal& a1 = by_amount ? a.net_amount : a.net_quantity;
    const Decimal& b1 = by_amount ? b.net_amount : b.net_quantity;
    if (a1 != b1) return a1 > b1;
    const Decimal& a2 = by_amount ? a.net_quantity : a.net_amount;
    const Decimal& b2 = by_amount ? b.net_quantity : b.net_amount;
    if (a2 != b2) return a2 > b2;
    return name_before(a, b);
  });
  report.rows = std::move(all);

  std::set<std::string> units;
  for (const auto& row : report.rows)
    if (row.net_quantity > Decimal()) units.insert(row.unit);
  summary.can_compare_quantities = units.size() <= 1;
  summary.quantity_unit = units.empty() ? std::string() : *units.begin();
  summary.row_count = static_cast<std::int64_t>(report.rows.size());
  summary.has_manual_rows = summary.manual_rows_count > 0;
  // What the period sold net of its credits is the report's "Izrakstīts
  // neto": the documents' totals, not the rows' line totals, whose per-line
  // VAT rounding can leave them a cent or two apart from the documents.
  summary.net_sales_total = period_issued_totals(period).net;
  summary.credited_amount_total =
      summary.allocated_credit_adjustments + summary.unallocated_credit_adjustments;
  if (!report.top_by_amount.empty()) summary.top_by_amount = report.top_by_amount.front();
  if (summary.can_compare_quantities && !report.top_by_quantity.empty())
    summary.top_by_quantity = report.top_by_quantity.front();
  report.other_currencies = other_currency_sales(period);
  return report;
}

}  // namespace tarvelo::services
