// Monthly revenue rows and overdue buckets.
#include "services/reports/revenue_summaries.h"

#include <algorithm>

#include "invoices/financial_status.h"
#include "services/reports/report_format.h"

namespace tarvelo::services {

using support::Decimal;

namespace {

// part x 100 / whole cut to a whole number, capped at 100.
int cut_percent(const Decimal& part, const Decimal& whole) {
  // A whole of zero or less returns 0, so a month with nothing issued shows 0% and never divides
  // by zero.
  if (whole <= Decimal()) return 0;
  const Decimal share =
      (part * Decimal::from_int(100)).divide(whole, 6, support::Rounding::HalfEven);
  // With six decimal places the mantissa holds the share times 1,000,000, and the integer division
  // drops the fraction. For example, part 1 of whole 3 gives 33.333333, mantissa 33333333, result
  // 33.
  const auto whole_part = static_cast<std::int64_t>(share.mantissa() / 1000000);
  // Paid, pending and overdue are credit-adjusted, while the whole is the full issued total. The
  // share is therefore held to 0–100 whatever the credits make it.
  return static_cast<int>(std::clamp<std::int64_t>(whole_part, 0, 100));
}

}  // namespace

std::vector<MonthlyRow> build_monthly_revenue(const std::vector<ReportInvoice>& invoices, int year,
                                              std::chrono::year_month_day today,
                                              const CreditTotals& credits) {
  // All twelve rows exist even for a year without invoices. Each starts at zero money and keeps
  // is_empty until an invoice of its month is seen.
  std::vector<MonthlyRow> rows(12);
  for (int m = 1; m <= 12; ++m) {
    MonthlyRow& row = rows[m - 1];
    row.number = m;
    row.name = MONTH_NAMES[m - 1];
    row.issued = row.paid = row.pending = row.overdue = row.active_advance_pending = zero_money();
    // Only the row of today's month is active, and only when `year` is today's year.
    row.is_active =
        static_cast<int>(today.year()) == year && unsigned(today.month()) == unsigned(m);
  }
  for (const ReportInvoice& invoice : invoices) {
    if (static_cast<int>(invoice.issue_date.year()) != year) continue;
    MonthlyRow& row = rows[unsigned(invoice.issue_date.month()) - 1];
    row.is_empty = false;
    // Issued adds the full total, not the credit-adjusted one, so a month's paid, pending and
    // overdue can add up to less than issued.
    row.issued += invoice.total;
    // The checks run in this order, so a paid invoice is never also counted as overdue or waiting.
    // An invoice none of the three accepts adds only to issued.
    if (invoice.is_paid())
      row.paid += invoice.credit_adjusted_total(credits);
    else if (invoice.is_overdue(today))
      row.overdue += invoice.credit_adjusted_total(credits);
    else if (invoice.is_waiting(today))
      row.pending += invoice.credit_adjusted_total(credits);
  }
  for (MonthlyRow& row : rows) {
    // All three percentages are taken against the month's issued total and truncated by
    // cut_percent.
    row.progress_percent = cut_percent(row.paid, row.issued);
    row.pending_percent = cut_percent(row.pending, row.issued);
    row.overdue_percent = cut_percent(row.overdue, row.issued);
    row.has_pending = row.pending > Decimal();
    row.has_overdue = row.overdue > Decimal();
  }
  return rows;
}

// Ages up to 15 go to 0, 16 to 30 to 1, and 31 or more to 2. For example, 15 gives 0, 16 gives 1,
// 30 gives 1 and 31 gives 2.
int overdue_bucket_index(std::int64_t days) { return days <= 15 ? 0 : days <= 30 ? 1 : 2; }

OverdueSummary empty_overdue_summary() {
  OverdueSummary summary;
  summary.total_amount = zero_money();
  // The labels follow the order of overdue_bucket_index, so bucket i of the vector is the one that
  // index selects.
  for (const char* label : {"1–15 dienas", "16–30 dienas", "30+ dienas"})
    summary.buckets.push_back({label, 0, zero_money(), Decimal::from_minor(0, 1)});
  return summary;
}

void finish_overdue_summary(OverdueSummary& summary) {
  // The totals are rebuilt from the buckets on each call, so calling it twice gives the same
  // result. The percentages come after the loop because they need the finished total.
  summary.total_count = 0;
  summary.total_amount = zero_money();
  for (const OverdueBucket& bucket : summary.buckets) {
    summary.total_count += bucket.count;
    summary.total_amount += bucket.amount;
  }
  for (OverdueBucket& bucket : summary.buckets)
    bucket.percentage = percentage(bucket.amount, summary.total_amount);
}

OverdueSummary build_overdue_summary(const std::vector<ReportInvoice>& invoices,
                                     std::chrono::year_month_day today,
                                     const CreditTotals& credits) {
  OverdueSummary summary = empty_overdue_summary();
  for (const ReportInvoice& invoice : invoices) {
    // An overdue invoice that owes nothing once its credits are subtracted stays out of every
    // bucket and the totals.
    if (!invoice.is_overdue(today) || !invoice.owes_something(credits)) continue;
    const auto days =
        (std::chrono::sys_days(today) - std::chrono::sys_days(*invoice.due_date)).count();
    OverdueBucket& bucket = summary.buckets[overdue_bucket_index(days)];
    // Adds the invoice's own count field rather than one.
    bucket.count += invoice.count;
    bucket.amount += invoice.credit_adjusted_total(credits);
  }
  finish_overdue_summary(summary);
  return summary;
}

}  // namespace tarvelo::services
