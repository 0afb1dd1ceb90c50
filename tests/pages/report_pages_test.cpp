// The dashboard, reports, report PDF and overdue pages through the whole
// application: the shell markers, the period links at the year limits, the
// chart points, the PDF endpoint's JSON, file and failure answers, the
// overdue list's UTC date and pages, what is owed on every page, and the
// other currencies kept apart from the EUR figures.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "framework/timestamps.h"
#include "invoices/invoice_line.h"
#include "page_test_home.h"
#include "pdf/pdf_tools.h"
#include "services/reports/dashboard_service.h"
#include "services/reports/financial_report_data.h"
#include "services/reports/report_db.h"

namespace tarvelo::services {
namespace {
using namespace tarvelo::testing;

std::chrono::year_month_day day(int y, unsigned m, unsigned d) {
  return std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d);
}

// The text from the first `from` up to the next `to` (empty without `from`).
std::string between(const std::string& body, const std::string& from, const std::string& to) {
  const auto at = body.find(from);
  if (at == std::string::npos) return std::string();
  return body.substr(at, body.find(to, at) - at);
}

std::size_t count_of(const std::string& body, const std::string& text) {
  std::size_t n = 0;
  for (auto at = body.find(text); at != std::string::npos; at = body.find(text, at + 1)) ++n;
  return n;
}

// The count a status summary (the dashboard's or the reports page's) shows
// beside `label` (empty when absent).
std::string status_count(const std::string& body, const std::string& label) {
  const std::string at = between(body, "</span> " + label + "</span><span>", " (");
  return at.empty() ? at : at.substr(at.rfind('>') + 1);
}

// Cents as the pages show money: 1234,50.
std::string page_money(std::int64_t cents) {
  const std::string sign = cents < 0 ? "-" : "";
  cents = cents < 0 ? -cents : cents;
  const std::string fraction = std::to_string(100 + cents % 100).substr(1);
  return sign + std::to_string(cents / 100) + "," + fraction;
}

// The report PDF of March 2026 as text, through the page's endpoint, one
// line per text block (pdftotext's blank lines between blocks dropped): a
// table reads row by row, the key-figure cards label by label, then value by
// value.
std::string march_report_pdf_text(framework::TestClient& client, const std::filesystem::path& at,
                                  const std::string& month = "3") {
  const framework::Response file =
      client.get("/reports/pdf/?period=month&year=2026&month=" + month);
  EXPECT_EQ(file.status, 200);
  std::ofstream(at, std::ios::binary) << file.body;
  std::string text;
  for (const std::string& page : pdf::testing::page_texts(at))
    for (char c : page)
      if (c != '\n' || (!text.empty() && text.back() != '\n')) text += c;
  return text;
}

class ReportPagesTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    log_in();
  }
  void set_now(const char* utc) {
    support::set_clock_for_tests(
        std::make_shared<support::FixedClock>(*framework::parse_utc_timestamp_text(utc)));
  }
  void invoice(const std::string& number, std::string status, std::chrono::year_month_day due,
               std::chrono::year_month_day issue = day(2026, 1, 5)) {
    if (!parties_.company) parties_ = save_report_parties();
    save_document(parties_.company, parties_.client,
                  {.number = number,
                   .issue = issue,
                   .due = due,
                   .status = std::move(status),
                   .total = "10.00"});
  }
  ReportParties parties_;
};

TEST_F(ReportPagesTest, TheDashboardIsPartOfTheShell) {
  set_now("2026-03-20 10:00:00");
  invoice("REK-1", "paid", day(2026, 3, 1));
  invoice("REK-2", "sent", day(2026, 3, 1));
  const framework::Response page = client_->get("/dashboard/?year=abc");
  ASSERT_EQ(page.status, 200);
  for (const char* marker : {"/static/css/app.css", "app-shell", "dashboard-kpi-grid", "stat-card",
                             "Kopā rēķini (REK)", "/static/js/reports.js"})
    EXPECT_THAT(page.body, HasSubstr(marker));
  EXPECT_THAT(page.body, HasSubstr("data-donut-style=\"conic-gradient(#16a34a 0.00deg 180.00deg, "
                                   "#dc2626 180.00deg 360.00deg)\""));
  EXPECT_THAT(page.body, HasSubstr("<option value=\"2026\" selected>"));
}

TEST_F(ReportPagesTest, EveryPageShowsOneInvoicesAmountInTheSameForm) {
  set_now("2026-03-20 10:00:00");
  parties_ = save_report_parties();
  const invoices::Invoice late = save_document(
      parties_.company, parties_.client,
      {.number = "REK-LATE", .issue = day(2026, 3, 2), .due = day(2026, 3, 9), .total = "1936.00"});
  const std::string detail = "/invoices/" + std::to_string(late.id) + "/";
  for (const char* page : {"/dashboard/", "/overdue/", "/reports/?period=year&year=2026",
                           "/invoices/", "/invoices/?status=overdue"}) {
    const std::string body = client_->get(page).body;
    EXPECT_THAT(body, HasSubstr("1936,00 EUR")) << page;
    EXPECT_THAT(body, Not(HasSubstr("1936.00"))) << page;
  }
  const std::string overdue = client_->get("/overdue/").body;
  EXPECT_THAT(overdue, HasSubstr("<a href=\"" + detail + "\">REK-LATE</a>"));

  // The dashboard leads to a new invoice and from its overdue figures to the list.
  const std::string dashboard = client_->get("/dashboard/").body;
  EXPECT_THAT(
      dashboard,
      HasSubstr(
          "href=\"/invoices/template-select/\" id=\"dashboard-new-invoice\">Jauns rēķins</a>"));
  EXPECT_THAT(dashboard, HasSubstr("<a href=\"/overdue/\">Neapmaksāti 1, kavēti 1</a>"));
  EXPECT_THAT(dashboard, HasSubstr("href=\"/overdue/\" id=\"dashboard-overdue-link\""));
  // Its listed documents open their pages (the newest and the unpaid list).
  EXPECT_EQ(count_of(dashboard, "<a href=\"" + detail + "\">REK-LATE</a>"), 2);
  // Percentages with the comma, month names in Latvian.
  EXPECT_THAT(dashboard, HasSubstr("1 (100,0 %)"));
  EXPECT_THAT(dashboard, HasSubstr("0,0 % no gala rēķiniem"));
  EXPECT_THAT(dashboard, AllOf(HasSubstr(">Okt<"), Not(HasSubstr(">Oct<"))));
  // The footer names the channel in words, not by its code.
  EXPECT_THAT(dashboard,
              AllOf(HasSubstr("· Komerciālā versija</span>"), Not(HasSubstr("· commercial"))));
  EXPECT_THAT(client_->get("/reports/?period=year&year=2026").body, HasSubstr("0,0 % no neto"));
}

TEST_F(ReportPagesTest, ReportsPeriodLinksStopAtTheYearLimits) {
  const framework::Response first = client_->get("/reports/?period=year&year=1");
  ASSERT_EQ(first.status, 200);
  EXPECT_THAT(first.body, Not(HasSubstr("Iepriekšējais gads")));
  EXPECT_THAT(first.body, HasSubstr("?period=year&amp;year=2\">Nākamais gads"));
  const framework::Response last = client_->get("/reports/?period=month&year=9998&month=3");
  ASSERT_EQ(last.status, 200);
  EXPECT_THAT(last.body, Not(HasSubstr("Nākamais gads")));
  EXPECT_THAT(last.body, HasSubstr("?period=month&amp;year=9997&amp;month=3\">&larr;"));
  EXPECT_THAT(last.body, HasSubstr("points=\"42,176\""));  // one month, no revenue
}

TEST_F(ReportPagesTest, AYearChartHasTwelvePoints) {
  set_now("2026-03-20 10:00:00");
  invoice("REK-1", "paid", day(2026, 3, 1), day(2026, 2, 10));
  const framework::Response page = client_->get("/reports/?year=2026&product_sort=amount");
  ASSERT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("points=\"42,176 94.73,18 147.45,176 200.18,176"));
  EXPECT_THAT(page.body, HasSubstr("622,176\""));
  EXPECT_THAT(page.body, HasSubstr("Viss 2026. gads"));
}

TEST_F(ReportPagesTest, ThePdfEndpointAnswersScriptsWithJsonAndBrowsersWithTheFile) {
  set_now("2026-03-20 10:00:00");
  client_->set_header("X-Requested-With", "XMLHttpRequest");
  const framework::Response json = client_->get("/reports/pdf/?period=month&year=2026&month=3");
  client_->remove_header("X-Requested-With");
  ASSERT_EQ(json.status, 200) << json.body;
  const auto body = nlohmann::json::parse(json.body);
  EXPECT_EQ(body["success"], true);
  EXPECT_EQ(body["document_type"], "report");
  EXPECT_EQ(body["message"], "Atskaite saglabāta.");
  EXPECT_EQ(body["file_name"], "Tarvelo_atskaite_2026-03.pdf");
  for (const char* key : {"filename", "folder_path", "display_path", "storage_path"})
    EXPECT_TRUE(body.contains(key)) << key;

  const framework::Response file = client_->get("/reports/pdf/?year=2026");
  ASSERT_EQ(file.status, 200);
  EXPECT_EQ(file.header("Content-Type"), "application/pdf");
  EXPECT_THAT(std::string(file.header("Content-Disposition")),
              HasSubstr("Tarvelo_atskaite_2026.pdf"));
  EXPECT_EQ(file.body.substr(0, 5), "%PDF-");
}

TEST_F(ReportPagesTest, ThePdfEndpointReportsAnUnusableFolder) {
  std::filesystem::remove_all(root_ / "Dokumenti");
  client_->set_header("X-Requested-With", "XMLHttpRequest");
  const framework::Response json = client_->get("/reports/pdf/");
  client_->remove_header("X-Requested-With");
  EXPECT_EQ(json.status, 400);
  const auto body = nlohmann::json::parse(json.body);
  EXPECT_EQ(body["success"], false);
  EXPECT_EQ(body["message"], "Atskaiti neizdevās saglabāt.");
  EXPECT_EQ(body["errors"].size(), 1u);
  const framework::Response plain = client_->get("/reports/pdf/?year=2026");
  EXPECT_EQ(plain.status, 302);
  EXPECT_EQ(plain.header("Location"), "/reports/");
}

TEST_F(ReportPagesTest, TheOverdueListGoesByTheUtcDate) {
  // 01:30 in Riga on the 21st, still the 20th in UTC.
  set_now("2026-03-20 23:30:00");
  invoice("REK-DUE-20", "sent", day(2026, 3, 20));
  invoice("REK-DRAFT", "draft", day(2026, 3, 1));
  invoice("REK-CREDITED", "credited", day(2026, 3, 1));
  invoice("REK-PAID", "paid", day(2026, 3, 1));
  const framework::Response list = client_->get("/overdue/");
  ASSERT_EQ(list.status, 200);
  EXPECT_THAT(list.body, HasSubstr("Kavētie rēķini"));
  // The dashboard's overdue set: a draft is owed by no one, a credited
  // invoice is settled.
  EXPECT_THAT(list.body, Not(HasSubstr("REK-DRAFT")));
  EXPECT_THAT(list.body, Not(HasSubstr("REK-CREDITED")));
  EXPECT_THAT(list.body, Not(HasSubstr("REK-PAID")));
  EXPECT_THAT(list.body, Not(HasSubstr("REK-DUE-20")));
  // The dashboard goes by the Riga date: the invoice due on the 20th is late.
  EXPECT_THAT(client_->get("/dashboard/").body, HasSubstr("Neapmaksāti 1, kavēti 1"));

  for (int i = 0; i < 26; ++i) invoice("REK-P" + std::to_string(i), "sent", day(2026, 2, 1));
  const framework::Response first = client_->get("/overdue/");
  EXPECT_THAT(first.body, HasSubstr("1 / 2"));
  EXPECT_EQ(listed_rows(first.body), 25);
  EXPECT_EQ(listed_rows(client_->get("/overdue/?page=2").body), 1);

  // Fifty on two pages; an open invoice with a payment time is overdue as
  // its status says (invoices/unpaid_set.h), here as on the dashboard card.
  for (int i = 0; i < 23; ++i) invoice("REK-Q" + std::to_string(i), "sent", day(2026, 2, 1));
  invoice("REK-PAYMENT-TIME", "sent", day(2026, 2, 1));
  db::connection().execute(
      "UPDATE invoices_invoice SET paid_at = '2026-03-01 10:00:00' "
      "WHERE invoice_number = 'REK-PAYMENT-TIME'");
  const framework::Response fifty = client_->get("/overdue/?page=2");
  EXPECT_THAT(fifty.body, HasSubstr("2 / 2"));
  EXPECT_EQ(listed_rows(fifty.body), 25);
  EXPECT_THAT(client_->get("/overdue/").body + fifty.body, HasSubstr("REK-PAYMENT-TIME"));
  EXPECT_THAT(client_->get("/dashboard/").body, HasSubstr("Neapmaksāti 51, kavēti 51"));
}

// One invoice credited in full, one in part and one without credits, all
// issued in February and past due, the credits issued in March: every page
// that shows what is owed now shows the same sum to the cent (the report of
// the year too), and the one credited in full is owed on none of them;
// February's report counts February's credits only.
TEST_F(ReportPagesTest, WhatIsOwedAgreesOnEveryPage) {
  set_now("2026-03-20 10:00:00");
  parties_ = save_report_parties();
  const auto save = [&](ReportDoc d) {
    d.issue = d.type == "credit" ? day(2026, 3, 10) : day(2026, 2, 2);
    if (d.type == "invoice") d.due = day(2026, 2, 16);
    return save_document(parties_.company, parties_.client, d);
  };
  const invoices::Invoice full =
      save({.number = "REK-FULL", .status = "credited", .total = "605.00"});
  const invoices::Invoice part =
      save({.number = "REK-PART", .status = "partially_credited", .total = "950.00"});
  save({.number = "REK-OPEN", .total = "500.00"});
  save({.number = "KRE-FULL-1",
        .type = "credit",
        .status = "prepared",
        .total = "605.00",
        .original = full.id});
  save({.number = "KRE-PART-1",
        .type = "credit",
        .status = "sent",
        .total = "300.00",
        .original = part.id});

  // 650.00 left of the part-credited one and the 500.00 of the other.
  for (const char* page : {"/overdue/", "/invoices/?status=overdue"}) {
    const std::string body = client_->get(page).body;
    EXPECT_THAT(body, HasSubstr("Jāsaņem: 1150,00 EUR")) << page;
    EXPECT_THAT(body, HasSubstr("Atlikums: 650,00 EUR")) << page;
    EXPECT_THAT(body, Not(HasSubstr("REK-FULL"))) << page;
    EXPECT_EQ(listed_rows(body), 2) << page;
  }
  const std::string dashboard = client_->get("/dashboard/").body;
  EXPECT_THAT(dashboard, HasSubstr("Kopā: 2 · 1150,00 EUR"));
  EXPECT_THAT(dashboard, HasSubstr("Neapmaksāti 2, kavēti 2"));
  EXPECT_THAT(dashboard, HasSubstr("650,00"));
  EXPECT_EQ(count_of(dashboard, ">REK-FULL<"), 1);  // among the newest, not the unpaid
  const struct {
    const char* page;
    const char* overdue;
    const char* part_owed;
  } reports[] = {{"/reports/?period=month&year=2026&month=2", "1450,00", ">950,00<"},
                 {"/reports/?period=year&year=2026", "1150,00", ">650,00<"}};
  for (const auto& r : reports) {
    const std::string body = client_->get(r.page).body;
    EXPECT_THAT(body, HasSubstr("Kavēts</p><p class=\"stat-card-value\">" + std::string(r.overdue) +
                                "</p>"))
        << r.page;
    EXPECT_THAT(body, HasSubstr("2 dokumenti · " + std::string(r.overdue) + " EUR · kavēti 2 (" +
                                r.overdue + " EUR)"))
        << r.page;
    const std::string unpaid = between(body, "Neapmaksātie dokumenti</h2>", "</table>");
    EXPECT_THAT(unpaid, HasSubstr("<td>REK-PART</td>")) << r.page;
    EXPECT_THAT(unpaid, HasSubstr(r.part_owed)) << r.page;
    EXPECT_THAT(unpaid, Not(HasSubstr("REK-FULL"))) << r.page;
  }
  // February's revenue is gross of the credits, which are March's.
  EXPECT_THAT(client_->get("/reports/?period=month&year=2026&month=2").body,
              HasSubstr("Izrakstīts neto</p><p class=\"stat-card-value\">2055,00</p>"));
}

// A September invoice overdue with an October discount credit: September's
// report, on the page and in the PDF, shows it overdue in full (its paid,
// awaited and overdue amounts adding up to its revenue), October's revenue
// is less the credit.
TEST_F(ReportPagesTest, EachMonthsFiguresComeFromItsOwnCredits) {
  set_now("2026-10-20 10:00:00");
  parties_ = save_report_parties();
  const invoices::Invoice september = save_document(parties_.company, parties_.client,
                                                    {.number = "REK-260915/1",
                                                     .issue = day(2026, 9, 15),
                                                     .due = day(2026, 9, 29),
                                                     .status = "sent",
                                                     .total = "717.00"});
  save_document(parties_.company, parties_.client,
                {.number = "KRE-260915/1-1",
                 .type = "credit",
                 .issue = day(2026, 10, 2),
                 .status = "sent",
                 .total = "71.70",
                 .original = september.id});
  const std::string sep = client_->get("/reports/?period=month&year=2026&month=9").body;
  EXPECT_THAT(sep, HasSubstr("Izrakstīts neto</p><p class=\"stat-card-value\">717,00</p>"));
  EXPECT_THAT(sep, HasSubstr("Kavēts</p><p class=\"stat-card-value\">717,00</p>"));
  EXPECT_THAT(between(sep, "Neapmaksātie dokumenti</h2>", "</table>"), HasSubstr(">717,00<"));
  const std::string oct = client_->get("/reports/?period=month&year=2026&month=10").body;
  EXPECT_THAT(oct, HasSubstr("Izrakstīts neto</p><p class=\"stat-card-value\">-71,70</p>"));
  const std::string pdf = march_report_pdf_text(*client_, root_ / "september.pdf", "9");
  // Bruto, neto, paid net and awaited; then overdue first of the next row.
  EXPECT_THAT(pdf, HasSubstr("Gaida apmaksu\n717,00 EUR\n717,00 EUR\n0,00 EUR\n0,00 EUR\n"));
  EXPECT_THAT(pdf, HasSubstr("Iekasēšanas līmenis\n717,00 EUR\n"));
}

// December's report with a credit of an invoice paid in January: the credit
// takes back what January sold, not a payment of December, so the sales
// table's paid column and "Apmaksāts neto" count it alike and the column
// adds up to the headline.
TEST_F(ReportPagesTest, TheSalesTableAndTheHeadlineCountACreditOfAnEarlierPaymentAlike) {
  set_now("2026-12-20 10:00:00");
  parties_ = save_report_parties();
  const auto save = [&](ReportDoc d, const char* description, std::int64_t original_line = 0) {
    const invoices::Invoice saved = save_document(parties_.company, parties_.client, d);
    invoices::InvoiceLine line;
    line.invoice = saved.id;
    line.description = description;
    line.unit = "h";
    line.quantity = dec("1");
    line.line_subtotal = line.line_total = saved.total;
    line.original_line = original_line;
    line.credit_full_line = original_line != 0;
    invoices::invoice_line_model().insert(line);
    return line.id;
  };
  const std::int64_t january =
      save({.number = "REK-260105/1", .issue = day(2026, 1, 5), .status = "paid", .total = "60.50"},
           "Konsultācija");
  save({.number = "REK-261205/1", .issue = day(2026, 12, 5), .status = "paid", .total = "121.00"},
       "Apkope");
  save({.number = "KRE-260105/1-1",
        .type = "credit",
        .issue = day(2026, 12, 10),
        .total = "60.50",
        .original = invoices::invoice_line_model().get(january)->invoice},
       "Konsultācija", january);

  const std::string page = client_->get("/reports/?period=month&year=2026&month=12").body;
  EXPECT_THAT(page, HasSubstr("Apmaksāts neto</p><p class=\"stat-card-value\">121,00</p>"));
  const std::string rows =
      between(between(page, "Preces un pakalpojumi</h2>", "</section>"), "<tbody>", "</tbody>");
  EXPECT_THAT(rows, Not(HasSubstr("60,50</td></tr>")));
  // The paid column (each row's last cell) adds up to the headline.
  support::Decimal paid = dec("0");
  for (std::size_t end = rows.find("</td></tr>"); end != std::string::npos;
       end = rows.find("</td></tr>", end + 1)) {
    const std::size_t start = rows.rfind('>', end) + 1;
    std::string cell = rows.substr(start, end - start);
    std::replace(cell.begin(), cell.end(), ',', '.');
    paid += dec(cell.c_str());
  }
  EXPECT_EQ(paid, dec("121.00"));
}

// A USD invoice and a USD advance invoice beside a EUR one: no EUR figure on
// the dashboard, the reports page, its sales report or the report PDF moves
// by their amounts, which are shown apart with their currency; a count
// beside a EUR amount counts the EUR documents, and the others are counted
// beside their own sums.
TEST_F(ReportPagesTest, OtherCurrenciesStayOutOfTheEuroFigures) {
  set_now("2026-03-20 10:00:00");
  parties_ = save_report_parties();
  const auto save = [&](ReportDoc d) {
    const invoices::Invoice saved = save_document(parties_.company, parties_.client, d);
    invoices::InvoiceLine line;
    line.invoice = saved.id;
    line.description = "Konsultācija";
    line.unit = "h";
    line.quantity = dec("1");
    line.line_subtotal = line.line_total = saved.total;
    invoices::invoice_line_model().insert(line);
  };
  save({.number = "REK-EUR", .issue = day(2026, 3, 2), .due = day(2026, 3, 9), .total = "100.00"});
  save({.number = "REK-USD",
        .issue = day(2026, 3, 2),
        .due = day(2026, 3, 9),
        .total = "1210.00",
        .currency = "USD"});
  save({.number = "PRO-USD",
        .type = "proforma",
        .issue = day(2026, 3, 3),
        .total = "80.00",
        .currency = "USD"});

  const std::string dashboard = client_->get("/dashboard/?year=2026").body;
  EXPECT_THAT(dashboard, HasSubstr("Izrakstīts neto: 100,00 EUR"));
  EXPECT_THAT(dashboard, HasSubstr("Citās valūtās: 1210,00 USD"));
  EXPECT_THAT(dashboard, HasSubstr("Kopā: 1 · 100,00 EUR"));
  EXPECT_THAT(dashboard, HasSubstr("Citās valūtās: 1 rēķins · 1210,00 USD"));
  // No advance invoice in EUR: the card counts none and sums none.
  EXPECT_THAT(dashboard, HasSubstr("<p class=\"stat-card-value\">0</p>\n      "
                                   "<p class=\"stat-card-hint\">0,00 EUR</p>"));
  EXPECT_THAT(dashboard, HasSubstr("Citās valūtās: 1 rēķins · 80,00 USD"));
  // The card of final invoices and the donut count documents of every
  // currency, as the overdue list they lead to shows them.
  EXPECT_THAT(dashboard, HasSubstr("Neapmaksāti 2, kavēti 2"));
  EXPECT_THAT(dashboard, HasSubstr("<span class=\"status-donut-total\">2</span>"));
  EXPECT_THAT(dashboard, Not(HasSubstr("1310,00")));

  const std::string reports = client_->get("/reports/?period=month&year=2026&month=3").body;
  EXPECT_THAT(reports, HasSubstr("Izrakstīts bruto</p><p class=\"stat-card-value\">100,00</p>"));
  EXPECT_THAT(reports, HasSubstr("Kavēts</p><p class=\"stat-card-value\">100,00</p>"));
  EXPECT_THAT(reports, HasSubstr("1 gala rēķins · 1 aktīvs klients"));
  EXPECT_THAT(reports, HasSubstr("USD: 1 gala rēķins, izrakstīts bruto 1210,00 USD"));
  EXPECT_THAT(reports, HasSubstr("gaida apmaksu 0,00 USD · kavēts 1210,00 USD"));
  EXPECT_THAT(reports, HasSubstr("aktīvie avansi 80,00 USD"));
  // The sales report: the EUR line alone in its rows and total, the USD one apart.
  EXPECT_THAT(reports, HasSubstr("Reālā pārdošanas summa: 100,00 EUR"));
  const std::string sales = between(reports, "Preces un pakalpojumi</h2>", "</section>");
  EXPECT_THAT(between(sales, "<tbody>", "</tbody>"),
              AllOf(HasSubstr(">100,00<"), Not(HasSubstr("1210,00"))));
  EXPECT_THAT(between(sales, "product-sales-other-currencies", "</table>"),
              AllOf(HasSubstr("<td>USD</td><td>1 rinda</td>"), HasSubstr(">1210,00 USD<")));
  EXPECT_THAT(reports, Not(HasSubstr("1310,00")));

  const framework::Response file = client_->get("/reports/pdf/?period=month&year=2026&month=3");
  ASSERT_EQ(file.status, 200);
  const std::filesystem::path pdf = root_ / "report.pdf";
  std::ofstream(pdf, std::ios::binary) << file.body;
  std::string text;
  for (const std::string& page : pdf::testing::page_texts(pdf)) text += page;
  EXPECT_THAT(text, HasSubstr("100,00 EUR"));
  EXPECT_THAT(text, HasSubstr("Reālā pārdošanas summa: 100,00 EUR"));
  EXPECT_THAT(text, HasSubstr("USD: 1 gala rēķins, izrakstīts bruto 1 210,00 USD"));
  EXPECT_THAT(text, HasSubstr("USD: 1 rinda, izrakstīts 1 210,00 USD"));
  EXPECT_THAT(text, Not(HasSubstr("1 310,00")));
}

// The dashboard counts revenue and clients as the reports do: net of
// credits, and only the active clients.
TEST_F(ReportPagesTest, TheDashboardCountsClientsAndTheirRevenueAsTheReports) {
  set_now("2026-03-20 10:00:00");
  parties_ = save_report_parties();
  clients::Client gone = save_test_client(parties_.company, "SIA Bijušais", "40003888888");
  gone.is_active = false;
  clients::save_client(gone);
  const invoices::Invoice sold = save_document(
      parties_.company, parties_.client,
      {.number = "REK-1", .issue = day(2026, 3, 2), .status = "paid", .total = "1800.00"});
  save_document(parties_.company, parties_.client,
                {.number = "KRE-1",
                 .type = "credit",
                 .issue = day(2026, 3, 4),
                 .status = "prepared",
                 .total = "720.00",
                 .original = sold.id});

  const FinancialReportData report = build_financial_report_data(2026, day(2026, 3, 20));
  ASSERT_EQ(report.top_clients.size(), 1u);
  EXPECT_EQ(report.top_clients[0].total_sum.to_string(), "1080.00");
  const std::string dashboard = client_->get("/dashboard/?year=2026").body;
  EXPECT_THAT(dashboard, HasSubstr("<span>1080,00 EUR</span>"));
  EXPECT_THAT(dashboard, Not(HasSubstr("1800,00 EUR</span>")));
  EXPECT_THAT(dashboard, HasSubstr("Izrakstīts neto: 1080,00 EUR"));
  EXPECT_THAT(dashboard, Not(HasSubstr("Izrakstīts šogad")));
  const framework::TemplateData context = dashboard_context({}, day(2026, 3, 20));
  EXPECT_EQ(context.find("stats")->find("clients_total")->as_string(), "1");
  EXPECT_THAT(client_->get("/reports/?period=year&year=2026").body,
              HasSubstr("1 gala rēķins · 1 aktīvs klients"));
}

// One month of a company seen from every page, on a fixed clock: a
// prepared and a sent invoice not yet due, a sent one and a partly credited
// one past due, a paid one, a draft past due, an advance invoice past due,
// and a cancelled invoice whose credit was cancelled with it. "Neapmaksāti"
// is the four open ones on the dashboard's card, its list, the reports
// page's unpaid summary and the report PDF; "Gaida apmaksu" and "Kavēti" are
// their two parts on both donuts, both pages' cards, the buckets, the
// overdue list and the list filter; the advance invoice is overdue nowhere
// and the cancelled credit is counted nowhere.
TEST_F(ReportPagesTest, UnpaidAwaitingAndOverdueAreOneSetOnEveryPage) {
  set_now("2026-03-20 10:00:00");
  parties_ = save_report_parties();
  const auto save = [&](ReportDoc d) {
    return save_document(parties_.company, parties_.client, d);
  };
  save({.number = "REK-PREP", .due = day(2026, 3, 30), .status = "prepared", .total = "100.00"});
  save({.number = "REK-SENT", .due = day(2026, 3, 27), .total = "200.00"});
  save({.number = "REK-LATE", .due = day(2026, 3, 10), .total = "300.00"});
  const invoices::Invoice part = save({.number = "REK-PART",
                                       .due = day(2026, 3, 12),
                                       .status = "partially_credited",
                                       .total = "1000.00"});
  save({.number = "KRE-PART-1",
        .type = "credit",
        .issue = day(2026, 3, 15),
        .total = "250.00",
        .original = part.id});
  save({.number = "REK-PAID", .due = day(2026, 3, 19), .status = "paid", .total = "400.00"});
  save({.number = "REK-DRAFT", .due = day(2026, 3, 1), .status = "draft", .total = "70.00"});
  save({.number = "PRO-LATE",
        .type = "proforma",
        .issue = day(2026, 3, 2),
        .due = day(2026, 3, 9),
        .total = "112.00"});
  const invoices::Invoice cancelled =
      save({.number = "REK-CANC", .status = "cancelled", .total = "80.00"});
  save({.number = "KRE-CANC-1",
        .type = "credit",
        .status = "cancelled",
        .total = "80.00",
        .original = cancelled.id});
  // Awaiting: 100,00 + 200,00; overdue: 300,00 + 750,00 left of 1000,00.
  const std::string awaiting = "300,00", overdue = "1050,00", unpaid = "1350,00";

  const std::string dashboard = client_->get("/dashboard/").body;
  EXPECT_THAT(dashboard, HasSubstr(">Neapmaksāti 4, kavēti 2</a>"));
  const std::string dashboard_list = between(dashboard, "Neapmaksātie rēķini</h2>", "</table>");
  for (const char* number : {"REK-PREP", "REK-SENT", "REK-LATE", "REK-PART"})
    EXPECT_THAT(dashboard_list, HasSubstr(">" + std::string(number) + "</a>")) << number;
  EXPECT_THAT(dashboard_list, AllOf(Not(HasSubstr("PRO-LATE")), Not(HasSubstr("REK-DRAFT"))));
  EXPECT_THAT(dashboard_list, HasSubstr(">750,00 EUR<"));
  const std::string dashboard_donut = between(dashboard, "Rēķinu statusi</h2>", "</ul>");
  EXPECT_THAT(dashboard_donut, HasSubstr("status-donut-total\">6</span>"));
  EXPECT_EQ(status_count(dashboard_donut, "Apmaksāti"), "1");
  EXPECT_EQ(status_count(dashboard_donut, "Gaida apmaksu"), "2");
  EXPECT_EQ(status_count(dashboard_donut, "Kavēti"), "2");
  EXPECT_EQ(status_count(dashboard_donut, "Kredītrēķini"), "1");
  EXPECT_THAT(dashboard, HasSubstr("Kopā: 2 · " + overdue + " EUR"));

  const std::string reports = client_->get("/reports/?period=month&year=2026&month=3").body;
  EXPECT_THAT(reports, HasSubstr("Gaida apmaksu</p><p class=\"stat-card-value\">" + awaiting));
  EXPECT_THAT(reports, HasSubstr("Kavēts</p><p class=\"stat-card-value\">" + overdue));
  EXPECT_THAT(reports,
              HasSubstr("4 dokumenti · " + unpaid + " EUR · kavēti 2 (" + overdue + " EUR)"));
  EXPECT_THAT(reports, HasSubstr("Aktīvie avansi</p><p class=\"stat-card-value\">112,00"));
  EXPECT_THAT(reports, HasSubstr("Izrakstīts neto</p><p class=\"stat-card-value\">1750,00"));
  const std::string report_donut = between(reports, "Statusi</h2>", "</ul>");
  EXPECT_EQ(status_count(report_donut, "Apmaksāti"), "1");
  EXPECT_EQ(status_count(report_donut, "Gaida apmaksu"), "2");
  EXPECT_EQ(status_count(report_donut, "Kavēti"), "2");
  EXPECT_EQ(status_count(report_donut, "Kredītrēķini"), "1");
  const std::string report_list = between(reports, "Neapmaksātie dokumenti</h2>", "</table>");
  EXPECT_EQ(count_of(report_list, "<tr><td>REK-"), 4u);
  EXPECT_THAT(report_list, AllOf(Not(HasSubstr("PRO-LATE")), Not(HasSubstr("REK-DRAFT"))));
  EXPECT_EQ(count_of(report_list, ">Kavēts<"), 2u);
  EXPECT_THAT(reports, Not(HasSubstr("KRE-CANC-1")));

  const std::string pdf = march_report_pdf_text(*client_, root_ / "report.pdf");
  // The cards: "Izrakstīts bruto", "Izrakstīts neto", "Apmaksāts neto",
  // "Gaida apmaksu"; then "Kavēts", "Aktīvie avansi", "Kredītrēķini".
  EXPECT_THAT(pdf, HasSubstr("Gaida apmaksu\n2 000,00 EUR\n1 750,00 EUR\n400,00 EUR\n"
                             "300,00 EUR\n5 gala rēķini\nbruto mīnus kredītrēķini\n"
                             "apmaksāts mīnus KRE\n2 gala rēķini\n"));
  EXPECT_THAT(pdf, HasSubstr("Iekasēšanas līmenis\n1 050,00 EUR\n112,00 EUR\n250,00 EUR\n"
                             "22,9%\n2 gala rēķini\n1 dokuments\n1 dokuments\n"));
  for (const char* legend :
       {"■ Apmaksāti\n1\n", "■ Gaida apmaksu\n2\n", "■ Kavēti\n2\n", "■ Kredītrēķini\n1\n"})
    EXPECT_THAT(pdf, HasSubstr(legend));
  // The monthly table's total row, the overdue analysis and the unpaid
  // summary: 4 unpaid for 1 350,00, of them 2 overdue for 1 050,00.
  EXPECT_THAT(pdf, HasSubstr("Kopā\n2 000,00\n400,00\n300,00\n1 050,00\n112,00\n"));
  EXPECT_THAT(pdf, HasSubstr("Kopā\n2\n1 050,00\n100,0%\n"));
  EXPECT_THAT(pdf, HasSubstr("Kavētā summa, EUR\n4\n1 350,00\n2\n1 050,00\n"));
  EXPECT_THAT(pdf, AllOf(Not(HasSubstr("PRO-LATE")), Not(HasSubstr("REK-DRAFT")),
                         Not(HasSubstr("KRE-CANC-1"))));

  // The overdue list and the list's filter: the same two, and what they owe.
  for (const char* page : {"/overdue/", "/invoices/?status=overdue"}) {
    const std::string body = client_->get(page).body;
    EXPECT_EQ(listed_rows(body), 2) << page;
    EXPECT_THAT(body, AllOf(HasSubstr("REK-LATE"), HasSubstr("REK-PART"))) << page;
    EXPECT_THAT(body, HasSubstr("Jāsaņem: " + overdue + " EUR")) << page;
  }
  // No badge calls a document late that those lists leave out.
  const std::string all = client_->get("/invoices/").body;
  for (const char* number : {"PRO-LATE", "REK-DRAFT"})
    EXPECT_THAT(between(all, std::string(number) + "</a>", "</tr>"), Not(HasSubstr("Kavēts")))
        << number;
}

// Invoices whose VAT is rounded once per rate while each line rounds its
// own (half cents: 2,50 at 21 %, 0,32 at 5 %, 12,50 at 21 %...), with
// credits: the sales report's "Reālā pārdošanas summa" is the report's
// "Izrakstīts neto" itself, on the page and in the PDF, and not the lines'
// sum, which is cents away.
TEST_F(ReportPagesTest, TheRealSalesTotalIsTheIssuedNetTotal) {
  set_now("2026-03-20 10:00:00");
  parties_ = save_report_parties();
  std::mt19937 random(49);
  const std::int64_t prices[] = {250, 1250, 32, 105, 45, 1999};
  const std::int64_t rates[] = {21, 12, 5};
  std::int64_t issued = 0, credited = 0, line_sum = 0;
  for (int n = 0; n < 12; ++n) {
    // Lines of cents: subtotal, VAT rounded half up per line, total.
    struct Line {
      std::int64_t quantity, subtotal, rate, vat;
    };
    std::vector<Line> lines;
    std::map<std::int64_t, std::int64_t> per_rate;
    for (int i = 0, count = 1 + static_cast<int>(random() % 5); i < count; ++i) {
      Line l;
      l.quantity = 1 + static_cast<std::int64_t>(random() % 3);
      l.subtotal = l.quantity * prices[random() % std::size(prices)];
      l.rate = rates[random() % std::size(rates)];
      l.vat = (l.subtotal * l.rate + 50) / 100;
      per_rate[l.rate] += l.subtotal;
      lines.push_back(l);
    }
    std::int64_t total = 0;
    for (const auto& [rate, subtotal] : per_rate) total += subtotal + (subtotal * rate + 50) / 100;
    const std::string total_text = support::Decimal::from_minor(total, 2).to_string();
    const invoices::Invoice invoice = save_document(parties_.company, parties_.client,
                                                    {.number = "REK-" + std::to_string(n),
                                                     .issue = day(2026, 3, 2),
                                                     .due = day(2026, 4, 2),
                                                     .status = n % 3 ? "sent" : "paid",
                                                     .total = total_text.c_str()});
    issued += total;
    std::vector<invoices::InvoiceLine> saved;
    for (const Line& l : lines) {
      invoices::InvoiceLine line;
      line.invoice = invoice.id;
      line.description = "Rinda " + std::to_string(l.rate);
      line.unit = "gab.";
      line.quantity = support::Decimal::from_minor(l.quantity * 1000, 3);
      line.unit_price = support::Decimal::from_minor(l.subtotal / l.quantity, 2);
      line.vat_rate = support::Decimal::from_minor(l.rate * 100, 2);
      line.line_subtotal = support::Decimal::from_minor(l.subtotal, 2);
      line.line_vat = support::Decimal::from_minor(l.vat, 2);
      line.line_total = support::Decimal::from_minor(l.subtotal + l.vat, 2);
      invoices::invoice_line_model().insert(line);
      saved.push_back(line);
      line_sum += l.subtotal + l.vat;
    }
    if (n % 4 != 1) continue;
    // A credit of the first line, its VAT rounded as the document's.
    const Line& first = lines.front();
    const std::int64_t credit = first.subtotal + (first.subtotal * first.rate + 50) / 100;
    const std::string credit_text = support::Decimal::from_minor(credit, 2).to_string();
    const invoices::Invoice note = save_document(parties_.company, parties_.client,
                                                 {.number = "KRE-" + std::to_string(n),
                                                  .type = "credit",
                                                  .issue = day(2026, 3, 10),
                                                  .total = credit_text.c_str(),
                                                  .original = invoice.id});
    invoices::InvoiceLine line = saved.front();
    line.id = 0;
    line.invoice = note.id;
    line.original_line = saved.front().id;
    invoices::invoice_line_model().insert(line);
    credited += credit;
  }
  ASSERT_NE(line_sum, issued) << "the data must round per line apart from per rate";
  const std::string net = page_money(issued - credited);

  const std::string reports = client_->get("/reports/?period=month&year=2026&month=3").body;
  EXPECT_THAT(reports,
              HasSubstr("Izrakstīts neto</p><p class=\"stat-card-value\">" + net + "</p>"));
  EXPECT_THAT(reports, HasSubstr("Reālā pārdošanas summa: " + net + " EUR"));

  std::string pdf_net = net;  // under 1000: no thousands blank
  ASSERT_LT(issued - credited, 100000);
  const std::string pdf = march_report_pdf_text(*client_, root_ / "sales.pdf");
  EXPECT_THAT(pdf, HasSubstr("Izrakstīts neto\n" + pdf_net + " EUR"));
  EXPECT_THAT(pdf, HasSubstr("Reālā pārdošanas summa: " + pdf_net + " EUR"));
}

}  // namespace
}  // namespace tarvelo::services
