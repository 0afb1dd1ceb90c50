// Every figure, list and monthly row of the financial report of one period,
// shared by the reports page and the report PDF.
//
// Every figure of the report (revenue, paid, waiting, overdue, the unpaid
// documents and the overdue buckets) is net of the credit invoices issued
// in the period (prepared or sent), subtracted from the final invoices they
// correct, never below 0.00: a credit issued in another period changes that
// period's figures, so a period's paid, waiting and overdue amounts add up
// to its revenue. Waiting, overdue and the unpaid documents are the
// period's open final invoices (the statuses of invoices/unpaid_set.h)
// whose credit-adjusted totals are above 0.00 (final invoices only: advance
// invoices are never unpaid or overdue; the active ones are shown apart).
// Drafts are left out. The payment states are those of
// invoices/financial_status.h with the report date as today. Amounts are
// those of the home currency (EUR) alone; documents in other currencies are
// summed per currency apart (other_currencies).
//
// Uses this thread's database connection (reads only); errors pass through.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "invoices/financial_status.h"
#include "services/reports/report_documents.h"
#include "services/reports/report_format.h"
#include "services/reports/report_period.h"
#include "services/reports/revenue_summaries.h"

namespace tarvelo::services {

// Rows point at documents that their FinancialReportData owns.
struct UnpaidDocumentRow {
  std::int64_t id = 0;  // the document's
  std::string number;
  std::string type;  // "Rēķins" / "Avansa rēķins"
  std::string client;
  std::chrono::year_month_day issue_date{};
  std::optional<std::chrono::year_month_day> due_date;
  support::Decimal total;  // credit-adjusted
  std::string status;
  std::string status_class;
  std::int64_t overdue_days = 0;
};

struct CreditNoteRow {
  const invoices::Invoice* invoice = nullptr;  // the credit invoice
  std::string number;
  std::string original_number;  // "-" without a corrected invoice
  std::string client;
  std::chrono::year_month_day issue_date{};
  support::Decimal total;
  std::string reason;  // "-" when none is set
  std::string status;
  std::string status_class;
};

struct ClientTotalRow {
  std::string client__name;
  support::Decimal total_sum;
  std::int64_t invoice_count = 0;
};

// Owns its documents; the splits and rows point into them, so the record
// moves but is never copied.
struct UnpaidSummary {
  std::size_t count = 0;  // unpaid rows
  support::Decimal total;
  std::size_t overdue_count = 0;  // rows with overdue days
  support::Decimal overdue_total;
};

// A period's figures in one currency other than the home one: they are
// never added to the home-currency figures, only shown beside them.
struct CurrencyFigures {
  std::int64_t invoice_count = 0;  // final invoices, neither draft nor cancelled
  // What is still owed split as the home currency's figures split it:
  // awaited (waiting, not yet due or without a due date) and overdue apart,
  // neither counted in the other.
  support::Decimal issued = zero_money(), credit_notes = zero_money(), issued_net = zero_money(),
                   waiting = zero_money(), overdue = zero_money(), active_advances = zero_money();
};

// The most pressing unpaid documents a report shows at most.
inline constexpr std::size_t UNPAID_DOCUMENT_LIMIT = 15;

struct FinancialReportData {
  FinancialReportData() = default;
  FinancialReportData(FinancialReportData&&) = default;
  FinancialReportData& operator=(FinancialReportData&&) = default;
  FinancialReportData(const FinancialReportData&) = delete;
  FinancialReportData& operator=(const FinancialReportData&) = delete;

  ReportPeriod period = ReportPeriod::year_period(2000);
  std::chrono::year_month_day report_date{};
  ClientNames client_names;
  // The period's final invoices (neither draft nor cancelled) and the paid
  // ones among them, counted from the kept figures.
  std::int64_t invoice_count = 0, paid_count = 0;
  // The open ones: the kept groups of issue date, status and due date, and
  // as themselves those a credit of the period adjusts or whose total is
  // not above 0.00.
  std::vector<ReportInvoice> open_invoices;
  std::int64_t waiting_count = 0, overdue_count = 0;  // open invoices
  std::vector<invoices::Invoice> active_advances;
  std::vector<invoices::Invoice> credit_invoices;  // of the period, prepared or sent
  // Unpaid documents by number: every one that can be among the
  // UNPAID_DOCUMENT_LIMIT most pressing, not necessarily all of them (those
  // are counted and summed in `unpaid`).
  std::vector<UnpaidDocumentRow> unpaid_documents;
  UnpaidSummary unpaid;
  OverdueSummary overdue_summary;
  std::vector<CreditNoteRow> credit_notes;
  std::vector<ClientTotalRow> top_clients;
  std::vector<ClientTotalRow> active_advance_clients;
  // One row per month of the year, or only the period's month; each with
  // active_advance_pending.
  std::vector<MonthlyRow> monthly_rows;
  support::Decimal issued_total, issued_gross_total, credit_notes_total, issued_net_total,
      paid_total, paid_credit_notes_total, paid_net_total, waiting_total, overdue_total,
      active_advance_total, unpaid_documents_total;
  // Every figure above is in the home currency (EUR); the period's documents
  // in other currencies are summed here, per currency code.
  std::map<std::string, CurrencyFigures> other_currencies;
};

inline constexpr std::size_t TOP_CLIENT_LIMIT = 5;

UnpaidSummary unpaid_summary(const FinancialReportData& data);

// At most `limit` (up to UNPAID_DOCUMENT_LIMIT) unpaid rows, the most
// pressing first: overdue ones, more days past due, larger total, earlier
// due date (the issue date without one), number, id.
std::vector<const UnpaidDocumentRow*> most_pressing_unpaid(const FinancialReportData& data,
                                                           std::size_t limit);

// The report of `period` on `today` (the Riga date when not given).
FinancialReportData build_financial_report_data(
    const ReportPeriod& period, std::optional<std::chrono::year_month_day> today = std::nullopt);
inline FinancialReportData build_financial_report_data(
    int year, std::optional<std::chrono::year_month_day> today = std::nullopt) {
  return build_financial_report_data(coerce_report_period(year), today);
}

}  // namespace tarvelo::services
