// Payment and revenue states with today given, the period queries and sums.
#include "invoices/financial_status.h"

#include <gtest/gtest.h>

#include "invoices/invoice_db.h"

namespace tarvelo::invoices {
namespace {

using testing::dec;
using testing::ymd;

// Builds an unsaved document with only type, status and an optional due date set.
Invoice document(const char* type, const char* status,
                 std::optional<std::chrono::year_month_day> due = std::nullopt) {
  Invoice invoice;
  invoice.document_type = type;
  invoice.status = status;
  invoice.due_date = due;
  return invoice;
}

// Today is 2025-03-10. A due date before today is overdue, while one from today up to three days
// ahead is both waiting and due soon. So the 13th is due soon and the 14th is only waiting. Drafts
// and partially credited invoices count as open; paid, credited and cancelled ones do not. Without
// a due date an open invoice is waiting, never overdue or due soon.
TEST(FinancialStatus, FinalInvoiceStatesOnAGivenDay) {
  const auto today = ymd(2025, 3, 10);
  struct Case {
    const char* status;
    std::optional<std::chrono::year_month_day> due;
    bool open, overdue, waiting, due_soon;
  };
  for (const Case& c : {
           Case{"sent", ymd(2025, 3, 9), true, true, false, false},
           Case{"sent", ymd(2025, 3, 10), true, false, true, true},
           Case{"sent", ymd(2025, 3, 13), true, false, true, true},
           Case{"sent", ymd(2025, 3, 14), true, false, true, false},
           Case{"draft", ymd(2025, 3, 1), true, true, false, false},
           Case{"partially_credited", std::nullopt, true, false, true, false},
           Case{"prepared", std::nullopt, true, false, true, false},
           Case{"paid", ymd(2025, 3, 1), false, false, false, false},
           Case{"credited", ymd(2025, 3, 1), false, false, false, false},
           Case{"cancelled", ymd(2025, 3, 11), false, false, false, false},
       }) {
    Invoice d = document("invoice", c.status, c.due);
    SCOPED_TRACE(c.status);
    EXPECT_EQ(is_open_final_invoice(d), c.open);
    EXPECT_EQ(is_overdue_final_invoice(d, today), c.overdue);
    EXPECT_EQ(is_waiting_final_invoice(d, today), c.waiting);
    EXPECT_EQ(is_due_soon_final_invoice(d, today), c.due_soon);
  }
  // Other document types carry no payment state.
  EXPECT_FALSE(is_open_final_invoice(document("proforma", "sent")));
  // A credit note is never overdue, even with a past due date.
  EXPECT_FALSE(is_overdue_final_invoice(document("credit", "sent", ymd(2025, 1, 1)), today));
}

// Paid applies only to final invoices. An advance invoice is active while sent or prepared, not
// once paid.
TEST(FinancialStatus, PaidAndActiveAdvance) {
  EXPECT_TRUE(is_paid_final_invoice(document("invoice", "paid")));
  EXPECT_FALSE(is_paid_final_invoice(document("proforma", "paid")));
  EXPECT_TRUE(is_active_advance_invoice(document("proforma", "sent")));
  EXPECT_TRUE(is_active_advance_invoice(document("proforma", "prepared")));
  EXPECT_FALSE(is_active_advance_invoice(document("proforma", "paid")));
}

// Credits are summed per original invoice: 70 + 50 gives 120 for invoice 7. A credit with no
// original is left out, so one key remains. The plain sum adds totals whatever the type: 100 + 50
// gives 150.
TEST(FinancialStatus, CreditTotalsByOriginalAndSums) {
  Invoice final_invoice = document("invoice", "sent");
  final_invoice.id = 7;
  final_invoice.total = dec("100.00");
  Invoice advance = document("proforma", "sent");
  advance.id = 8;
  advance.total = dec("50.00");
  Invoice c1 = document("credit", "sent"), c2 = c1, loose = c1;
  c1.original_invoice = 7;
  c1.total = dec("70.00");
  c2.original_invoice = 7;
  c2.total = dec("50.00");
  loose.total = dec("5.00");
  auto credited = credit_totals_by_original_invoice({c1, c2, loose});
  ASSERT_EQ(credited.size(), 1u);
  EXPECT_EQ(credited[7], dec("120.00"));
  // An empty list sums to zero written with two decimals.
  EXPECT_EQ(sum_invoice_totals({}).to_string(), "0.00");
  EXPECT_EQ(sum_invoice_totals({final_invoice, advance}), dec("150.00"));
}

// Stores documents with a status, issue date and total through the shared test database.
class FinancialQueriesTest : public testing::InvoiceDb {
 protected:
  Invoice stored(const std::string& number, const char* type, const char* status,
                 std::chrono::year_month_day issued, const char* total, std::int64_t client = 0) {
    Invoice invoice = make_invoice(number, type, 0, client);
    invoice.status = status;
    invoice.issue_date = issued;
    invoice.total = dec(total);
    // Only the three changed columns are written back after make_invoice inserted the row.
    invoice_model().update(invoice, {"status", "issue_date", "total"});
    return invoice;
  }
  // Each number is followed by a blank, so the expected strings end in a space and also fix the
  // order.
  static std::string numbers(const std::vector<Invoice>& documents) {
    std::string out;
    for (const auto& d : documents) out += d.invoice_number + " ";
    return out;
  }
};

TEST_F(FinancialQueriesTest, PeriodsAndStatuses) {
  stored("A", "invoice", "draft", ymd(2024, 6, 1), "1.00");
  stored("B", "invoice", "sent", ymd(2024, 12, 31), "2.00");
  stored("C", "invoice", "cancelled", ymd(2025, 1, 1), "3.00");
  stored("D", "invoice", "paid", ymd(2025, 2, 1), "4.00");
  stored("E", "proforma", "sent", ymd(2025, 2, 2), "5.00");
  stored("F", "credit", "sent", ymd(2025, 2, 3), "6.00");
  stored("G", "credit", "prepared", ymd(2024, 2, 3), "7.00");

  // Results run newest issue date first. A draft is left out, while cancelled and paid final
  // invoices are kept.
  EXPECT_EQ(numbers(financial_report_documents_queryset("invoice")), "D C B ");
  EXPECT_EQ(numbers(financial_report_documents_queryset("invoice", {.year = 2024})), "B ");
  // A full range overrides the year. D, issued on the end date itself, is left out, so only C
  // remains.
  EXPECT_EQ(numbers(financial_report_documents_queryset(
                "invoice", {.year = 2024, .start = ymd(2025, 1, 1), .end = ymd(2025, 2, 1)})),
            "C ");
  // A start without an end is ignored; the year still holds.
  EXPECT_EQ(numbers(financial_report_documents_queryset("invoice",
                                                        {.year = 2025, .start = ymd(2025, 1, 15)})),
            "D C ");
  // Revenue counts only sent and paid final invoices, over all years.
  EXPECT_EQ(numbers(revenue_final_invoices_queryset()), "D B ");
  // Only F is returned; G, from 2024, is outside the year.
  EXPECT_EQ(numbers(applicable_credit_notes_queryset({.year = 2025})), "F ");
  EXPECT_EQ(numbers(active_advance_invoices_queryset()), "E ");
  auto docs = revenue_final_invoices_queryset();
  // The default client from make_client is named "SIA Pircējs".
  EXPECT_EQ(clients_of(docs).at(docs[0].client).name, "SIA Pircējs");
}

// P1 uses the default client and P2 a different client with the same name, so both fall in one
// row: 10.00 + 15.50 gives 25.50 over two invoices. The paid P4 is left out. Rows come ordered by
// client name.
TEST_F(FinancialQueriesTest, AdvanceTotalsGroupByClientName) {
  const auto alike = make_client(company_id(), "SIA Pircējs", "40003888888");
  const auto other = make_client(company_id(), "Cits", "40003777777");
  stored("P1", "proforma", "sent", ymd(2025, 1, 5), "10.00");
  stored("P2", "proforma", "sent", ymd(2025, 1, 6), "15.50", alike.id);
  stored("P3", "proforma", "sent", ymd(2025, 1, 7), "40.00", other.id);
  stored("P4", "proforma", "paid", ymd(2025, 1, 8), "99.00", other.id);
  auto rows = active_advance_totals_by_client();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].client__name, "Cits");
  EXPECT_EQ(rows[0].total_sum, dec("40.00"));
  EXPECT_EQ(rows[1].client__name, "SIA Pircējs");
  EXPECT_EQ(rows[1].total_sum, dec("25.50"));
  EXPECT_EQ(rows[1].invoice_count, 2);
}

}  // namespace
}  // namespace tarvelo::invoices
