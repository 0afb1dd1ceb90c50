// The administration site's change list over 10,000 rows, in-process through
// the whole middleware chain: the first and the last page (100 rows each,
// five list columns with a reference, four filters). Goal: each page
// answers within 10 ms (median).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "db/database.h"
#include "db/migrations.h"
#include "framework/admin_pages.h"
#include "framework/auth.h"
#include "framework/dispatcher.h"
#include "framework/middleware.h"
#include "framework/migrations.h"
#include "framework/model_registry.h"
#include "framework/test_client.h"
#include "framework/user_model.h"
#include "support/crypto.h"

namespace fs = std::filesystem;
using namespace tarvelo;
using framework::Column;

namespace {

// Built once by the static's initializer on the first call and returned by reference, so
// register_model in Site and any later caller share one descriptor; groups order by name and
// display as their name.
const framework::ModelDescriptor& group_model() {
  static const framework::ModelDescriptor m = [] {
    framework::ModelDescriptor d("bench", "group");
    d.verbose_name("grupa", "grupas").ordering({"name"});
    d.add(Column::text("name").label("Nosaukums").max_length(100));
    d.display([](const framework::RowData& r) { return r.text("name"); });
    return d;
  }();
  return m;
}

// Describes the bench_row table that Site creates, column for column after the id; the same
// descriptor is registered as a model and handed to the ModelAdmin, so both read one set of labels
// and choices.
const framework::ModelDescriptor& row_model() {
  static const framework::ModelDescriptor m = [] {
    framework::ModelDescriptor d("bench", "row");
    d.verbose_name("rinda", "rindas").ordering({"name"});
    d.add(Column::text("name").label("Nosaukums").max_length(100));
    // The stored values "good" and "service" are exactly the two strings Site inserts into kind.
    d.add(Column::text("kind").label("Veids").choices(
        {{"good", "Prece"}, {"service", "Pakalpojums"}}));
    d.add(Column::foreign_key("group", "bench_group", framework::OnDelete::Protect).label("Grupa"));
    // The table keeps price in an INTEGER column; Site fills it with i * 13, from 0 to 129987.
    d.add(Column::decimal("price", 2).label("Cena"));
    d.add(Column::boolean("is_active").label("Aktīva"));
    d.add(Column::datetime("created_at").label("Izveidota").auto_now_add());
    d.display([](const framework::RowData& r) { return r.text("name"); });
    return d;
  }();
  return m;
}

// Builds the whole fixture once: a fresh folder and database, the framework schema, the two bench
// tables filled, the admin site, the dispatcher and a logged-in client; the destructor undoes it.
struct Site {
  Site() {
    // The process id in the name keeps parallel runs apart, and remove_all clears a folder left by
    // an earlier run with the same id.
    home = fs::temp_directory_path() / ("tarvelo-admin-bench-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    // Set before create_user at the end of the constructor, so the administrator below is created
    // with this cost.
    support::set_password_hash_cost(1, 8192);
    // Must come before the first db::connection() below, which opens the database at this path.
    db::set_default_database_path(home / "db.sqlite3");
    db::MigrationRegistry registry;
    framework::register_framework_migrations(registry);
    db::MigrationRunner(db::connection(), registry).migrate();
    // Column names match row_model, with the group reference stored as group_id.
    db::connection().execute_script(R"sql(
CREATE TABLE bench_group (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL);
CREATE TABLE bench_row (
  id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, kind TEXT NOT NULL,
  group_id INTEGER NOT NULL REFERENCES bench_group (id), price INTEGER NOT NULL,
  is_active INTEGER NOT NULL, created_at TEXT NOT NULL);
)sql");
    framework::register_model(framework::user_model());
    framework::register_model(group_model());
    framework::register_model(row_model());
    db::Connection& conn = db::connection();
    // One transaction around all 10,020 inserts.
    conn.execute("BEGIN");
    for (int g = 1; g <= 20; ++g)
      conn.execute("INSERT INTO bench_group (name) VALUES (?)", "Grupa " + std::to_string(g));
    // 7919 shares no factor with 10000, so (i * 7919) % 10000 visits each value once and the
    // 10,000 names are distinct and out of id order: i = 1 gives "Prece 107919", i = 2 "Prece
    // 105838". Two thirds of rows are "good", group_id cycles through the 20 groups, is_active
    // alternates.
    for (int i = 0; i < 10000; ++i)
      conn.execute(
          "INSERT INTO bench_row (name, kind, group_id, price, is_active, created_at) VALUES (?, "
          "?, ?, ?, ?, '2024-03-05 10:00:00')",
          "Prece " + std::to_string(100000 + (i * 7919) % 10000), i % 3 ? "good" : "service",
          1 + i % 20, i * 13, i % 2);
    conn.execute("COMMIT");

    auto site = std::make_shared<framework::AdminSite>();
    framework::register_user_admin(*site);
    site->add(framework::ModelAdmin(row_model())
                  .list_display({"name", "kind", "group", "price", "is_active"})
                  .search_fields({"name", "group.name"})
                  .list_filter({"is_active", "kind", "group", "created_at"}));
    framework::FrameworkConfig config;
    config.secret_key = "bench-secret-key-that-is-long-enough-for-the-framework-0001";
    config.template_dirs = {fs::path(TARVELO_SOURCE_APP_DIR) / "templates"};
    dispatcher = std::make_unique<framework::Dispatcher>(config);
    framework::install_standard_middleware(*dispatcher);
    framework::add_admin_routes(dispatcher->router(), site);
    client = std::make_unique<framework::TestClient>(*dispatcher);
    framework::NewUser admin;
    admin.username = "anna";
    admin.password = "Zalais-kalns-2024";
    admin.is_staff = admin.is_superuser = true;
    client->force_login(framework::create_user(admin));
  }
  // The client goes first because it was built on the dispatcher; connections close before the
  // folder holding the database is removed.
  ~Site() {
    client.reset();
    dispatcher.reset();
    db::close_all_connections();
    fs::remove_all(home);
  }

  fs::path home;
  std::unique_ptr<framework::Dispatcher> dispatcher;
  std::unique_ptr<framework::TestClient> client;
};

// A function-local static, so the fixture is built on the first benchmark's first call, outside
// any timed loop, and destroyed at exit.
Site& site() {
  static Site s;
  return s;
}

// Each iteration is one full GET through the middleware; a non-200 answer reports an error and
// Google Benchmark ends the loop after that iteration.
void page(benchmark::State& state, const char* target) {
  Site& s = site();
  for (auto _ : state) {
    framework::Response r = s.client->get(target);
    if (r.status != 200) state.SkipWithError("the list did not answer 200");
    benchmark::DoNotOptimize(r.body.data());
  }
}

void BM_AdminListFirstPage(benchmark::State& state) { page(state, "/admin/bench/row/"); }
// With 100 rows a page, 10,000 rows make 100 pages, so page 100 holds rows 9,901 to 10,000 in name
// order.
void BM_AdminListLastPage(benchmark::State& state) { page(state, "/admin/bench/row/?page=100"); }
void BM_AdminListLastPageSortedByPrice(benchmark::State& state) {
  // The same page number with o=-price in the query, so the page is reached under a price ordering
  // instead of row_model's name ordering.
  page(state, "/admin/bench/row/?o=-price&page=100");
}

}  // namespace

// Five repetitions with only the aggregates reported, among them the median the goal is stated in.
BENCHMARK(BM_AdminListFirstPage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AdminListLastPage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AdminListLastPageSortedByPrice)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
