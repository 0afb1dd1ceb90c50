// Ten years of a busy company: the pages and the save at 100,000 documents
// beside the same at 10,000. Each size gets a fresh data home seeded by the
// seeding command itself (`tarvelo --manage seed_test_data --clients C
// --invoices N --year 2026`, timed) with one client and one catalogue item
// for every 100 documents, then the application's real HTTP server on
// 127.0.0.1 in this process, measured with wrk one client at a time (-t1
// -c1, its latency distribution): dashboard, list first and deep page,
// search hit and miss, year report, overdue, and the form pages (create,
// advance create, edit, credit) with their size; the save is a create post
// through the dispatcher. Last, the dashboard with four and with 32 clients
// at once against one.
//
// Goals: at 100,000 every page at a median of at most 8 ms and a p99 of at
// most 16 ms, no median above 1.5x its 10,000 figure; the save's median at
// most 16 ms; seeding 100,000 under 60 s; the dashboard with -c4 at least
// 1.5x the answers of -c1.
//
// A plain program: scale_bench [seconds per page] [larger size, 100000]. Needs Debian's wrk and
// the tarvelo executable beside the bench folder. Exits 1 when something
// could not be measured, else 0 (the goal lines say whether goals are met).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bench_home.h"
#include "core/document_storage.h"
#include "db/database.h"
#include "framework/server.h"

namespace fs = std::filesystem;
using namespace tarvelo;

namespace {

struct Size {
  int clients, invoices, items;
};

struct Page {
  const char* name;
  std::string target;
};

// Median and 99th percentile latency (ms) and answers per second of one wrk
// run.
struct WrkResult {
  double median_ms = -1, p99_ms = -1, answers_per_second = 0;
};

double to_ms(double value, const std::string& unit) {
  if (unit == "us") return value / 1000;
  if (unit == "ms") return value;
  if (unit == "s") return value * 1000;
  return value / 1e6;  // ns
}

WrkResult run_wrk(int port, const std::string& cookie, const std::string& target, int clients,
                  int seconds) {
  const std::string command = "wrk -t1 -c" + std::to_string(clients) + " -d" +
                              std::to_string(seconds) + "s --latency -H 'Cookie: " + cookie +
                              "' 'http://127.0.0.1:" + std::to_string(port) + target + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  if (pclose(pipe) != 0 || output.find("Non-2xx") != std::string::npos) {
    std::cerr << output;
    return {};
  }
  WrkResult result;
  std::smatch m;
  if (std::regex_search(output, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
    result.answers_per_second = std::stod(m[1]);
  const std::string distribution =
      output.substr(std::min(output.size(), output.find("Latency Distribution") == std::string::npos
                                                ? output.size()
                                                : output.find("Latency Distribution")));
  if (std::regex_search(distribution, m, std::regex(R"(50%\s+([0-9.]+)(us|ms|s|ns))")))
    result.median_ms = to_ms(std::stod(m[1]), m[2]);
  if (std::regex_search(distribution, m, std::regex(R"(99%\s+([0-9.]+)(us|ms|s|ns))")))
    result.p99_ms = to_ms(std::stod(m[1]), m[2]);
  return result;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What one size measured: seeding seconds, the save's median and p99 (ms),
// each page's wrk figures and the form pages' sizes (bytes), the dashboard's
// answers per second with one, four and 32 clients.
struct Measured {
  double seed_s = -1;
  double save_median_ms = -1, save_p99_ms = -1;
  std::map<std::string, WrkResult> pages;
  std::map<std::string, std::size_t> page_bytes;
  double dashboard_c1 = 0, dashboard_c4 = 0, dashboard_c32 = 0;
};

// `count` catalogue items of the current company, goods and services by
// turns, in one transaction.
void add_catalogue_items(int count) {
  db::Connection& conn = db::connection();
  const std::int64_t company =
      conn.query_one("SELECT MIN(id) FROM companies_companyprofile")->get_int(0);
  conn.execute_script("BEGIN IMMEDIATE;");
  for (int i = 1; i <= count; ++i) {
    const bool goods = i % 2 == 0;
    const std::string number = std::to_string(i);
    conn.execute(
        "INSERT INTO products_productservice (item_type, code, name, description, unit, "
        "unit_code, default_unit_price, default_vat_rate, default_vat_category, created_at, "
        "updated_at, company_profile_id) VALUES (?, ?, ?, ?, ?, ?, ?, 2100, 'standard', "
        "'2026-01-05 08:00:00', '2026-01-05 08:00:00', ?)",
        std::string(goods ? "goods" : "service"), "ART-" + number,
        std::string(goods ? "Prece " : "Pakalpojums ") + number,
        std::string(goods ? "Noliktavas prece" : "Stundas darbs"),
        std::string(goods ? "gab." : "h"), std::string(goods ? "H87" : "HUR"),
        static_cast<std::int64_t>(1000 + 37 * i), company);
  }
  conn.execute_script("COMMIT;");
}

// A number of the form "id" from a query of one column, as text.
std::string one_id(const std::string& sql) {
  const auto row = db::connection().query_one(sql);
  return row && !row->is_null(0) ? std::to_string(row->get_int(0)) : std::string();
}

Measured measure(const Size& size, int seconds, const fs::path& executable) {
  Measured out;
  const fs::path root = bench::prepare_bench_home("scale-" + std::to_string(size.invoices));
  db::close_all_connections();
  const std::string seed = "'" + executable.string() + "' --manage seed_test_data --clients " +
                           std::to_string(size.clients) + " --invoices " +
                           std::to_string(size.invoices) + " --year 2026 > '" +
                           (root / "seed.log").string() + "' 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(seed.c_str()) != 0) {
    std::cerr << "seeding failed, see " << (root / "seed.log") << "\n";
    return out;
  }
  out.seed_s = seconds_since(start);
  core::set_documents_folder((root / "Dokumenti").string());
  add_catalogue_items(size.items);

  bench::BenchApp app = bench::logged_in_app();
  framework::TestClient& client = *app.client;
  const auto client_id =
      db::connection().query_one("SELECT MIN(id) FROM clients_client")->get_int(0);

  // The save: a create post of a two-line invoice through the whole chain
  // (after a page, which gives the client its CSRF cookie).
  client.get("/invoices/");
  {
    std::vector<double> times;
    for (int i = 0; i < 50; ++i) {
      framework::QueryDict post{{"client", std::to_string(client_id)},
                                {"issue_date", "2026-03-16"},
                                {"due_date", "2026-03-30"},
                                {"currency", "EUR"},
                                {"lines-TOTAL_FORMS", "2"},
                                {"lines-INITIAL_FORMS", "0"}};
      for (int l = 0; l < 2; ++l) {
        const std::string p = "lines-" + std::to_string(l) + "-";
        post.set(p + "description", "Konsultācijas " + std::to_string(l));
        post.set(p + "quantity", "2");
        post.set(p + "unit", "h");
        post.set(p + "unit_price", "45,00");
        post.set(p + "vat_option", "21");
      }
      const auto t0 = std::chrono::steady_clock::now();
      const framework::Response r = client.post("/invoices/add/", post);
      times.push_back(seconds_since(t0) * 1000);
      if (r.status != 302) {
        std::cerr << "the save answered " << r.status << "\n" << r.body.substr(0, 2000) << "\n";
        return out;
      }
    }
    std::sort(times.begin(), times.end());
    out.save_median_ms = times[times.size() / 2];
    out.save_p99_ms = times[times.size() * 99 / 100];
  }

  const std::string deep = "/invoices/?page=" + std::to_string(size.invoices / 50);
  const std::vector<Page> pages = {{"dashboard", "/dashboard/"},
                                   {"list, first page", "/invoices/"},
                                   {"list, deep page", deep},
                                   {"search, hit (SIA)", "/invoices/?q=SIA"},
                                   {"search, miss", "/invoices/?q=zzzz-nothing"},
                                   {"year report", "/reports/?period=year&year=2026"},
                                   {"overdue", "/overdue/"}};
  // The form pages: a new invoice and advance invoice, the edit page of the
  // newest final invoice, the credit page of the newest one that can be
  // credited.
  const std::vector<Page> forms = {
      {"create", "/invoices/add/"},
      {"advance create", "/avansa-rekini/add/"},
      {"edit", "/invoices/" +
                   one_id("SELECT MAX(id) FROM invoices_invoice WHERE document_type = 'invoice'") +
                   "/edit/"},
      {"credit", "/kreditrekini/add/" +
                     one_id("SELECT MAX(id) FROM invoices_invoice WHERE document_type = "
                            "'invoice' AND status IN ('prepared', 'sent', 'paid') AND NOT EXISTS "
                            "(SELECT 1 FROM invoices_invoice c WHERE c.original_invoice_id = "
                            "invoices_invoice.id)") +
                     "/"}};
  framework::HttpServer server(*app.dispatcher, framework::ServerOptions{});
  const int port = server.start();
  const std::string cookie = "sessionid=" + client.cookie("sessionid");
  for (const std::vector<Page>* group : {&pages, &forms})
    for (const Page& page : *group) {
      const framework::Response shown = client.get(page.target);
      if (shown.status != 200) {
        std::cerr << page.target << " did not answer 200\n";
        continue;
      }
      if (group == &forms) out.page_bytes[page.name] = shown.body.size();
      out.pages[page.name] = run_wrk(port, cookie, page.target, 1, seconds);
    }
  out.dashboard_c1 = run_wrk(port, cookie, "/dashboard/", 1, seconds).answers_per_second;
  out.dashboard_c4 = run_wrk(port, cookie, "/dashboard/", 4, seconds).answers_per_second;
  out.dashboard_c32 = run_wrk(port, cookie, "/dashboard/", 32, seconds).answers_per_second;
  server.stop();
  db::close_all_connections();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path executable = fs::path(TARVELO_BENCH_BUILD_DIR) / "tarvelo";
  // A second argument below 100,000 makes a quicker trial of the larger size.
  const int largest = argc > 2 ? std::max(10000, std::atoi(argv[2])) : 100000;
  const Measured small = measure({100, 10000, 100}, seconds, executable);
  const Measured large = measure({largest / 100, largest, largest / 100}, seconds, executable);
  if (small.seed_s < 0 || large.seed_s < 0) return 1;

  std::printf("%-20s %21d %21d %7s\n", "what (median / p99)", 10000, largest, "ratio");
  std::printf("%-20s %19.1f s %19.1f s %7.1f\n", "seed_test_data", small.seed_s, large.seed_s,
              large.seed_s / small.seed_s);
  std::printf("%-20s %8.2f / %6.2f ms %8.2f / %6.2f ms %7.2f\n", "save", small.save_median_ms,
              small.save_p99_ms, large.save_median_ms, large.save_p99_ms,
              small.save_median_ms > 0 ? large.save_median_ms / small.save_median_ms : 0);
  bool pages_ok = true, ratios_ok = large.save_median_ms <= 1.5 * small.save_median_ms;
  for (const auto& [name, figures] : large.pages) {
    const WrkResult before = small.pages.count(name) ? small.pages.at(name) : WrkResult{};
    const double ratio = before.median_ms > 0 ? figures.median_ms / before.median_ms : 0;
    std::printf("%-20s %8.2f / %6.2f ms %8.2f / %6.2f ms %7.2f\n", name.c_str(), before.median_ms,
                before.p99_ms, figures.median_ms, figures.p99_ms, ratio);
    pages_ok = pages_ok && figures.median_ms >= 0 && figures.median_ms <= 8.0 &&
               figures.p99_ms >= 0 && figures.p99_ms <= 16.0;
    ratios_ok = ratios_ok && before.median_ms > 0 && ratio <= 1.5;
  }
  for (const auto& [name, bytes] : large.page_bytes)
    std::printf("page size, %-14s %17.1f KB %17.1f KB\n", name.c_str(),
                small.page_bytes.count(name) ? small.page_bytes.at(name) / 1024.0 : -1.0,
                bytes / 1024.0);
  std::printf("dashboard answers/s at the larger size: -c1 %.0f, -c4 %.0f (%.2fx), -c32 %.0f\n",
              large.dashboard_c1, large.dashboard_c4,
              large.dashboard_c1 > 0 ? large.dashboard_c4 / large.dashboard_c1 : 0,
              large.dashboard_c32);
  std::printf("goal (every page median <= 8 ms, p99 <= 16 ms at 100,000): %s\n",
              pages_ok ? "met" : "NOT met");
  std::printf("goal (the save's median <= 16 ms at 100,000): %s\n",
              large.save_median_ms >= 0 && large.save_median_ms <= 16.0 ? "met" : "NOT met");
  std::printf("goal (no median above 1.5x its 10,000 figure): %s\n", ratios_ok ? "met" : "NOT met");
  std::printf("goal (seeding 100,000 under 60 s): %s\n", large.seed_s < 60 ? "met" : "NOT met");
  std::printf("goal (dashboard -c4 >= 1.5x -c1): %s\n",
              large.dashboard_c4 >= 1.5 * large.dashboard_c1 ? "met" : "NOT met");
  return 0;
}
