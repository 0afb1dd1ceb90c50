// The product and service sales report: row identities (catalogue items,
// manual lines), credit quantities with capping and price corrections,
// unallocated credits, credits of earlier sales, the quantity comparison
// and the order of the rows; the kept sums of the issued lines against
// reading every line, after every kind of write.
#include "services/reports/product_sales_report.h"

#include <gmock/gmock.h>

#include <map>
#include <tuple>

#include "invoices/financial_status.h"
#include "services/reports/report_documents.h"
#include "support/text.h"

#include "services/reports/report_db.h"

namespace tarvelo::services {
namespace {

using namespace tarvelo::testing;
using ::testing::ElementsAre;

const auto kMarch = ReportPeriod::month_period(2026, 3);

// Gathers the warning codes in the order the report lists them, so ElementsAre checks which
// warnings came, how many, and in what order.
std::vector<std::string> codes(const ProductSalesReport& report) {
  std::vector<std::string> out;
  for (const auto& w : report.warnings) out.push_back(w.code);
  return out;
}

// Builds the documents and lines each product sales test needs on top of the report database.
// sale() makes an invoice whose status defaults to sent. credit() makes a sent credit note with
// the given total.
class ProductSalesTest : public ReportDb {
 protected:
  invoices::Invoice sale(const std::string& number, std::string status = "sent") {
    return doc({.number = number, .status = std::move(status)});
  }
  // The issue date defaults to 10 March 2026, so a credit made without one falls inside kMarch.
  invoices::Invoice credit(const std::string& number, const char* total,
                           std::chrono::year_month_day issue = ymd(2026, 3, 10)) {
    return doc(
        {.number = number, .type = "credit", .issue = issue, .status = "sent", .total = total});
  }
};

// With nothing issued there are no rows and no warnings. Quantities still count as comparable,
// since there are no differing units to stop the comparison, and the net total is zero.
TEST_F(ProductSalesTest, AnEmptyPeriod) {
  const auto report = build_product_sales_report(kMarch);
  EXPECT_TRUE(report.rows.empty());
  EXPECT_TRUE(report.top_by_amount.empty());
  EXPECT_TRUE(report.summary.can_compare_quantities);
  EXPECT_EQ(report.summary.quantity_unit, "");
  EXPECT_EQ(report.summary.net_sales_total, dec("0.00"));
  EXPECT_TRUE(report.warnings.empty());
}

// Manual lines group by trimmed, case-folded description, unit and VAT rate. So "Konsultācija" and
// "KONSULTĀCIJA  " merge into one row of quantity 1 + 2 = 3, while the 12% line is a row of its
// own. Catalogue lines group by item whatever their unit: 2 gab. + 3 kg give 5, under the first
// line's unit "gab.". Rows come in quantity order: 5, 3, then 1.
TEST_F(ProductSalesTest, RowIdentities) {
  const auto a = sale("REK-1"), b = sale("REK-2", "draft");
  line(a.id, "1", "10.00", "Konsultācija", "h");
  line(a.id, "2", "20.00", "KONSULTĀCIJA  ", "h");
  // Only vat_rate is written back, so the line keeps its description and unit but moves to a
  // different identity.
  auto other_rate = line(a.id, "1", "5.00", "konsultācija", "h");
  other_rate.vat_rate = dec("12.00");
  invoices::invoice_line_model().update(other_rate, {"vat_rate"});
  const auto item = product("Skrūve");
  line(a.id, "2", "4.00", "Skrūve", "gab.", item);
  line(a.id, "3", "6.00", "Skrūve", "kg", item);
  line(b.id, "9", "90.00", "Konsultācija", "h");  // a draft does not count
  const auto report = build_product_sales_report(kMarch);
  ASSERT_EQ(report.rows.size(), 3u);
  EXPECT_EQ(report.rows[0].name, "Skrūve");
  EXPECT_EQ(report.rows[0].type, "Prece");
  EXPECT_EQ(report.rows[0].net_quantity, dec("5"));
  EXPECT_EQ(report.rows[0].unit, "gab.");
  EXPECT_EQ(report.rows[1].name, "Konsultācija");
  EXPECT_EQ(report.rows[1].issued_quantity, dec("3"));
  EXPECT_EQ(report.rows[1].type, "Manuāla rinda");
  EXPECT_EQ(report.rows[2].vat_rate, dec("12.00"));
  EXPECT_EQ(report.summary.manual_rows_count, 2);
  // Five lines of REK-1 count. The draft's line is not among the sources.
  EXPECT_EQ(report.summary.source_line_count, 5);
  // Hours and pieces do not compare: no summary leader by quantity.
  EXPECT_FALSE(report.summary.can_compare_quantities);
  EXPECT_FALSE(report.summary.top_by_quantity.has_value());
  EXPECT_EQ(report.top_by_quantity.size(), 3u);
  EXPECT_EQ(report.summary.top_by_amount->name, "Konsultācija");
}

// Lines are summed per identity in whatever order they are read; a row
// still takes its name and unit from the first line in the report's order
// (invoice date and number, then line), not from the lowest line id, and
// the lines of other documents between the period's invoices do not count.
TEST_F(ProductSalesTest, ARowTakesItsFirstLineInTheReportsOrder) {
  // "later" is created first, so its lines have the lower ids. The report still orders
  // REK-260305/1 before REK-260305/2 by number, so each row's name and unit come from
  // REK-260305/1's lines, trailing space included. The draft and advance invoice lines are
  // excluded, which leaves four source lines.
  const auto later = sale("REK-260305/2");
  const auto item = product("Skrūve");
  line(later.id, "1", "10.00", "konsultācija", "h");
  line(later.id, "2", "4.00", "Skrūve", "kg", item);
  const auto draft = sale("REK-260305/3", "draft");
  line(draft.id, "9", "90.00", "Konsultācija", "h");
  const auto advance = doc({.number = "PRO-260305/1", .type = "proforma", .status = "sent"});
  line(advance.id, "9", "90.00", "Skrūve", "gab.", item);
  const auto first = sale("REK-260305/1", "paid");
  line(first.id, "3", "6.00", "Skrūve", "gab.", item);
  line(first.id, "1", "10.00", "Konsultācija ", "h");
  const auto report = build_product_sales_report(kMarch);
  ASSERT_EQ(report.rows.size(), 2u);
  EXPECT_EQ(report.rows[0].name, "Skrūve");
  EXPECT_EQ(report.rows[0].unit, "gab.");
  EXPECT_EQ(report.rows[0].issued_quantity, dec("5"));
  EXPECT_EQ(report.rows[0].paid_quantity, dec("3"));
  EXPECT_EQ(report.rows[1].name, "Konsultācija ");
  EXPECT_EQ(report.rows[1].issued_amount, dec("20.00"));
  EXPECT_EQ(report.rows[1].paid_amount, dec("10.00"));
  EXPECT_EQ(report.summary.source_line_count, 4);
}

// Two credit lines of 3 each refer to one sold line of 5. The credited quantity stops at 5 and a
// capping warning names both documents. The credited amount is not capped: 50 - 60 gives -10.
// Because the invoice is paid, the paid figures carry the same deduction.
TEST_F(ProductSalesTest, CreditQuantitiesAreCappedAtTheSoldQuantity) {
  const auto invoice = sale("REK-1", "paid");
  const auto sold = line(invoice.id, "5", "50.00");
  // The credit's total, 60, equals its lines' 30 + 30, so no unallocated warning appears beside
  // the capping one.
  const auto kre = credit("KRE-1-1", "60.00");
  line(kre.id, "3", "30.00", "Konsultācija", "h", 0, sold.id);
  line(kre.id, "3", "30.00", "Konsultācija", "h", 0, sold.id);
  const auto report = build_product_sales_report(kMarch);
  ASSERT_EQ(report.rows.size(), 1u);
  const auto& row = report.rows[0];
  EXPECT_EQ(row.credited_quantity, dec("5"));
  EXPECT_EQ(row.credited_amount, dec("60.00"));
  EXPECT_EQ(row.net_quantity, dec("0"));
  EXPECT_EQ(row.net_amount, dec("-10.00"));
  EXPECT_EQ(row.paid_quantity, dec("0"));
  EXPECT_EQ(row.paid_amount, dec("-10.00"));
  EXPECT_THAT(codes(report), ElementsAre("credit_quantity_capped"));
  EXPECT_EQ(report.warnings[0].original_invoice_number, "REK-1");
  EXPECT_EQ(report.warnings[0].credit_invoice_number, "KRE-1-1");
}

// A price correction lowers the amount (40 - 8 = 32) but not the quantity. Unallocated credit
// comes to (25 - 8) + 12.50 = 29.50 over two credit notes. The net sales total subtracts every
// credit note's full total: 40 - (25 + 12.50) = 2.50.
TEST_F(ProductSalesTest, PriceCorrectionsAndUnallocatedCredits) {
  const auto invoice = doc({.number = "REK-1", .total = "40.00"});
  const auto sold = line(invoice.id, "4", "40.00");
  const auto kre = credit("KRE-1-1", "25.00");
  auto discount = line(kre.id, "4", "8.00", "Konsultācija", "h", 0, sold.id);
  discount.credit_correction_type = "price";
  invoices::invoice_line_model().update(discount, {"credit_correction_type"});
  credit("KRE-1-2", "12.50");  // no lines at all
  const auto report = build_product_sales_report(kMarch);
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].credited_quantity, dec("0"));
  EXPECT_EQ(report.rows[0].net_amount, dec("32.00"));
  EXPECT_THAT(codes(report), ElementsAre("unallocated_credit_adjustment"));
  EXPECT_EQ(report.warnings[0].count, 2);
  EXPECT_EQ(report.warnings[0].amount, dec("29.50"));
  EXPECT_EQ(report.summary.net_sales_total, dec("2.50"));
  EXPECT_EQ(report.summary.credited_amount_total, dec("37.50"));
}

// The sale was in January, so the March report has no issued figures for it. Because of the
// full-line flag, the credited quantity is the sold line's 2, not the credit line's 1. The net
// quantity stays at 0 while the net amount is -20, and the report warns that credit exceeds issue.
TEST_F(ProductSalesTest, ACreditOfAnEarlierSaleGivesARowWithoutIssuedFigures) {
  const auto earlier = doc({.number = "REK-0", .issue = ymd(2026, 1, 5)});
  const auto sold = line(earlier.id, "2", "20.00");
  const auto kre = credit("KRE-0-1", "20.00");
  auto full = line(kre.id, "1", "20.00", "Konsultācija", "h", 0, sold.id);
  full.credit_full_line = true;
  invoices::invoice_line_model().update(full, {"credit_full_line"});
  const auto report = build_product_sales_report(kMarch);
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].issued_quantity, dec("0"));
  EXPECT_EQ(report.rows[0].credited_quantity, dec("2"));
  EXPECT_EQ(report.rows[0].net_quantity, dec("0"));
  EXPECT_EQ(report.rows[0].net_amount, dec("-20.00"));
  EXPECT_THAT(codes(report), ElementsAre("row_credit_quantity_exceeds_issued_quantity"));
}

// Only the exact key "amount" sorts by amount. Empty, upper-case or unknown keys fall back to
// quantity, and sort_by reports the fallback.
TEST_F(ProductSalesTest, SortOrders) {
  const auto invoice = sale("REK-1");
  line(invoice.id, "10", "10.00", "Daudz", "h");
  line(invoice.id, "1", "90.00", "Dārgi", "h");
  EXPECT_EQ(build_product_sales_report(kMarch, "amount").rows[0].name, "Dārgi");
  for (const char* key : {"quantity", "", "AMOUNT", "x"}) {
    const auto report = build_product_sales_report(kMarch, key);
    EXPECT_EQ(report.sort_by, "quantity");
    EXPECT_EQ(report.rows[0].name, "Daudz") << key;
  }
}

// The kept sums per month, currency and kind of line stay equal to summing
// every line after inserts, line edits and deletes, status, type, date,
// currency and client changes, credits, drafts and deleted invoices; the
// report built from them gives every row the figures of reading each EUR
// line of the period, and each other currency the sums of its lines apart.
TEST_F(ProductSalesTest, KeptLineSumsEqualReadingEveryLine) {
  // An item id of 0 gives a manual line; the other two are a product and a service catalogue item.
  const std::int64_t items[] = {0, product("Skrūve"), product("Urbis", "service")};
  // Listing "paid" twice makes it the likeliest status. Proforma and credit types give documents
  // whose lines must stay out of the issued sums.
  const char* statuses[] = {"sent", "paid", "draft", "prepared", "cancelled", "credited", "paid"};
  const char* types[] = {"invoice", "invoice", "invoice", "proforma", "credit"};
  const char* texts[] = {"Konsultācija", "konsultācija ", "Uzstādīšana"};
  const char* units[] = {"h", "gab.", "kg"};
  const char* currencies[] = {"EUR", "EUR", "USD", "GBP"};
  // A fixed linear congruential generator makes every run build the same documents. next(n) yields
  // 0..n-1 from the upper bits of the seed.
  std::uint32_t seed = 11;
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::vector<invoices::Invoice> docs;
  std::vector<invoices::InvoiceLine> lines;
  // 120 documents issued between February and April 2026, each with zero to three lines.
  for (int i = 0; i < 120; ++i) {
    docs.push_back(
        doc({.number = "REK-2603" + std::to_string(10 + next(20)) + "/" + std::to_string(i),
             .type = types[next(5)],
             .issue = ymd(2026, 2 + next(3), 1 + next(28)),
             .status = statuses[next(7)],
             .currency = currencies[next(4)]}));
    for (std::uint32_t n = next(4); n > 0; --n) {
      // The fraction part is not padded, so the quantities vary in precision. The totals always
      // have two-digit cents, from 10 to 99.
      const std::string quantity = std::to_string(1 + next(9)) + "." + std::to_string(next(1000));
      const std::string total = std::to_string(next(500)) + "." + std::to_string(10 + next(90));
      lines.push_back(line(docs.back().id, quantity.c_str(), total.c_str(), texts[next(3)],
                           units[next(3)], items[next(3)]));
    }
  }
  auto& invoice_model = invoices::invoice_model();
  auto& line_model = invoices::invoice_line_model();
  // Every fifth document changes status, type and date in one update, which can move its lines
  // between kept groups or out of them altogether.
  for (std::size_t i = 0; i < docs.size(); i += 5) {
    invoices::Invoice& d = docs[i];
    d.status = statuses[next(7)];
    d.document_type = types[next(5)];
    d.issue_date = ymd(2026, 2 + next(3), 1 + next(28));
    invoice_model.update(d, {"status", "document_type", "issue_date"});
  }
  // Every third line is rewritten in every field and moved to a random document, possibly one of
  // another month, currency or type.
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    invoices::InvoiceLine& l = lines[i];
    l.quantity = dec("2.500");
    l.line_total = dec("7.25");
    l.description = texts[next(3)];
    l.unit = units[next(3)];
    l.vat_rate = next(2) ? dec("21.00") : dec("12.00");
    l.product_service = items[next(3)];
    l.invoice = docs[next(docs.size())].id;
    line_model.update(l);
  }
  // Only the issue date changes, to May, so the lines leave their month's sums for May's.
  for (std::size_t i = 4; i < docs.size(); i += 10) {
    docs[i].issue_date = ymd(2026, 5, 2);  // only the month changes
    invoice_model.update(docs[i], {"issue_date"});
  }
  // The drawn currency may equal the current one, which covers an update that changes nothing.
  for (std::size_t i = 6; i < docs.size(); i += 8) {
    docs[i].currency = currencies[next(4)];  // only the currency changes, or nothing
    invoice_model.update(docs[i], {"currency"});
  }
  for (std::size_t i = 1; i < lines.size(); i += 7) line_model.remove(lines[i].id);
  for (std::size_t i = 2; i < docs.size(); i += 9) invoice_model.remove(docs[i].id);
  // A plain delete of invoices takes their lines with them.
  db::connection().execute(
      "DELETE FROM invoices_invoice WHERE id IN (SELECT invoice_id FROM invoices_invoiceline "
      "WHERE id % 8 = 3)");
  // A deleted catalogue item leaves its lines as typed ones.
  products::product_service_model().remove(items[2]);

  // Turns each result row into its columns joined by "|", so two queries compare as ordered lists
  // of strings.
  const auto rows = [](const std::string& sql) {
    std::vector<std::string> out;
    for (const db::Row& row : db::connection().query(sql)) {
      std::string text;
      for (int c = 0; c < row.column_count(); ++c) text += row.get_text(c) + "|";
      out.push_back(text);
    }
    return out;
  };
  // The kept figures must equal the issued invoices' lines grouped directly: month as YYYY-MM,
  // item id with 0 for manual lines, and description only for manual lines. Description and unit
  // are taken as stored, not case-folded.
  EXPECT_EQ(
      rows("SELECT month, currency, product_service_id, description, unit, vat_rate, paid, "
           "line_count, quantity, amount FROM invoices_invoicelinefigure "
           "ORDER BY 1, 2, 3, 4, 5, 6, 7"),
      rows("SELECT substr(i.issue_date, 1, 7), i.currency, COALESCE(l.product_service_id, 0), "
           "CASE WHEN l.product_service_id IS NULL THEN l.description ELSE '' END, l.unit, "
           "l.vat_rate, i.status = 'paid', COUNT(*), SUM(l.quantity), SUM(l.line_total) "
           "FROM invoices_invoiceline l JOIN invoices_invoice i ON i.id = l.invoice_id "
           "WHERE i.document_type = 'invoice' AND i.status NOT IN ('draft', 'cancelled') "
           "GROUP BY 1, 2, 3, 4, 5, 6, 7 ORDER BY 1, 2, 3, 4, 5, 6, 7"));

  for (const ReportPeriod& period :
       {ReportPeriod::year_period(2026), ReportPeriod::month_period(2026, 3)}) {
    SCOPED_TRACE(period.query_string());
    // The reference: every issued line of the period, one by one.
    struct Sums {
      std::int64_t lines = 0;
      support::Decimal quantity, amount, paid_quantity, paid_amount;
    };
    // Keyed the same way as the report's row.key, so each row can be looked up below.
    std::map<std::string, Sums> expected;
    std::int64_t line_count = 0;
    // Other currencies: lines and amounts issued, credit totals, per currency.
    std::map<std::string, std::tuple<std::int64_t, support::Decimal, support::Decimal>> others;
    // Columns by index: 0 item, 1 description, 2 unit, 3 VAT rate, 4 quantity, 5 line total, 6
    // paid, 7 currency. Only issued invoices dated within the period are read.
    for (const db::Row& r : db::connection().query(
             "SELECT COALESCE(l.product_service_id, 0), l.description, l.unit, l.vat_rate, "
             "l.quantity, l.line_total, i.status = 'paid', i.currency FROM invoices_invoiceline l "
             "JOIN invoices_invoice i ON i.id = l.invoice_id WHERE i.document_type = 'invoice' "
             "AND i.status NOT IN ('draft', 'cancelled') AND i.issue_date >= ? "
             "AND i.issue_date < ?",
             iso(period.start_date()), iso(period.end_date_exclusive()))) {
      // Non-EUR lines give no rows. They only add to their currency's line count and issued
      // amount.
      if (r.get_text(7) != "EUR") {
        auto& [lines_of, issued, credited] = others[r.get_text(7)];
        ++lines_of;
        // Amounts are read as integer minor units with two decimals; quantities, below, with
        // three.
        issued += support::Decimal::from_minor(r.get_int(5), 2);
        continue;
      }
      // Catalogue lines key by item id. Manual lines key by trimmed, case-folded description and
      // unit plus the VAT rate to two decimals, so differently typed lines meet under one key.
      const std::string key =
          r.get_int(0) ? "product_service:" + std::to_string(r.get_int(0))
                       : "manual:" + support::casefold(support::trim(r.get_text(1))) + "|" +
                             support::casefold(support::trim(r.get_text(2))) + "|" +
                             support::Decimal::from_minor(r.get_int(3), 2).to_string(2);
      Sums& sums = expected[key];
      const auto quantity = support::Decimal::from_minor(r.get_int(4), 3);
      const auto amount = support::Decimal::from_minor(r.get_int(5), 2);
      ++sums.lines;
      ++line_count;
      sums.quantity += quantity;
      sums.amount += amount;
      if (r.get_bool(6)) {
        sums.paid_quantity += quantity;
        sums.paid_amount += amount;
      }
    }
    // The third element of each currency's tuple sums the period's non-EUR credit notes that have
    // an applicable status.
    for (const db::Row& r :
         db::connection().query("SELECT currency, total FROM invoices_invoice "
                                "WHERE document_type = 'credit' AND " +
                                    invoices::applicable_credit_status_sql("") +
                                    " "
                                    "AND issue_date >= ? AND issue_date < ? AND currency <> 'EUR'",
                                iso(period.start_date()), iso(period.end_date_exclusive())))
      std::get<2>(others[r.get_text(0)]) += support::Decimal::from_minor(r.get_int(1), 2);
    const auto report = build_product_sales_report(period);
    std::map<std::string, std::tuple<std::int64_t, support::Decimal, support::Decimal>> apart;
    // Each currency's net amount must be its issued amount less its credited amount.
    for (const CurrencySales& c : report.other_currencies) {
      apart[c.currency] = {c.line_count, c.issued_amount, c.credited_amount};
      EXPECT_EQ(c.net_amount, c.issued_amount - c.credited_amount) << c.currency;
    }
    // Line count, issued and credited amounts must all match for every currency. No extra currency
    // may appear.
    EXPECT_EQ(apart, others);
    EXPECT_EQ(others.size(), 2u);  // USD and GBP, both in the period
    // Every row must match a key of the issued EUR lines, with no row beyond them.
    ASSERT_EQ(report.rows.size(), expected.size());
    EXPECT_EQ(report.summary.source_line_count, line_count);
    // Only the issued and paid figures are checked per row, against the line-by-line sums.
    for (const ProductSalesRow& row : report.rows) {
      SCOPED_TRACE(row.key);
      ASSERT_TRUE(expected.count(row.key));
      const Sums& sums = expected.at(row.key);
      EXPECT_EQ(row.source_line_count, sums.lines);
      EXPECT_EQ(row.issued_quantity, sums.quantity);
      EXPECT_EQ(row.issued_amount, sums.amount);
      EXPECT_EQ(row.paid_quantity, sums.paid_quantity);
      EXPECT_EQ(row.paid_amount, sums.paid_amount);
    }
  }
}

}  // namespace
}  // namespace tarvelo::services
