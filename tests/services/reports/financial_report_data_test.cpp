// The financial report of a period: every figure net of the period's own
// credits, the paid / waiting / overdue split, the unpaid documents (order,
// statuses, fully credited ones left out), the monthly rows' cut
// percentages and the top clients; over a seeded year, the figures from the
// kept sums equal those of reading every invoice.
#include "services/reports/financial_report_data.h"

#include <gmock/gmock.h>

#include <map>

#include "invoices/financial_status.h"
#include "services/reports/report_db.h"
#include "services/reports/report_documents.h"
#include "services/reports/report_format.h"
#include "services/reports/revenue_summaries.h"

namespace tarvelo::services {
namespace {

using namespace tarvelo::testing;

const auto kToday = ymd(2026, 3, 20);
const auto kMarch = ReportPeriod::month_period(2026, 3);

class FinancialReportTest : public ReportDb {};

TEST_F(FinancialReportTest, CreditsOfThePeriodReduceWhatTheyCorrect) {
  const auto invoice = doc({.number = "REK-260305/1", .due = ymd(2026, 4, 5), .status = "sent"});
  doc({.number = "KRE-260305/1-1",
       .type = "credit",
       .issue = ymd(2026, 3, 10),
       .status = "prepared",
       .total = "30.00",
       .original = invoice.id});
  const auto data = build_financial_report_data(kMarch, kToday);
  EXPECT_EQ(data.issued_total, dec("100.00"));
  EXPECT_EQ(data.credit_notes_total, dec("30.00"));
  EXPECT_EQ(data.issued_net_total, dec("70.00"));
  EXPECT_EQ(data.waiting_total, dec("70.00"));
  ASSERT_EQ(data.unpaid_documents.size(), 1u);
  EXPECT_EQ(data.unpaid_documents[0].total, dec("70.00"));
  ASSERT_EQ(data.credit_notes.size(), 1u);
  EXPECT_EQ(data.credit_notes[0].original_number, "REK-260305/1");
  EXPECT_EQ(data.credit_notes[0].reason, "-");
  ASSERT_EQ(data.top_clients.size(), 1u);
  EXPECT_EQ(data.top_clients[0].total_sum, dec("70.00"));
}

// A credit issued in the next month changes that month's figures only: the
// month of the invoice still shows it whole, its paid, awaited and overdue
// amounts adding up to its revenue.
TEST_F(FinancialReportTest, ACreditOfTheNextMonthLowersThatMonthOnly) {
  const auto invoice = doc({.number = "REK-260915/1",
                            .issue = ymd(2026, 9, 15),
                            .due = ymd(2026, 9, 29),
                            .total = "717.00"});
  doc({.number = "KRE-260915/1-1",
       .type = "credit",
       .issue = ymd(2026, 10, 2),
       .status = "sent",
       .total = "71.70",
       .original = invoice.id});
  const auto today = ymd(2026, 10, 20);
  const auto september = build_financial_report_data(ReportPeriod::month_period(2026, 9), today);
  EXPECT_EQ(september.issued_net_total, dec("717.00"));
  EXPECT_EQ(september.credit_notes_total, dec("0.00"));
  EXPECT_EQ(september.overdue_total, dec("717.00"));
  EXPECT_EQ(september.paid_net_total + september.waiting_total + september.overdue_total,
            september.issued_net_total);
  EXPECT_EQ(september.monthly_rows[0].overdue, dec("717.00"));
  EXPECT_EQ(september.overdue_summary.total_amount, dec("717.00"));
  ASSERT_EQ(september.unpaid_documents.size(), 1u);
  EXPECT_EQ(september.unpaid_documents[0].total, dec("717.00"));
  const auto october = build_financial_report_data(ReportPeriod::month_period(2026, 10), today);
  EXPECT_EQ(october.credit_notes_total, dec("71.70"));
  EXPECT_EQ(october.issued_total, dec("0.00"));
  EXPECT_EQ(october.issued_net_total, dec("-71.70"));
  EXPECT_EQ(october.overdue_total, dec("0.00"));
}

// An open invoice of 0,00 owes nothing: it is no unpaid document, neither
// awaited nor overdue.
TEST_F(FinancialReportTest, AnInvoiceOfNothingIsNoUnpaidDocument) {
  doc({.number = "REK-260305/1", .due = ymd(2026, 3, 1), .status = "sent", .total = "0.00"});
  doc({.number = "REK-260305/2", .due = ymd(2026, 4, 1), .status = "sent", .total = "0.00"});
  const auto data = build_financial_report_data(kMarch, kToday);
  EXPECT_EQ(data.invoice_count, 2);
  EXPECT_EQ(data.waiting_count + data.overdue_count, 0);
  EXPECT_EQ(data.overdue_summary.total_count, 0);
  EXPECT_TRUE(data.unpaid_documents.empty());
  EXPECT_EQ(unpaid_summary(data).count, 0u);
}

TEST_F(FinancialReportTest, CreditedAndFullyCorrectedInvoicesAreNotUnpaid) {
  doc({.number = "REK-260305/1", .status = "credited"});
  const auto open = doc({.number = "REK-260305/2", .due = ymd(2026, 3, 1), .status = "sent"});
  doc({.number = "KRE-260305/2-1", .type = "credit", .total = "100.00", .original = open.id});
  doc({.number = "REK-260305/3", .status = "draft"});
  const auto data = build_financial_report_data(kMarch, kToday);
  EXPECT_EQ(data.invoice_count, 2);
  EXPECT_EQ(data.issued_total, dec("200.00"));
  EXPECT_EQ(data.paid_count, 0);
  EXPECT_EQ(data.waiting_count, 0);
  // Settled by its credit: owes nothing, so it is not overdue either (the
  // donut counts what the unpaid list shows).
  EXPECT_EQ(data.overdue_count, 0);
  EXPECT_EQ(data.overdue_total, dec("0.00"));
  EXPECT_TRUE(data.unpaid_documents.empty());
}

TEST_F(FinancialReportTest, UnpaidDocumentsByNumberWithTheirStatuses) {
  doc({.number = "REK-260310/2", .due = ymd(2026, 3, 22)});
  doc({.number = "REK-260310/10", .due = ymd(2026, 3, 1), .total = "20.00"});
  doc({.number = "PRO-260305/1", .type = "proforma", .due = ymd(2026, 5, 1), .total = "5.00"});
  doc({.number = "odd", .issue = ymd(2026, 3, 1), .due = ymd(2026, 6, 1)});
  const auto data = build_financial_report_data(kMarch, kToday);
  std::vector<std::string> numbers, statuses;
  for (const auto& row : data.unpaid_documents) {
    numbers.push_back(row.number);
    statuses.push_back(row.status);
  }
  // The advance invoice is no unpaid document: it is among the active ones.
  EXPECT_THAT(numbers, ::testing::ElementsAre("odd", "REK-260310/2", "REK-260310/10"));
  EXPECT_THAT(statuses, ::testing::ElementsAre("Gaida", "Termiņš tuvojas", "Kavēts"));
  EXPECT_EQ(data.unpaid_documents[2].overdue_days, 19);
  EXPECT_EQ(data.unpaid_documents[0].type, "Rēķins");
  EXPECT_EQ(data.unpaid_documents_total, dec("220.00"));
  EXPECT_EQ(data.active_advance_total, dec("5.00"));
  EXPECT_EQ(data.overdue_summary.total_count, 1);
}

TEST_F(FinancialReportTest, MonthlyRowsCutPercentagesAndCoverTheYear) {
  doc({.number = "REK-1", .issue = ymd(2026, 1, 5), .status = "paid", .total = "1.00"});
  doc({.number = "REK-2", .issue = ymd(2026, 1, 6), .due = ymd(2026, 12, 1), .total = "2.00"});
  doc({.number = "REK-3", .issue = ymd(2026, 2, 5), .status = "paid", .total = "2.00"});
  doc({.number = "REK-4", .issue = ymd(2026, 2, 6), .due = ymd(2026, 3, 1), .total = "1.00"});
  doc({.number = "REK-5", .issue = ymd(2026, 3, 5), .status = "paid", .total = "3.00"});
  doc({.number = "PRO-1", .type = "proforma", .issue = ymd(2026, 2, 7), .total = "9.00"});
  const auto year = build_financial_report_data(2026, kToday);
  ASSERT_EQ(year.monthly_rows.size(), 12u);
  EXPECT_EQ(year.monthly_rows[0].progress_percent, 33);
  EXPECT_EQ(year.monthly_rows[0].pending_percent, 66);
  EXPECT_EQ(year.monthly_rows[1].progress_percent, 66);
  EXPECT_EQ(year.monthly_rows[1].overdue_percent, 33);
  EXPECT_TRUE(year.monthly_rows[1].has_overdue);
  EXPECT_EQ(year.monthly_rows[1].active_advance_pending, dec("9.00"));
  EXPECT_EQ(year.monthly_rows[2].progress_percent, 100);
  EXPECT_TRUE(year.monthly_rows[2].is_active);
  EXPECT_TRUE(year.monthly_rows[5].is_empty);
  EXPECT_EQ(year.monthly_rows[5].issued, dec("0.00"));
  const auto month = build_financial_report_data(ReportPeriod::month_period(2026, 2), kToday);
  ASSERT_EQ(month.monthly_rows.size(), 1u);
  EXPECT_EQ(month.monthly_rows[0].name, "Februāris");
}

TEST_F(FinancialReportTest, PaidCreditsAndTopClients) {
  const auto a = make_client(company_id(), "Zeta", "40003000011");
  const auto b = make_client(company_id(), "alfa", "40003000012");
  const auto paid = doc({.number = "REK-1", .status = "paid", .client = a.id});
  doc({.number = "REK-2", .status = "paid", .total = "80.00", .client = b.id});
  doc({.number = "KRE-1-1",
       .type = "credit",
       .total = "20.00",
       .original = paid.id,
       .client = a.id});
  const auto data = build_financial_report_data(kMarch, kToday);
  EXPECT_EQ(data.paid_credit_notes_total, dec("20.00"));
  EXPECT_EQ(data.paid_net_total, dec("160.00"));
  EXPECT_EQ(data.monthly_rows[0].paid, dec("160.00"));
  ASSERT_EQ(data.top_clients.size(), 2u);
  EXPECT_EQ(data.top_clients[0].client__name, "alfa");  // 80.00 each, by name
  EXPECT_EQ(data.top_clients[1].client__name, "Zeta");
}

// What each currency still owes splits as the home currency's does: what is
// awaited leaves out what is overdue, and the two add up to what is owed.
TEST_F(FinancialReportTest, EveryCurrencySplitsAwaitedAndOverdueAlike) {
  for (std::string currency : {"EUR", "USD"}) {
    doc({.number = "REK-LATE-" + currency,
         .due = ymd(2026, 3, 1),
         .total = "900.00",
         .currency = currency});
    doc({.number = "REK-DUE-" + currency,
         .due = ymd(2026, 4, 1),
         .total = "300.00",
         .currency = currency});
  }
  const auto data = build_financial_report_data(kMarch, kToday);
  EXPECT_EQ(data.waiting_total, dec("300.00"));
  EXPECT_EQ(data.overdue_total, dec("900.00"));
  ASSERT_EQ(data.other_currencies.count("USD"), 1u);
  const CurrencyFigures& usd = data.other_currencies.at("USD");
  EXPECT_EQ(usd.waiting, data.waiting_total);
  EXPECT_EQ(usd.overdue, data.overdue_total);
}

// A year of every status, due dates past, near and none, four clients and
// credits that correct paid, open and credited invoices, some past their
// total; then each figure against reading every invoice one by one.
TEST_F(FinancialReportTest, KeptFiguresEqualReadingEveryInvoice) {
  std::vector<std::int64_t> clients = {client_id()};
  for (const char* name : {"Beta", "gamma", "Delta"})
    clients.push_back(
        make_client(company_id(), name, "4000300002" + std::to_string(clients.size())).id);
  const char* statuses[] = {"paid", "paid", "sent", "prepared", "credited", "draft", "cancelled"};
  const char* totals[] = {"100.00", "12.34", "0.00", "999.99", "45.10", "100.00"};
  std::uint32_t seed = 7;
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::vector<invoices::Invoice> finals;
  for (int i = 0; i < 240; ++i) {
    const auto issue = ymd(2026, 1 + next(12), 1 + next(28));
    std::optional<std::chrono::year_month_day> due;
    if (next(5))
      due = std::chrono::year_month_day{std::chrono::sys_days{issue} +
                                        std::chrono::days{int(next(40)) - 5}};
    finals.push_back(doc({.number = "REK-" + std::to_string(i),
                          .issue = issue,
                          .due = due,
                          .status = statuses[next(7)],
                          .total = totals[next(6)],
                          .client = clients[next(4)]}));
  }
  // Two documents of the year before, which the year leaves out.
  doc({.number = "REK-OLD", .issue = ymd(2025, 12, 31), .status = "paid"});
  doc({.number = "REK-OLD2", .issue = ymd(2025, 6, 1), .status = "sent"});
  for (int i = 0; i < 40; ++i) {
    const invoices::Invoice& original = finals[next(finals.size())];
    doc({.number = "KRE-" + std::to_string(i),
         .type = "credit",
         .issue = ymd(2026, 1 + next(12), 1 + next(28)),
         .status = i % 5 ? "sent" : "draft",
         .total = totals[next(6)],
         .original = original.id,
         .client = original.client});
  }
  // Credits of the next year change none of this year's figures.
  for (int i = 0; i < 12; ++i) {
    const invoices::Invoice& original = finals[next(finals.size())];
    doc({.number = "KRE-NEXT-" + std::to_string(i),
         .type = "credit",
         .issue = ymd(2027, 1, 1 + next(28)),
         .status = "sent",
         .total = totals[next(6)],
         .original = original.id,
         .client = original.client});
  }
  // One invoice changes status and date after its figures were kept.
  finals[3].status = "paid";
  finals[3].issue_date = ymd(2026, 11, 2);
  invoices::invoice_model().update(finals[3]);

  for (const ReportPeriod& period :
       {ReportPeriod::year_period(2026), ReportPeriod::month_period(2026, 3)}) {
    for (const auto today : {kToday, ymd(2026, 12, 31)}) {
      SCOPED_TRACE(period.query_string());
      const auto data = build_financial_report_data(period, today);
      // The reference: every invoice of the period as a record.
      const auto all = select_report_invoices(period.start_date(), period.end_date_exclusive());
      // Every figure is net of the period's credits alone.
      const auto credits = invoices::credit_totals_by_original_invoice(data.credit_invoices);

      std::int64_t paid = 0, waiting = 0, overdue = 0;
      auto issued = zero_money(), paid_total = zero_money(), waiting_total = zero_money(),
           overdue_total = zero_money();
      std::map<std::int64_t, std::pair<support::Decimal, std::int64_t>> by_client;
      for (const ReportInvoice& d : all) {
        issued += d.total;
        auto [it, added] = by_client.try_emplace(d.client, zero_money(), 0);
        it->second.first += d.total;
        ++it->second.second;
        if (d.is_paid()) {
          ++paid;
          paid_total += d.total;
        } else if (!d.owes_something(credits)) {
          // Settled by its credits: neither waiting nor overdue.
        } else if (d.is_overdue(today)) {
          ++overdue;
          overdue_total += d.credit_adjusted_total(credits);
        } else if (d.is_waiting(today)) {
          ++waiting;
          waiting_total += d.credit_adjusted_total(credits);
        }
      }
      EXPECT_EQ(data.invoice_count, static_cast<std::int64_t>(all.size()));
      EXPECT_EQ(data.paid_count, paid);
      EXPECT_EQ(data.waiting_count, waiting);
      EXPECT_EQ(data.overdue_count, overdue);
      EXPECT_EQ(data.issued_total, issued);
      EXPECT_EQ(data.paid_total, paid_total);
      EXPECT_EQ(data.waiting_total, waiting_total);
      EXPECT_EQ(data.overdue_total, overdue_total);

      auto months = build_monthly_revenue(all, period.year(), today, credits);
      if (period.month()) months = {months[*period.month() - 1]};
      ASSERT_EQ(data.monthly_rows.size(), months.size());
      for (std::size_t m = 0; m < months.size(); ++m) {
        EXPECT_EQ(data.monthly_rows[m].issued, months[m].issued) << m;
        EXPECT_EQ(data.monthly_rows[m].paid, months[m].paid) << m;
        EXPECT_EQ(data.monthly_rows[m].pending, months[m].pending) << m;
        EXPECT_EQ(data.monthly_rows[m].overdue, months[m].overdue) << m;
        EXPECT_EQ(data.monthly_rows[m].is_empty, months[m].is_empty) << m;
        EXPECT_EQ(data.monthly_rows[m].progress_percent, months[m].progress_percent) << m;
      }
      // Each figure the report prints twice is one figure: what was paid net
      // of credits is the monthly table's paid column, what was issued net of
      // them the documents' totals less the period's credits, the unpaid
      // summary the waiting and the overdue together.
      auto paid_net = zero_money();
      for (const MonthlyRow& row : months) paid_net += row.paid;
      EXPECT_EQ(data.paid_net_total, paid_net);
      EXPECT_EQ(data.issued_net_total, issued - invoices::sum_invoice_totals(data.credit_invoices));
      EXPECT_EQ(unpaid_summary(data).total, data.waiting_total + data.overdue_total);
      EXPECT_EQ(static_cast<std::int64_t>(unpaid_summary(data).count),
                data.waiting_count + data.overdue_count);
      EXPECT_EQ(unpaid_summary(data).overdue_total, data.overdue_total);
      EXPECT_EQ(data.overdue_summary.total_count, data.overdue_count);
      EXPECT_EQ(data.overdue_summary.total_amount, data.overdue_total);
      const auto buckets = build_overdue_summary(all, today, credits);
      ASSERT_EQ(data.overdue_summary.buckets.size(), buckets.buckets.size());
      for (std::size_t b = 0; b < buckets.buckets.size(); ++b) {
        EXPECT_EQ(data.overdue_summary.buckets[b].count, buckets.buckets[b].count);
        EXPECT_EQ(data.overdue_summary.buckets[b].amount, buckets.buckets[b].amount);
      }

      // The unpaid documents: each open invoice as a row when its credited
      // total is above 0.00 (the year has no advance invoices).
      std::vector<std::tuple<bool, std::int64_t, support::Decimal, std::string, std::int64_t>>
          unpaid;
      UnpaidSummary unpaid_totals{0, zero_money(), 0, zero_money()};
      for (const ReportInvoice& d :
           select_open_report_invoices(period.start_date(), period.end_date_exclusive())) {
        if (!d.owes_something(credits)) continue;
        const auto total = d.credit_adjusted_total(credits);
        const bool late = d.due_date && *d.due_date < today;
        ++unpaid_totals.count;
        unpaid_totals.total += total;
        if (late) {
          ++unpaid_totals.overdue_count;
          unpaid_totals.overdue_total += total;
        }
        const auto days =
            late ? (std::chrono::sys_days(today) - std::chrono::sys_days(*d.due_date)).count() : 0;
        unpaid.emplace_back(!late, -days, zero_money() - total, d.invoice_number, d.id);
      }
      const UnpaidSummary kept = unpaid_summary(data);
      EXPECT_EQ(kept.count, unpaid_totals.count);
      EXPECT_EQ(kept.total, unpaid_totals.total);
      EXPECT_EQ(kept.overdue_count, unpaid_totals.overdue_count);
      EXPECT_EQ(kept.overdue_total, unpaid_totals.overdue_total);
      EXPECT_EQ(data.unpaid_documents_total, unpaid_totals.total);
      // The most pressing: by lateness, then the larger total (due dates and
      // numbers do not tie here in a way that the rest decides).
      std::sort(unpaid.begin(), unpaid.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
      });
      std::vector<std::pair<std::int64_t, support::Decimal>> expected_pressing, pressing;
      for (std::size_t i = 0; i < std::min<std::size_t>(unpaid.size(), 15); ++i)
        expected_pressing.emplace_back(-std::get<1>(unpaid[i]),
                                       zero_money() - std::get<2>(unpaid[i]));
      for (const UnpaidDocumentRow* row : most_pressing_unpaid(data, 15))
        pressing.emplace_back(row->overdue_days, row->total);
      EXPECT_EQ(pressing, expected_pressing);

      for (const invoices::Invoice& c : data.credit_invoices)
        if (auto it = by_client.find(c.client); it != by_client.end()) it->second.first -= c.total;
      ASSERT_FALSE(data.top_clients.empty());
      for (const ClientTotalRow& row : data.top_clients) {
        const auto it = std::find_if(by_client.begin(), by_client.end(), [&](const auto& c) {
          return data.client_names.at(c.first) == row.client__name;
        });
        ASSERT_NE(it, by_client.end());
        EXPECT_EQ(row.total_sum, it->second.first) << row.client__name;
        EXPECT_EQ(row.invoice_count, it->second.second) << row.client__name;
      }
    }
  }
}

}  // namespace
}  // namespace tarvelo::services
