// The dashboard's figures over a small database: the empty state, the year
// parameter, which invoices count where (drafts, overdue, waiting), the
// overdue buckets' edges, the revenue year against the issued-this-year
// year, the donut and the top customers' order.
#include "services/reports/dashboard_service.h"

#include <gmock/gmock.h>

#include "services/reports/report_db.h"

namespace tarvelo::services {
namespace {

using namespace tarvelo::testing;
using framework::QueryDict;
using framework::TemplateData;

const auto kToday = ymd(2026, 3, 20);

std::string text(const TemplateData& data, std::initializer_list<const char*> path) {
  const TemplateData* at = &data;
  for (const char* key : path) {
    at = at->find(key);
    if (!at) return "<missing " + std::string(key) + ">";
  }
  return at->as_string();
}
const TemplateData& list(const TemplateData& data, const char* a, const char* b = nullptr) {
  const TemplateData* at = data.find(a);
  return b ? *at->find(b) : *at;
}

class DashboardTest : public ReportDb {
 protected:
  TemplateData context(const char* query = "") {
    return dashboard_context(QueryDict::parse(query), kToday);
  }
};

TEST_F(DashboardTest, AnEmptyDatabaseShowsZerosEverywhere) {
  const TemplateData ctx = context();
  std::vector<std::string> years;
  for (const auto& y : list(ctx, "year_choices").items()) years.push_back(text(y, {"value"}));
  EXPECT_THAT(years, ::testing::ElementsAre("2025", "2026", "2027"));
  EXPECT_EQ(text(ctx, {"stats", "invoices_total"}), "0");
  EXPECT_EQ(text(ctx, {"stats", "pending_total"}), "0,00");
  EXPECT_EQ(text(ctx, {"stats", "paid_percentage"}), "0.0");
  EXPECT_EQ(text(ctx, {"invoice_status_summary", "donut_style"}), "#e2e8f0");
  EXPECT_FALSE(ctx.find("yearly_revenue")->find("has_data")->as_bool());
  const auto& buckets = list(ctx, "overdue_summary", "buckets").items();
  ASSERT_EQ(buckets.size(), 3u);
  EXPECT_EQ(text(buckets[1], {"label"}), "16–30 dienas");
  EXPECT_EQ(text(buckets[2], {"percentage"}), "0.0");
  EXPECT_EQ(list(ctx, "recent_documents").size(), 0u);
  EXPECT_EQ(text(list(ctx, "kpis").items()[2], {"detail"}), "0,0 % no gala rēķiniem");
  EXPECT_EQ(text(ctx, {"page_title"}), "Pārskats");
}

TEST_F(DashboardTest, AYearOutsideTheChoicesIsTheCurrentYear) {
  doc({.number = "REK-240105/1", .issue = ymd(2024, 1, 5), .status = "paid"});
  for (const char* q : {"year=abc", "year=", "year=1999", ""})
    EXPECT_EQ(text(context(q), {"selected_year"}), "2026") << q;
  EXPECT_EQ(text(context("year=2024"), {"selected_year"}), "2024");
}

// One unpaid set on the card, in the stats, the donut, the buckets and the
// list: prepared invoices are owed as sent ones are, drafts are owed by no
// one (not even past their due date), advance invoices are never overdue
// and a cancelled credit is not counted.
TEST_F(DashboardTest, OneUnpaidSetWithPreparedInvoicesAndNoDrafts) {
  doc({.number = "REK-1", .due = ymd(2026, 4, 1), .status = "sent"});   // waiting
  doc({.number = "REK-2", .due = ymd(2026, 3, 1), .status = "draft"});  // nothing
  doc({.number = "REK-3", .due = ymd(2026, 3, 21), .status = "draft", .total = "7.00"});
  doc({.number = "REK-4", .due = ymd(2026, 3, 10), .status = "prepared"});  // overdue
  doc({.number = "REK-5", .status = "paid"});
  doc({.number = "REK-6", .due = ymd(2026, 3, 22), .status = "prepared", .total = "20.00"});
  doc({.number = "PRO-1", .type = "proforma", .due = ymd(2026, 2, 1), .status = "sent"});
  const auto cancelled = doc({.number = "REK-7", .status = "cancelled"});
  doc({.number = "KRE-7-1", .type = "credit", .status = "cancelled", .original = cancelled.id});
  const TemplateData ctx = context();
  EXPECT_EQ(text(ctx, {"stats", "unpaid_count"}), "3");        // REK-1, REK-4, REK-6
  EXPECT_EQ(text(ctx, {"stats", "overdue_count"}), "1");       // REK-4
  EXPECT_EQ(text(ctx, {"stats", "overdue_total"}), "1");       // REK-4
  EXPECT_EQ(text(ctx, {"stats", "pending_total"}), "120,00");  // REK-1, REK-6
  EXPECT_EQ(text(ctx, {"stats", "due_soon_total"}), "1");      // REK-6
  EXPECT_EQ(text(ctx, {"stats", "drafts_total"}), "2");
  // "Kopā rēķini" counts every final invoice, drafts and the cancelled one too.
  EXPECT_EQ(text(ctx, {"stats", "invoices_total"}), "7");
  EXPECT_EQ(text(list(ctx, "kpis").items()[1], {"value"}), "7");
  EXPECT_EQ(text(list(ctx, "kpis").items()[1], {"detail"}), "Neapmaksāti 3, kavēti 1");
  const auto& items = list(ctx, "invoice_status_summary", "items").items();
  EXPECT_EQ(text(items[0], {"count"}), "1");
  EXPECT_EQ(text(items[1], {"count"}), "2");  // REK-1, REK-6
  EXPECT_EQ(text(items[2], {"count"}), "1");  // REK-4, not the advance invoice
  EXPECT_EQ(text(items[3], {"count"}), "0");  // the cancelled credit is not counted
  EXPECT_EQ(text(ctx, {"overdue_summary", "total_count"}), "1");
  const auto& unpaid = list(ctx, "unpaid_invoices").items();
  ASSERT_EQ(unpaid.size(), 3u);
  EXPECT_EQ(text(unpaid[0], {"number"}), "REK-4");
  EXPECT_EQ(text(unpaid[0], {"status"}), "Kavēts");
  EXPECT_EQ(text(unpaid[0], {"due_days"}), "-10");
  EXPECT_EQ(text(unpaid[1], {"number"}), "REK-6");
  EXPECT_EQ(text(unpaid[1], {"status"}), "Termiņš tuvojas");
  EXPECT_EQ(text(unpaid[2], {"number"}), "REK-1");
  EXPECT_EQ(text(unpaid[2], {"status_class"}), "badge-sent");
}

TEST_F(DashboardTest, OverdueBucketsSplitAtFifteenAndThirtyDays) {
  for (int days : {15, 16, 30, 31})
    doc({.number = "REK-" + std::to_string(days),
         .due =
             std::chrono::year_month_day(std::chrono::sys_days(kToday) - std::chrono::days(days)),
         .total = "50.00"});
  const TemplateData ctx = context();
  const auto& buckets = list(ctx, "overdue_summary", "buckets").items();
  EXPECT_EQ(text(buckets[0], {"count"}), "1");
  EXPECT_EQ(text(buckets[1], {"count"}), "2");
  EXPECT_EQ(text(buckets[2], {"count"}), "1");
  EXPECT_EQ(text(buckets[1], {"percentage"}), "50.0");
  EXPECT_EQ(text(ctx, {"overdue_summary", "total_amount_display"}), "200,00");
}

// One issued figure, by issue date: an invoice issued in December and due
// in January is December's, in the revenue and in the year's issued sum.
TEST_F(DashboardTest, RevenueAndTheIssuedFigureGoByIssueDate) {
  doc({.number = "REK-1", .issue = ymd(2025, 12, 15), .due = ymd(2026, 1, 5), .status = "paid"});
  doc({.number = "REK-2", .issue = ymd(2026, 2, 1), .status = "paid", .total = "50.00"});
  const TemplateData y2026 = context("year=2026");
  EXPECT_EQ(text(y2026, {"stats", "issued_this_year"}), "50,00");
  EXPECT_EQ(text(y2026, {"yearly_revenue", "total"}), "50,00");
  const TemplateData y2025 = context("year=2025");
  EXPECT_EQ(text(y2025, {"stats", "issued_this_year"}), "100,00");
  const auto& months = list(y2025, "yearly_revenue", "months").items();
  EXPECT_EQ(text(months[11], {"amount"}), "100,00");
  EXPECT_EQ(text(months[11], {"percentage"}), "100.0");
  EXPECT_EQ(text(months[11], {"label"}), "Dec");
}

TEST_F(DashboardTest, DonutTopCustomersAndCards) {
  const auto alpha = make_client(company_id(), "ĀBOLS", "40003000011");
  const auto beta = make_client(company_id(), "ābele", "40003000012");
  doc({.number = "REK-1", .status = "paid", .client = beta.id});
  doc({.number = "REK-2", .due = ymd(2026, 3, 1), .status = "sent", .client = alpha.id});
  doc({.number = "PRO-1", .type = "proforma", .status = "sent", .total = "40.00"});
  const TemplateData ctx = context();
  EXPECT_EQ(text(ctx, {"invoice_status_summary", "donut_style"}),
            "conic-gradient(#16a34a 0.00deg 180.00deg, #dc2626 180.00deg 360.00deg)");
  const auto& top = list(ctx, "top_customers").items();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(text(top[0], {"customer_name"}), "ābele");  // case folded, not ASCII
  EXPECT_EQ(text(top[1], {"customer_name"}), "ĀBOLS");
  EXPECT_EQ(text(list(ctx, "kpis").items()[3], {"hint"}), "40,00 EUR");
  EXPECT_EQ(text(list(ctx, "kpis").items()[1], {"detail"}), "Neapmaksāti 1, kavēti 1");
  EXPECT_EQ(text(list(ctx, "recent_documents").items()[0], {"prefix"}), "PRO");
  EXPECT_EQ(list(ctx, "latest_proformas").size(), 1u);
}

// Of more clients than the list shows, the largest sums first; a tie at the
// last place goes by the case-folded name (as bytes: "ā" after "b"), over
// all clients with that sum.
TEST_F(DashboardTest, TopCustomersCutAtTheLastPlaceByName) {
  const char* names[] = {"Zeta", "eta", "Theta", "iota", "Kappa", "ālfa", "Beta"};
  const char* totals[] = {"90.00", "80.00", "70.00", "60.00", "10.00", "10.00", "10.00"};
  for (int i = 0; i < 7; ++i) {
    const auto c = make_client(company_id(), names[i], "4000300010" + std::to_string(i));
    doc({.number = "REK-" + std::to_string(i),
         .status = "paid",
         .total = totals[i],
         .client = c.id});
  }
  const TemplateData ctx = context();
  std::vector<std::string> shown;
  for (const TemplateData& row : list(ctx, "top_customers").items())
    shown.push_back(text(row, {"customer_name"}));
  EXPECT_THAT(shown, ::testing::ElementsAre("Zeta", "eta", "Theta", "iota", "Beta"));
}

// The dashboard reads sums the database keeps on every write; after a seeded
// year and writes of every kind they equal the sums of the documents
// themselves, group by group and to the cent.
TEST_F(DashboardTest, KeptSumsEqualTheDocumentsAfterEveryKindOfWrite) {
  const std::int64_t second = make_client(company_id(), "SIA Otrs", "40003000021").id;
  const char* statuses[] = {"draft", "prepared", "sent", "paid", "cancelled", "credited"};
  const char* types[] = {"invoice", "invoice", "invoice", "proforma", "credit"};
  std::vector<invoices::Invoice> docs;
  for (int n = 0; n < 300; ++n) {
    ReportDoc d{.number = "REK-" + std::to_string(n)};
    d.type = types[n % 5];
    d.issue = ymd(2026, 1 + static_cast<unsigned>(n % 12), 1 + static_cast<unsigned>(n % 27));
    if (n % 4) d.due = ymd(2026, 1 + static_cast<unsigned>(n % 12), 28);
    d.status = statuses[n % 6];
    const std::string total = std::to_string(n * 7 % 1000) + "." + std::to_string(10 + n % 90);
    d.total = total.c_str();
    d.client = n % 3 ? second : client_id();
    d.currency = n % 10 ? "EUR" : "USD";
    docs.push_back(save_document(company_id(), client_id(), d));
  }
  auto& model = invoices::invoice_model();
  for (std::size_t i = 0; i < docs.size(); i += 7) {
    invoices::Invoice& d = docs[i];
    d.status = "paid";
    d.total = dec("12.34");
    d.xml_validation_status = i % 2 ? "valid" : "invalid";
    model.update(d, {"status", "total", "xml_validation_status"});
  }
  for (std::size_t i = 3; i < docs.size(); i += 11) {
    docs[i].due_date.reset();
    docs[i].client = client_id();
    docs[i].document_type = "invoice";
    model.update(docs[i], {"due_date", "client", "document_type"});
  }
  for (std::size_t i = 4; i < docs.size(); i += 17) {
    docs[i].issue_date = ymd(2025, 12, 30);
    model.update(docs[i], {"issue_date"});
  }
  for (std::size_t i = 6; i < docs.size(); i += 19) {
    docs[i].currency = docs[i].currency == "EUR" ? "GBP" : "EUR";
    model.update(docs[i], {"currency"});
  }
  for (std::size_t i = 5; i < docs.size(); i += 13) model.remove(docs[i].id);

  const auto rows = [](const std::string& sql) {
    std::vector<std::string> out;
    for (const db::Row& row : db::connection().query(sql)) {
      std::string line;
      for (int c = 0; c < row.column_count(); ++c)
        line += (row.is_null(c) ? std::string("NULL") : row.get_text(c)) + "|";
      out.push_back(line);
    }
    return out;
  };
  EXPECT_EQ(rows("SELECT document_type, issue_date, status, due_date, currency, document_count, "
                 "total, xml_valid, xml_invalid FROM invoices_invoicefigure "
                 "ORDER BY 1, 2, 3, 4, 5"),
            rows("SELECT document_type, issue_date, status, due_date, currency, COUNT(*), "
                 "SUM(total), SUM(xml_validation_status = 'valid'), "
                 "SUM(xml_validation_status = 'invalid') FROM invoices_invoice "
                 "GROUP BY 1, 2, 3, 4, 5 ORDER BY 1, 2, 3, 4, 5"));
  EXPECT_EQ(rows("SELECT client_id, status, currency, document_count, total "
                 "FROM invoices_invoiceclientfigure ORDER BY 1, 2, 3"),
            rows("SELECT client_id, status, currency, COUNT(*), SUM(total) FROM invoices_invoice "
                 "WHERE document_type = 'invoice' GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"));
  // The year report's revenue per month, client and currency.
  EXPECT_EQ(rows("SELECT month, client_id, currency, document_count, total "
                 "FROM invoices_invoiceclientmonthfigure ORDER BY 1, 2, 3"),
            rows("SELECT substr(issue_date, 1, 7), client_id, currency, COUNT(*), SUM(total) "
                 "FROM invoices_invoice WHERE document_type = 'invoice' "
                 "AND status NOT IN ('draft', 'cancelled') GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"));
  // And per year, client and currency.
  EXPECT_EQ(rows("SELECT year, client_id, currency, document_count, total "
                 "FROM invoices_invoiceclientyearfigure ORDER BY 1, 2, 3"),
            rows("SELECT substr(issue_date, 1, 4), client_id, currency, COUNT(*), SUM(total) "
                 "FROM invoices_invoice WHERE document_type = 'invoice' "
                 "AND status NOT IN ('draft', 'cancelled') GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"));
}

}  // namespace
}  // namespace tarvelo::services
