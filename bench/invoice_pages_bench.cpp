// The invoice pages with 10,000 documents through the whole application
// in-process: the list's first and last page and a search (goal: each
// within 20 ms, median), and saving a new final invoice of 20 lines through
// the create page (goal: within 30 ms, median); and the create page shown
// for a company of 1,000 clients and 1,000 catalogue items, which carries
// the pickers' search texts of all of them (goal: within 30 ms, median).
//
// A plain program: invoice_pages_bench. Exits 1 when a page does not answer
// as expected, else 0 (the goal lines say whether the goals are met).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_home.h"
#include "clients/client.h"
#include "core/document_storage.h"
#include "core/settings.h"
#include "db/database.h"
#include "products/product_service.h"

namespace fs = std::filesystem;
using namespace tarvelo;

namespace {

constexpr int kInvoices = 10000;
constexpr int kClients = 1000;
constexpr int kItems = 1000;
constexpr int kRuns = 100;

std::int64_t g_client = 0;

// A data home with the schema, one company, 50 clients and 10,000 documents.
fs::path prepare_home() {
  fs::path root = bench::prepare_bench_home("invoice-pages");
  const companies::CompanyProfile company = bench::save_bench_company();
  std::vector<std::int64_t> clients;
  for (int i = 0; i < kClients; ++i) {
    clients::Client client;
    client.company_profile = company.id;
    // The first fifty hold the documents; most names start with "SIA".
    client.name = i < 50 ? "SIA Ābols " + std::to_string(i)
                         : "SIA Būvniecība un Remonts " + std::to_string(i);
    client.registration_number = "4000300" + std::to_string(1000 + i);
    clients::save_client(client);
    if (i < 50) clients.push_back(client.id);
  }
  g_client = clients.front();
  for (int i = 0; i < kItems; ++i) {
    products::ProductService item;
    item.company_profile = company.id;
    item.name = "Pakalpojums Nr. " + std::to_string(i);
    item.code = "P-" + std::to_string(i);
    item.unit = "h";
    item.unit_code = "HUR";
    products::product_service_model().insert(item);
  }
  db::Connection& conn = db::connection();
  conn.execute("BEGIN");
  for (int i = 0; i < kInvoices; ++i) {
    const int day = 1 + i % 28, month = 1 + (i / 28) % 12;
    char issue[16], due[16], number[32];
    std::snprintf(issue, sizeof issue, "2024-%02d-%02d", month, day);
    std::snprintf(due, sizeof due, "2024-%02d-%02d", month, day);
    std::snprintf(number, sizeof number, "REK-24%02d%02d/%d", month, day, i);
    conn.execute(
        "INSERT INTO invoices_invoice (company_profile_id, client_id, invoice_number, "
        "document_type, issue_date, due_date, currency, bank_account_label, bank_name, bank_iban, "
        "bank_swift, status, subtotal, vat_total, total, notes, selected_template, pdf_file, "
        "xml_file, credit_reason, credit_reason_other, xml_validation_status, "
        "xml_validation_errors, created_at, updated_at) VALUES (?, ?, ?, 'invoice', ?, ?, 'EUR', "
        "'', '', '', '', ?, ?, ?, ?, '', 'classic_latvian', '', '', '', '', 'not_generated', '', "
        "'2024-03-05 10:00:00', '2024-03-05 10:00:00')",
        company.id, clients[i % clients.size()], std::string(number), std::string(issue),
        std::string(due), std::string(i % 3 ? "sent" : "paid"), std::int64_t{10000 + i},
        std::int64_t{2100}, std::int64_t{12100 + i});
  }
  conn.execute("COMMIT");
  core::set_documents_folder((root / "Dokumenti").string());
  return root;
}

template <class F>
double median_ms(F&& run, bool& ok) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    auto start = std::chrono::steady_clock::now();
    ok = run() && ok;
    auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

framework::QueryDict twenty_lines() {
  framework::QueryDict post{{"client", std::to_string(g_client)},
                            {"issue_date", "2025-03-15"},
                            {"due_date", "2025-03-29"},
                            {"currency", "EUR"},
                            // the form's read-only preview, which a browser sends too
                            {"invoice_number", "REK-250315/1"},
                            {"lines-TOTAL_FORMS", "20"},
                            {"lines-INITIAL_FORMS", "0"}};
  for (int i = 0; i < 20; ++i) {
    const std::string p = "lines-" + std::to_string(i) + "-";
    post.set(p + "description", "Darbs " + std::to_string(i));
    post.set(p + "quantity", "2,5");
    post.set(p + "unit", "gab.");
    post.set(p + "unit_price", "3,33");
    post.set(p + "vat_option", "21");
  }
  return post;
}

}  // namespace

int main() {
  fs::path root = prepare_home();
  bench::BenchApp app = bench::logged_in_app();
  framework::TestClient& client = *app.client;

  bool ok = true;
  const auto page = [&](const std::string& target) {
    return [&client, target] {
      framework::Response r = client.get(target);
      return r.status == 200 && r.body.find("data-invoice-id=") != std::string::npos;
    };
  };
  client.get("/invoices/");  // templates loaded once
  double first = median_ms(page("/invoices/"), ok);
  double last = median_ms(page("/invoices/?page=400"), ok);
  double search = median_ms(page("/invoices/?q=%C4%80BOLS+7"), ok);
  const auto create_page = [&] {
    framework::Response r = client.get("/invoices/add/");
    return r.status == 200 && r.body.find("id=\"client-search\"") != std::string::npos;
  };
  const double shown = median_ms(create_page, ok);
  const std::size_t shown_bytes = client.get("/invoices/add/").body.size();
  const framework::QueryDict post = twenty_lines();
  double save = median_ms([&] { return client.post("/invoices/add/", post).status == 302; }, ok);
  std::printf("invoice pages, %d documents, median of %d answers\n", kInvoices, kRuns);
  std::printf("  list, first page: %.2f ms\n", first);
  std::printf("  list, last page:  %.2f ms\n", last);
  std::printf("  list, search:     %.2f ms\n", search);
  std::printf("  save, 20 lines:   %.2f ms\n", save);
  std::printf("  create page, %d clients and %d items: %.2f ms (%zu kB)\n", kClients, kItems, shown,
              shown_bytes / 1024);
  std::printf("goal (list <= 20 ms): %s\n",
              ok && first <= 20.0 && last <= 20.0 && search <= 20.0 ? "met" : "NOT met");
  std::printf("goal (save <= 30 ms): %s\n", ok && save <= 30.0 ? "met" : "NOT met");
  std::printf("goal (create page <= 30 ms): %s\n", ok && shown <= 30.0 ? "met" : "NOT met");
  db::close_all_connections();
  fs::remove_all(root);
  if (!ok) std::fprintf(stderr, "a page did not answer as expected\n");
  return ok ? 0 : 1;
}
