// The monthly revenue rows and the overdue age buckets of the dashboard and
// the reports, computed from final invoices in memory. Credit totals map an
// invoice id to the credited sum to subtract (may be empty).
//
// A report's figures of a period are net of the credits issued in that
// period only: a credit issued later lowers the later period's figures, not
// what this period's paid, awaited and overdue amounts add up to.
//
// Pure functions; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "services/reports/report_documents.h"
#include "support/decimal.h"

namespace tarvelo::services {

using CreditTotals = std::map<std::int64_t, support::Decimal>;

struct MonthlyRow {
  int number = 0;  // 1 to 12
  std::string name;
  support::Decimal issued, paid, pending, overdue;
  int progress_percent = 0, pending_percent = 0, overdue_percent = 0;
  bool is_empty = true;
  bool has_pending = false, has_overdue = false;
  bool is_active = false;
  support::Decimal active_advance_pending;  // filled by the report data
};

// One row per month of `year` over the invoices issued in it: issued is the
// sum of totals; paid, pending and overdue sum the totals less `credits`
// (the period's credits by the invoice they correct).
std::vector<MonthlyRow> build_monthly_revenue(const std::vector<ReportInvoice>& invoices, int year,
                                              std::chrono::year_month_day today,
                                              const CreditTotals& credits);

struct OverdueBucket {
  std::string label;
  std::int64_t count = 0;
  support::Decimal amount;
  support::Decimal percentage;
};
struct OverdueSummary {
  std::int64_t total_count = 0;
  support::Decimal total_amount;
  std::vector<OverdueBucket> buckets;  // "1–15 dienas", "16–30 dienas", "30+ dienas"
};

// The bucket index (0, 1, 2) of an invoice `days` past due (days >= 1).
int overdue_bucket_index(std::int64_t days);
// Empty buckets with their labels.
OverdueSummary empty_overdue_summary();
// Sets the totals and each bucket's share of the amounts.
void finish_overdue_summary(OverdueSummary& summary);

// The open (not draft) final invoices overdue on `today`, by days past due,
// with their totals less `credits` (the period's credits).
OverdueSummary build_overdue_summary(const std::vector<ReportInvoice>& invoices,
                                     std::chrono::year_month_day today,
                                     const CreditTotals& credits);

}  // namespace tarvelo::services
