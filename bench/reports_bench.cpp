// The dashboard, the reports page of a year and the year's report PDF over
// 10,000 documents of 5 lines each, all issued in one year (the heaviest
// year a report can meet), through the whole application in-process.
// Prints the medians. Goals: the dashboard within 30 ms, the reports page
// within 60 ms, the report PDF within 150 ms.
//
// A plain program: reports_bench [runs]. Exits 1 when a page does not
// answer 200, else 0 (the goal line says whether the goals are met).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_home.h"
#include "companies/company_profile.h"
#include "core/document_storage.h"
#include "db/database.h"

namespace fs = std::filesystem;
using namespace tarvelo;

namespace {

// 10,000 documents of 5 lines give 50,000 line rows, spread over 200 clients and 60 catalogue
// items.
constexpr int kDocuments = 10000;
constexpr int kLines = 5;
constexpr int kClients = 200;
constexpr int kItems = 60;

fs::path prepare_home() {
  fs::path root = bench::prepare_bench_home("reports");

  const companies::CompanyProfile company = bench::save_bench_company();
  db::Connection& conn = db::connection();
  // All inserts share one transaction, so the rows are written in a single commit.
  conn.execute("BEGIN");
  for (int c = 0; c < kClients; ++c)
    conn.execute(
        "INSERT INTO clients_client (company_profile_id, name, registration_number, created_at, "
        "updated_at) VALUES (?, ?, ?, '2026-01-01 10:00:00', '2026-01-01 10:00:00')",
        company.id, "Klients " + std::to_string(c), std::to_string(40003100000 + c));
  for (int i = 0; i < kItems; ++i)
    conn.execute(
        "INSERT INTO products_productservice (company_profile_id, item_type, name, unit, "
        "created_at, updated_at) VALUES (?, 'goods', ?, 'gab.', '2026-01-01 10:00:00', "
        "'2026-01-01 10:00:00')",
        company.id, "Prece " + std::to_string(i));
  // A seven-step status cycle taken by d % 7, with paid and sent appearing twice each.
  const char* statuses[] = {"paid", "sent", "prepared", "paid", "draft", "sent", "cancelled"};
  // Counts the line rows inserted so far, so line_id - kLines is the count at the same line of the
  // previous document.
  std::int64_t line_id = 0;
  for (int d = 0; d < kDocuments; ++d) {
    const bool credit = d % 50 == 49;  // every 50th document credits the one before
    // No d is both a credit and an advance: d % 50 == 49 makes d end in 9, while d % 20 == 7 makes
    // it end in 7.
    const bool advance = d % 20 == 7;
    // Worked example for d = 49: month 1 + 49 % 12 = 2, day 1 + 49 % 28 = 22, so the issue date is
    // 2026-02-22, the due date is day min(28, 36) = 28, and the number is KRE-260222/49.
    const int month = 1 + d % 12, dayno = 1 + d % 28;
    // Each buffer holds the 10 characters of YYYY-MM-DD plus the terminator.
    char issue[11], due[11];
    std::snprintf(issue, sizeof issue, "2026-%02d-%02d", month, dayno);
    std::snprintf(due, sizeof due, "2026-%02d-%02d", month, std::min(28, dayno + 14));
    const std::string type = credit ? "credit" : advance ? "proforma" : "invoice";
    const std::string status = credit ? "sent" : statuses[d % 7];
    const std::string number = (credit    ? "KRE-"
                                : advance ? "PRO-"
                                          : "REK-") +
                               std::string(issue + 2, 2) + std::string(issue + 5, 2) +
                               std::string(issue + 8, 2) + "/" + std::to_string(d);
    // The credit's original_invoice_id is d, the 1-based position of the document just before it;
    // the five lines of 1000 each add up to the 5000 subtotal and total.
    conn.execute(
        "INSERT INTO invoices_invoice (company_profile_id, client_id, invoice_number, "
        "document_type, issue_date, due_date, currency, status, subtotal, vat_total, total, "
        "original_invoice_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 'EUR', ?, ?, 0, ?, "
        "?, '2026-01-01 10:00:00', '2026-01-01 10:00:00')",
        company.id, std::int64_t{1 + d % kClients}, number, type, std::string(issue),
        std::string(due), status, std::int64_t{5000}, std::int64_t{5000},
        credit ? std::optional<std::int64_t>(d) : std::nullopt);
    const std::int64_t invoice_id = conn.last_insert_rowid();
    for (int l = 0; l < kLines; ++l) {
      ++line_id;
      // The fifth line of each document has no product and is described as Piegāde.
      const bool manual = l == 4;
      conn.execute(
          "INSERT INTO invoices_invoiceline (invoice_id, product_service_id, original_line_id, "
          "description, quantity, unit, unit_price, vat_rate, line_subtotal, line_vat, "
          "line_total, created_at, updated_at) VALUES (?, ?, ?, ?, 2000, 'gab.', 500, 2100, 1000, "
          "0, 1000, '2026-01-01 10:00:00', '2026-01-01 10:00:00')",
          invoice_id, manual ? std::nullopt : std::optional<std::int64_t>(1 + (d + l) % kItems),
          credit ? std::optional<std::int64_t>(line_id - kLines) : std::nullopt,
          manual ? "Piegāde" : "Prece");
    }
  }
  conn.execute("COMMIT");
  core::set_documents_folder((root / "Dokumenti").string());
  return root;
}

// runs is at least 1 because main clamps it, so the median index is valid; ok can only turn false.
double median_ms(framework::TestClient& client, const std::string& target, int runs, bool& ok) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    framework::Response r = client.get(target);
    auto end = std::chrono::steady_clock::now();
    ok = ok && r.status == 200;
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  fs::path root = prepare_home();
  bench::BenchApp app = bench::logged_in_app();
  framework::TestClient& client = *app.client;

  bool ok = true;
  // Both warm-up requests are untimed, so the first measured answers do not include one-time
  // loading.
  client.get("/dashboard/");  // templates and fonts loaded once
  client.get("/reports/pdf/?year=2026");
  const double dashboard = median_ms(client, "/dashboard/?year=2026", runs, ok);
  const double reports = median_ms(client, "/reports/?year=2026", runs, ok);
  // Each page's median uses the same runs count; a single non-200 answer makes the program exit 1.
  const double pdf = median_ms(client, "/reports/pdf/?year=2026", runs, ok);
  std::printf("%d documents of %d lines in one year, median of %d answers\n", kDocuments, kLines,
              runs);
  std::printf("  dashboard:          %.2f ms (goal 30)\n", dashboard);
  std::printf("  reports, the year:  %.2f ms (goal 60)\n", reports);
  std::printf("  report PDF, year:   %.2f ms (goal 150)\n", pdf);
  std::printf("goals: %s\n",
              ok && dashboard <= 30 && reports <= 60 && pdf <= 150 ? "met" : "NOT met");
  // Connections are closed before the data home is deleted.
  db::close_all_connections();
  fs::remove_all(root);
  if (!ok) std::fprintf(stderr, "a page did not answer 200\n");
  return ok ? 0 : 1;
}
