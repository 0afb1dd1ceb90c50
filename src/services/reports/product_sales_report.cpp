// The product and service sales report.
#include "services/reports/product_sales_report.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "db/database.h"
#include "invoices/codes/invoice_choices.h"
#include "invoices/quantity_format.h"
#include "products/product_service.h"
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

class RowSet {
 public:
  explicit RowSet(Catalogue& catalogue) : catalogue_(catalogue) {}

  // The row of catalogue item `id` when it has one already.
  ProductSalesRow* find_item(std::int64_t id) {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : &rows_[it->second];
  }

  ProductSalesRow& of(const LineIdentity& line) {
    if (line.product_service)
      if (ProductSalesRow* row = find_item(line.product_service)) return *row;
    const std::string& key = key_of(line);
    auto it = index_.find(key);
    if (it != index_.end()) return rows_[it->second];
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
    if (line.product_service) items_.emplace(line.product_service, rows_.size());
    rows_.push_back(std::move(row));
    return rows_.back();
  }
  std::vector<ProductSalesRow>& rows() { return rows_; }

 private:
  // Manual lines repeat the same few texts: fold each text once.
  const std::string& key_of(const LineIdentity& line) {
    std::string raw = std::to_string(line.product_service) + '\x1f' + line.description + '\x1f' +
                      line.unit + '\x1f' + line.vat_rate.to_string(2);
    auto it = keys_.find(raw);
    if (it == keys_.end()) it = keys_.emplace(std::move(raw), identity_key(line)).first;
    return it->second;
  }

  Catalogue& catalogue_;
  std::unordered_map<std::string, std::string> keys_;
  std::unordered_map<std::int64_t, std::size_t> items_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<ProductSalesRow> rows_;
};

Decimal quantity_at(const db::Statement& s, int i) { return Decimal::from_minor(s.get_int(i), 3); }
Decimal money_at(const db::Statement& s, int i) { return Decimal::from_minor(s.get_int(i), 2); }

// The issued lines of one identity as stored (catalogue item, or the exact
// description, unit and VAT rate of a manual line), summed, with the first
// of them in the report's order (issue date, invoice number, line id).
struct LineGroup {
  std::int64_t first_rank = 0, first_line = 0;
  LineIdentity first;
  std::int64_t lines = 0, quantity = 0, amount = 0, paid_quantity = 0, paid_amount = 0;
};

// The revenue invoices of the period: each id's place in the report's order
// (invoices with the same date and number share it) and whether it is paid.
struct InvoicePlace {
  std::int64_t rank = 0;
  bool paid = false;
};

struct InvoicePlaces {
  std::unordered_map<std::int64_t, InvoicePlace> by_id;
  std::int64_t lowest_id = 0, highest_id = 0;
};

InvoicePlaces revenue_invoice_places(const ReportPeriod& period) {
  db::Statement s = db::connection().prepare(
      "SELECT id, issue_date, invoice_number, status FROM invoices_invoice "
      "WHERE document_type = 'invoice' AND status NOT IN ('draft', 'cancelled') "
      "AND issue_date >= ? AND issue_date < ? ORDER BY issue_date, invoice_number");
  s.bind_all(iso(period.start_date()), iso(period.end_date_exclusive()));
  InvoicePlaces places;
  std::string date, number;
  std::int64_t rank = 0;
  while (s.step()) {
    std::string next_date = s.get_text(1), next_number = s.get_text(2);
    if (rank == 0 || next_date != date || next_number != number) ++rank;
    date = std::move(next_date);
    number = std::move(next_number);
    const std::int64_t id = s.get_int(0);
    places.by_id.emplace(id, InvoicePlace{rank, s.get_text(3) == invoices::STATUS_PAID});
    if (places.by_id.size() == 1 || id < places.lowest_id) places.lowest_id = id;
    if (places.by_id.size() == 1 || id > places.highest_id) places.highest_id = id;
  }
  return places;
}

// The issued lines, summed per stored identity in one pass (in whatever order
// the covering index gives them), then added to the rows in the order of each
// identity's first line: the rows, their names, units and VAT rates come out
// as if every line were taken one by one in the report's order. The lines
// are read as one run of invline_report_idx over the invoices' id range
// (ids grow with time, so a period's invoices lie close together) and those
// of other invoices are passed over: cheaper than a search per invoice.
void add_issued_lines(const ReportPeriod& period, Catalogue& catalogue, RowSet& rows,
                      std::int64_t& line_count) {
  const InvoicePlaces places = revenue_invoice_places(period);
  if (places.by_id.empty()) return;
  db::Statement s = db::connection().prepare(
      "SELECT invoice_id, id, product_service_id, quantity, line_total, vat_rate, unit, "
      "description FROM invoices_invoiceline WHERE invoice_id BETWEEN ? AND ?");
  s.bind_all(places.lowest_id, places.highest_id);
  std::unordered_map<std::int64_t, LineGroup> items;
  std::unordered_map<std::string, LineGroup> manual;
  std::string raw;
  while (s.step()) {
    auto place = places.by_id.find(s.get_int(0));
    if (place == places.by_id.end()) continue;
    const std::int64_t rank = place->second.rank, line = s.get_int(1);
    const std::int64_t item = s.get_int(2);
    LineGroup* group = nullptr;
    if (item) {
      group = &items[item];
    } else {
      // Every line of a manual group reads alike: its texts are the key.
      std::string unit = s.get_text(6), description = s.get_text(7);
      raw.assign(description).append(1, '\x1f').append(unit).append(1, '\x1f');
      raw += std::to_string(s.get_int(5));
      group = &manual[raw];
      if (group->lines == 0) {
        group->first.description = std::move(description);
        group->first.unit = std::move(unit);
      }
    }
    if (group->lines == 0 ||
        std::tie(rank, line) < std::tie(group->first_rank, group->first_line)) {
      group->first_rank = rank;
      group->first_line = line;
      group->first.product_service = item;
      group->first.vat_rate = Decimal::from_minor(s.get_int(5), 2);
      if (item) group->first.unit = s.get_text(6);
    }
    const std::int64_t quantity = s.get_int(3), amount = s.get_int(4);
    ++group->lines;
    group->quantity += quantity;
    group->amount += amount;
    if (place->second.paid) {
      group->paid_quantity += quantity;
      group->paid_amount += amount;
    }
  }

  std::vector<const LineGroup*> groups;
  std::vector<std::int64_t> item_ids;
  groups.reserve(items.size() + manual.size());
  for (const auto& [id, group] : items) {
    groups.push_back(&group);
    item_ids.push_back(id);
  }
  for (const auto& [key, group] : manual) groups.push_back(&group);
  std::sort(groups.begin(), groups.end(), [](const LineGroup* a, const LineGroup* b) {
    return std::tie(a->first_rank, a->first_line) < std::tie(b->first_rank, b->first_line);
  });
  catalogue.load(item_ids);

  for (const LineGroup* group : groups) {
    ProductSalesRow& row = rows.of(group->first);
    row.source_line_count += group->lines;
    line_count += group->lines;
    row.issued_quantity += Decimal::from_minor(group->quantity, 3);
    row.issued_amount += Decimal::from_minor(group->amount, 2);
    row.paid_quantity += Decimal::from_minor(group->paid_quantity, 3);
    row.paid_amount += Decimal::from_minor(group->paid_amount, 2);
  }
}

// Credit lines with a corrected line; returns the line totals allocated to
// each credit invoice.
std::map<std::int64_t, Decimal> add_credit_lines(const ReportPeriod& period, RowSet& rows,
                                                 std::vector<ProductSalesWarning>& warnings) {
  db::Statement s = db::connection().prepare(
      "SELECT l.id, l.invoice_id, ci.invoice_number, l.quantity, l.credit_full_line, "
      "l.credit_correction_type, l.credit_return_quantity, l.line_total, "
      "o.id, o.product_service_id, o.description, o.unit, o.vat_rate, o.quantity, "
      "oi.invoice_number, oi.document_type, oi.status "
      "FROM invoices_invoiceline l JOIN invoices_invoice ci ON ci.id = l.invoice_id "
      "JOIN invoices_invoiceline o ON o.id = l.original_line_id "
      "JOIN invoices_invoice oi ON oi.id = o.invoice_id "
      "WHERE ci.document_type = 'credit' AND ci.status IN ('prepared', 'sent') "
      "AND ci.issue_date >= ? AND ci.issue_date < ? "
      "ORDER BY ci.issue_date, ci.invoice_number, l.id");
  s.bind_all(iso(period.start_date()), iso(period.end_date_exclusive()));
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
    if (s.get_text(15) == invoices::DOCUMENT_TYPE_INVOICE &&
        s.get_text(16) == invoices::STATUS_PAID) {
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

std::vector<ProductSalesRow> top_list(const std::vector<ProductSalesRow>& rows,
                                      Decimal ProductSalesRow::*figure, std::size_t limit,
                                      const NameOrder& name_before) {
  std::vector<ProductSalesRow> out;
  for (const auto& row : rows)
    if (row.*figure > Decimal()) out.push_back(row);
  std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
    if (a.*figure != b.*figure) return a.*figure > b.*figure;
    return name_before(a, b);
  });
  if (out.size() > limit) out.resize(limit);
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
  RowSet rows(catalogue);
  ProductSalesSummary& summary = report.summary;
  summary.gross_line_sales = summary.allocated_credit_adjustments =
      summary.unallocated_credit_adjustments = zero_money();

  add_issued_lines(period, catalogue, rows, summary.source_line_count);
  const auto allocated = add_credit_lines(period, rows, report.warnings);

  for (ProductSalesRow& row : rows.rows()) {
    row.net_quantity = row.issued_quantity - row.credited_quantity;
    if (row.net_quantity < zero_quantity()) row.net_quantity = zero_quantity();
    row.net_amount = row.issued_amount - row.credited_amount;
    if (row.paid_quantity < zero_quantity()) row.paid_quantity = zero_quantity();
    if (row.credited_quantity > row.issued_quantity) {
      ProductSalesWarning w;
      w.code = "row_credit_quantity_exceeds_issued_quantity";
      w.message = kRowExceedsMessage;
      w.name = row.name;
      w.unit = row.unit;
      report.warnings.push_back(std::move(w));
    }
    summary.gross_line_sales += row.issued_amount;
    summary.allocated_credit_adjustments += row.credited_amount;
    if (row.is_manual) ++summary.manual_rows_count;
  }

  // Whatever of a credit invoice's total its matched lines do not explain.
  db::Statement credits = db::connection().prepare(
      "SELECT id, total FROM invoices_invoice WHERE document_type = 'credit' "
      "AND status IN ('prepared', 'sent') AND issue_date >= ? AND issue_date < ?");
  credits.bind_all(iso(period.start_date()), iso(period.end_date_exclusive()));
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
  report.top_by_amount = top_list(all, &ProductSalesRow::net_amount, top_limit, name_before);
  report.top_by_quantity = top_list(all, &ProductSalesRow::net_quantity, top_limit, name_before);
  report.top_credited_by_amount =
      top_list(all, &ProductSalesRow::credited_amount, top_limit, name_before);
  report.top_credited_by_quantity =
      top_list(all, &ProductSalesRow::credited_quantity, top_limit, name_before);

  const bool by_amount = report.sort_by == SORT_BY_AMOUNT;
  std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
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
  summary.net_sales_total = summary.gross_line_sales - summary.allocated_credit_adjustments -
                            summary.unallocated_credit_adjustments;
  summary.credited_amount_total =
      summary.allocated_credit_adjustments + summary.unallocated_credit_adjustments;
  if (!report.top_by_amount.empty()) summary.top_by_amount = report.top_by_amount.front();
  if (summary.can_compare_quantities && !report.top_by_quantity.empty())
    summary.top_by_quantity = report.top_by_quantity.front();
  return report;
}

}  // namespace tarvelo::services
