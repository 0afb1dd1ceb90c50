// The financial report of a period: credit adjustment within the period
// only, the paid / waiting / overdue split, the unpaid documents (order,
// statuses, fully credited ones left out), the monthly rows' cut
// percentages and the top clients.
#include "services/financial_report_data.h"

#include <gmock/gmock.h>

#include "services/report_db.h"

namespace tarvelo::services {
namespace {

using namespace tarvelo::testing;

// Today lies inside the March period, so due dates are judged against 20 March.
const auto kToday = ymd(2026, 3, 20);
const auto kMarch = ReportPeriod::month_period(2026, 3);

// The expectations lean on doc()'s defaults: a total of 100.00 and an issue date in March 2026
// unless a field is given.
class FinancialReportTest : public ReportDb {};

// A 100.00 invoice less a 30.00 March credit: issued 100.00, credits 30.00, net 70.00; due 5
// April, after today, so 70.00 is waiting and the unpaid row and top client show the net sum.
TEST_F(FinancialReportTest, CreditsOfThePeriodReduceWhatTheyCorrect) {
  const auto invoice = doc({.number = "REK-260305/1", .due = ymd(2026, 4, 5), .status = "sent"});
  // A prepared credit already counts; with no reason given its row shows "-".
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

// Issued 2 April, the credit leaves March at 100.00 net and waiting; April shows the 30.00 credit
// but no issued sum, as the invoice is March's.
TEST_F(FinancialReportTest, ACreditOfTheNextMonthCountsThereOnly) {
  const auto invoice = doc({.number = "REK-260305/1", .due = ymd(2026, 4, 5)});
  doc({.number = "KRE-260305/1-1",
       .type = "credit",
       .issue = ymd(2026, 4, 2),
       .status = "sent",
       .total = "30.00",
       .original = invoice.id});
  const auto march = build_financial_report_data(kMarch, kToday);
  EXPECT_EQ(march.issued_net_total, dec("100.00"));
  EXPECT_EQ(march.waiting_total, dec("100.00"));
  const auto april = build_financial_report_data(ReportPeriod::month_period(2026, 4), kToday);
  EXPECT_EQ(april.credit_notes_total, dec("30.00"));
  EXPECT_EQ(april.issued_total, dec("0.00"));
}

// The credited REK-1 and REK-2 make the 200.00 issued while the draft is left out; the one overdue
// entry sums to 0.00 and no unpaid document remains, so full credit takes an invoice off the
// unpaid list.
TEST_F(FinancialReportTest, CreditedAndFullyCorrectedInvoicesAreNotUnpaid) {
  doc({.number = "REK-260305/1", .status = "credited"});
  const auto open = doc({.number = "REK-260305/2", .due = ymd(2026, 3, 1), .status = "sent"});
  doc({.number = "KRE-260305/2-1", .type = "credit", .total = "100.00", .original = open.id});
  doc({.number = "REK-260305/3", .status = "draft"});
  const auto data = build_financial_report_data(kMarch, kToday);
  EXPECT_EQ(data.invoice_list.size(), 2u);
  EXPECT_EQ(data.issued_total, dec("200.00"));
  EXPECT_TRUE(data.paid.empty());
  EXPECT_TRUE(data.waiting.empty());
  ASSERT_EQ(data.overdue.size(), 1u);
  EXPECT_EQ(data.overdue_total, dec("0.00"));
  EXPECT_TRUE(data.unpaid_documents.empty());
}

// /2 sorts before /10, so numbers are not compared as plain strings (which would put /10 first).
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
  EXPECT_THAT(numbers,
              ::testing::ElementsAre("odd", "PRO-260305/1", "REK-260310/2", "REK-260310/10"));
  // Due 22 March, two days ahead, is near; due 1 March is overdue by 20 − 1 = 19 days; later dates
  // are waiting.
  EXPECT_THAT(statuses, ::testing::ElementsAre("Gaida", "Gaida", "Termiņš tuvojas", "Kavēts"));
  EXPECT_EQ(data.unpaid_documents[3].overdue_days, 19);
  EXPECT_EQ(data.unpaid_documents[1].type, "Avansa rēķins");
  // 100 + 5 + 100 + 20 = 225.00, the advance invoice's 5.00 included.
  EXPECT_EQ(data.unpaid_documents_total, dec("225.00"));
  EXPECT_EQ(data.active_advance_total, dec("5.00"));
  EXPECT_EQ(data.overdue_summary.total_count, 1);
}

// January: paid 1.00 of 3.00 gives 33 and pending 2.00 gives 66, so percentages are cut, not
// rounded; February: paid 2.00 and overdue 1.00 give 66 and 33, the 9.00 advance invoice kept out
// of the split.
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
  // March holds only a paid invoice, so 100; June has no documents.
  EXPECT_EQ(year.monthly_rows[2].progress_percent, 100);
  EXPECT_TRUE(year.monthly_rows[2].is_active);
  EXPECT_TRUE(year.monthly_rows[5].is_empty);
  EXPECT_EQ(year.monthly_rows[5].issued, dec("0.00"));
  const auto month = build_financial_report_data(ReportPeriod::month_period(2026, 2), kToday);
  ASSERT_EQ(month.monthly_rows.size(), 1u);
  EXPECT_EQ(month.monthly_rows[0].name, "Februāris");
}

// Zeta's 100.00 less its 20.00 credit ties with alfa's 80.00; paid net is 100 + 80 − 20 = 160.00,
// also the March row's paid sum.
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
  // Byte order would put "Zeta" first, so the tie is broken by name regardless of case.
  EXPECT_EQ(data.top_clients[0].client__name, "alfa");  // 80.00 each, by name
  EXPECT_EQ(data.top_clients[1].client__name, "Zeta");
}

}  // namespace
}  // namespace tarvelo::services
