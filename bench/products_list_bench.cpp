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

#include "companies/company_profile.h"
#include "core/document_storage.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/migrations.h"
#include "framework/auth.h"
#include "framework/test_client.h"
#include "invoice_system/application.h"
#include "invoice_system/registry.h"
#include "support/crypto.h"

namespace fs = std::filesystem;
using namespace tarvelo;

namespace {

constexpr int kItems = 10000;
constexpr int kRuns = 200;

// A data home with the schema, one company and its 10,000 goods.
fs::path prepare_home() {
  // Under the build folder: the documents folder may not lie in a temporary one.
  fs::path root = fs::path(TARVELO_BENCH_BUILD_DIR) / "bench-homes" / "products-list";
  fs::remove_all(root);
  fs::create_directories(root / "user");
  setenv("HOME", (root / "user").c_str(), 1);
  setenv("TARVELO_DATA_HOME", (root / "home").c_str(), 1);
  setenv("TARVELO_DESKTOP_RUNTIME", "1", 1);
  setenv("LOG_LEVEL", "CRITICAL", 1);
  setenv("WEB_SECRET_KEY", "products-bench-signing-secret-that-is-long-enough-0000000000", 1);
  unsetenv("ADMIN_ACCESS_CODE");
  support::set_password_hash_cost(1, 8192);
  core::Settings settings = core::load_settings();
  db::set_default_database_path(settings.database_path());
  core::install_settings(std::move(settings));
  db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();

  companies::CompanyProfile company;
  company.name = "SIA Etalons";
  company.registration_number = "40003000001";
  company.email = "birojs@example.lv";
  companies::save_company_profile(company);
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
  framework::FrameworkConfig config =
      invoice_system::framework_config_from_settings(core::settings());
  config.debug = false;
  auto dispatcher = invoice_system::make_application_dispatcher(
      std::move(config), invoice_system::shell_config_from_settings(core::settings()));
  framework::TestClient client(*dispatcher);
  framework::NewUser user;
  user.username = "anna";
  user.password = "Zalais-kalns-2024";
  client.force_login(framework::create_user(user));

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
