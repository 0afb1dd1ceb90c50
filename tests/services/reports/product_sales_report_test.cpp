// The product and service sales report: row identities (catalogue items,
// manual lines), credit quantities with capping and price corrections,
// unallocated credits, credits of earlier sales, the quantity comparison
// and the order of the rows.
#include "services/reports/product_sales_report.h"

#include <gmock/gmock.h>

#include "services/reports/report_db.h"

namespace tarvelo::services {
namespace {

using namespace tarvelo::testing;
using ::testing::ElementsAre;

const auto kMarch = ReportPeriod::month_period(2026, 3);

std::vector<std::string> codes(const ProductSalesReport& report) {
  std::vector<std::string> out;
  for (const auto& w : report.warnings) out.push_back(w.code);
  return out;
}

class ProductSalesTest : public ReportDb {
 protected:
  invoices::Invoice sale(const std::string& number, std::string status = "sent") {
    return doc({.number = number, .status = std::move(status)});
  }
  invoices::Invoice credit(const std::string& number, const char* total,
                           std::chrono::year_month_day issue = ymd(2026, 3, 10)) {
    return doc(
        {.number = number, .type = "credit", .issue = issue, .status = "sent", .total = total});
  }
};

TEST_F(ProductSalesTest, AnEmptyPeriod) {
  const auto report = build_product_sales_report(kMarch);
  EXPECT_TRUE(report.rows.empty());
  EXPECT_TRUE(report.top_by_amount.empty());
  EXPECT_TRUE(report.summary.can_compare_quantities);
  EXPECT_EQ(report.summary.quantity_unit, "");
  EXPECT_EQ(report.summary.net_sales_total, dec("0.00"));
  EXPECT_TRUE(report.warnings.empty());
}

TEST_F(ProductSalesTest, RowIdentities) {
  const auto a = sale("REK-1"), b = sale("REK-2", "draft");
  line(a.id, "1", "10.00", "Konsultācija", "h");
  line(a.id, "2", "20.00", "KONSULTĀCIJA  ", "h");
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

TEST_F(ProductSalesTest, CreditQuantitiesAreCappedAtTheSoldQuantity) {
  const auto invoice = sale("REK-1", "paid");
  const auto sold = line(invoice.id, "5", "50.00");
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

TEST_F(ProductSalesTest, PriceCorrectionsAndUnallocatedCredits) {
  const auto invoice = sale("REK-1");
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

}  // namespace
}  // namespace tarvelo::services
