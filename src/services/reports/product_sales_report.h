// What was sold in a report period: one row per catalogue item, or per kind
// of manually typed line (description and unit case-folded, VAT rate), with
// the quantities and amounts (VAT included) issued on final invoices, what
// the period's credit invoices took back, what remains net and what of it
// is paid; top lists, a summary, and warnings where credit invoices cannot
// be matched cleanly to what was sold. Units are not converted.
//
// What is paid counts a credit as the report's "Apmaksāts neto" does: a
// credit of the period is taken off what is paid only when it corrects a
// paid invoice of the same period. A credit of an invoice paid in an earlier
// period takes back its amount and quantity, not a payment of this one.
//
// Every row and figure is the home currency's (EUR): lines of documents in
// other currencies are summed per currency apart (other_currencies), never
// added to them.
//
// Nothing is refused: mismatches become warnings while the figures stay
// usable (quantities never negative, amounts exact). Reads this thread's
// database connection only; errors pass through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/reports/report_period.h"
#include "support/decimal.h"

namespace tarvelo::services {

inline constexpr std::size_t TOP_LIMIT = 5;
inline constexpr std::string_view SORT_BY_QUANTITY = "quantity";
inline constexpr std::string_view SORT_BY_AMOUNT = "amount";
inline constexpr std::string_view MANUAL_ROW_LABEL = "Manuāla rinda";

// "amount" stays; anything else is "quantity".
std::string normalize_sort_by(std::string_view sort_by);

struct ProductSalesRow {
  std::string key;  // "product_service:<id>" or "manual:<description>|<unit>|<rate>"
  std::string name;
  std::string type;  // "Prece", "Pakalpojums" or "Manuāla rinda"
  std::string unit;
  support::Decimal vat_rate;
  std::int64_t product_service_id = 0;  // 0 for a manual row
  bool is_manual = false;
  std::string manual_label;
  std::int64_t source_line_count = 0, credit_line_count = 0;
  support::Decimal issued_quantity, issued_amount, credited_quantity, credited_amount, net_quantity,
      net_amount, paid_quantity, paid_amount;

  // format_quantity of the quantities, two decimals of the amounts.
  std::string quantity_display(const support::Decimal& quantity) const;
  std::string amount_display(const support::Decimal& amount) const;
};

struct ProductSalesWarning {
  std::string code;
  std::string message;
  // credit_quantity_capped
  std::int64_t original_line_id = 0, credit_line_id = 0;
  std::string original_invoice_number, credit_invoice_number;
  // row_credit_quantity_exceeds_issued_quantity
  std::string name, unit;
  // unallocated_credit_adjustment
  std::int64_t count = 0;
  support::Decimal amount;
};

struct ProductSalesSummary {
  std::int64_t source_line_count = 0;
  std::int64_t row_count = 0;  // also the number of unique items
  // The rows' sums (line totals) and what of the credits no row explains.
  support::Decimal gross_line_sales, allocated_credit_adjustments, unallocated_credit_adjustments,
      credited_amount_total;
  // What the period sold net of its credits: the financial report's
  // "Izrakstīts neto" itself (issued_totals.h), from the documents' totals,
  // so it never differs from it by the cents of per-line VAT rounding.
  support::Decimal net_sales_total;
  std::int64_t unallocated_credit_note_count = 0;
  std::int64_t manual_rows_count = 0;
  bool has_manual_rows = false;
  std::optional<ProductSalesRow> top_by_amount;
  std::optional<ProductSalesRow> top_by_quantity;  // only when quantities compare
  bool can_compare_quantities = true;
  std::string quantity_unit;
};

// The period's sales in one currency other than the home one.
struct CurrencySales {
  std::string currency;
  std::int64_t line_count = 0;  // issued lines
  // Issued lines, less the period's credit invoices in that currency.
  support::Decimal issued_amount, credited_amount, net_amount;
};

struct ProductSalesReport {
  std::vector<ProductSalesRow> rows;  // every row, in the chosen order
  ProductSalesSummary summary;
  std::vector<ProductSalesRow> top_by_amount, top_by_quantity, top_credited_by_amount,
      top_credited_by_quantity;
  ReportPeriod period = ReportPeriod::year_period(2000);
  std::string sort_by;
  std::vector<ProductSalesWarning> warnings;    // in the order they arose
  std::vector<CurrencySales> other_currencies;  // by currency code
};

ProductSalesReport build_product_sales_report(const ReportPeriod& period,
                                              std::string_view sort_by = SORT_BY_QUANTITY,
                                              std::size_t top_limit = TOP_LIMIT);

}  // namespace tarvelo::services
