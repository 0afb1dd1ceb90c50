// The catalogue list of 10,000 goods through the whole application
// in-process (every middleware, the page context, the page frame): the
// first and the last of its 400 pages, 25 items each. Prints the median
// of 200 answers per page. Goal: each page within 5 ms (median).
//
// A plain program: products_list_bench. Exits 1 when a page does not answer
// 200, else 0 (the goal line says whether the goal is met).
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

constexpr int kItems = 10000;
constexpr int kRuns = 200;

// A data home with the schema, one company and its 10,000 goods.
fs::path prepare_home() {
  fs::path root = bench::prepare_bench_home("products-list");

  const companies::CompanyProfile company = bench::save_bench_company();
  db::Connection& conn = db::connection();
  conn.execute("BEGIN");
  for (int i = 0; i < kItems; ++i)
    conn.execute(
        "INSERT INTO products_productservice (company_profile_id, item_type, code, name, "
        "description, unit, unit_code, default_unit_price, default_vat_rate, is_active, "
        "created_at, updated_at) VALUES (?, 'goods', ?, ?, 'Apraksts', 'gab.', 'H87', ?, 2100, "
        "?, '2024-03-05 10:00:00', '2024-03-05 10:00:00')",
        company.id, "K-" + std::to_string(i),
        "Prece " + std::to_string(100000 + (i * 7919) % kItems), std::int64_t{i} * 13,
        i % 5 ? 1 : 0);
  conn.execute("COMMIT");
  core::set_documents_folder((root / "Dokumenti").string());
  return root;
}

double median_ms(framework::TestClient& client, const std::string& target, bool& ok) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    auto start = std::chrono::steady_clock::now();
    framework::Response r = client.get(target);
    auto end = std::chrono::steady_clock::now();
    ok = ok && r.status == 200 && r.body.find("/edit/\">Prece ") != std::string::npos;
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  fs::path root = prepare_home();
  bench::BenchApp app = bench::logged_in_app();
  framework::TestClient& client = *app.client;

  bool ok = true;
  client.get("/produkti-pakalpojumi/");  // templates loaded once
  double first = median_ms(client, "/produkti-pakalpojumi/", ok);
  double last = median_ms(client, "/produkti-pakalpojumi/?type=goods&page=400", ok);
  std::printf("catalogue list, %d goods, 25 a page, median of %d answers\n", kItems, kRuns);
  std::printf("  first page: %.2f ms\n", first);
  std::printf("  last page:  %.2f ms\n", last);
  std::printf("goal (each <= 5 ms): %s\n", ok && first <= 5.0 && last <= 5.0 ? "met" : "NOT met");
  db::close_all_connections();
  fs::remove_all(root);
  if (!ok) std::fprintf(stderr, "a page did not answer 200 with its items\n");
  return ok ? 0 : 1;
}
