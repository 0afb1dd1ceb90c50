// build_invoice_pdf end to end in-process (the document check, the database
// reads, the layout, the file write and the stored reference): a one-page
// invoice in each of the ten layouts, and a 200-line invoice per page.
// Prints medians of the wall time and of the rendering thread's CPU time.
// Goals: the one-page classic invoice within 5 ms, every
// layout within 2x of classic, the 200-line invoice within 1 ms a page.
//
// A plain program: invoice_pdf_bench [runs]. Exits 1 when a rendering fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/migrations.h"
#include "invoice_system/registry.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/pdf_generation.h"
#include "invoices/template_registry.h"
#include "support/crypto.h"

namespace fs = std::filesystem;
using namespace tarvelo;
using support::Decimal;

namespace {

void prepare_home() {
  fs::path root = fs::path(TARVELO_BENCH_BUILD_DIR) / "bench-homes" / "invoice-pdf";
  fs::remove_all(root);
  fs::create_directories(root / "user");
  setenv("HOME", (root / "user").c_str(), 1);
  setenv("TARVELO_DATA_HOME", (root / "home").c_str(), 1);
  setenv("TARVELO_DESKTOP_RUNTIME", "1", 1);
  setenv("LOG_LEVEL", "CRITICAL", 1);
  setenv("WEB_SECRET_KEY", "invoice-pdf-bench-signing-secret-that-is-long-enough-000000", 1);
  support::set_password_hash_cost(1, 8192);
  core::Settings settings = core::load_settings();
  db::set_default_database_path(settings.database_path());
  core::install_settings(std::move(settings));
  db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();
}

invoices::Invoice make_invoice(std::int64_t company, std::int64_t client, const std::string& layout,
                               int lines) {
  invoices::Invoice invoice;
  invoice.company_profile = company;
  invoice.client = client;
  invoice.invoice_number = "REK-240305/" + layout + std::to_string(lines);
  invoice.issue_date = std::chrono::year(2024) / 3 / 5;
  invoice.due_date = std::chrono::year(2024) / 3 / 19;
  invoice.status = "sent";
  invoice.selected_template = layout;
  invoice.bank_iban = "LV80BANK0000435195001";
  invoices::invoice_model().insert(invoice);
  for (int i = 0; i < lines; ++i) {
    invoices::InvoiceLine line;
    line.invoice = invoice.id;
    line.description = "Pozīcija " + std::to_string(i + 1);
    line.quantity = Decimal::parse("2");
    line.unit = "gab.";
    line.unit_price = Decimal::parse("10.00");
    line.line_subtotal = Decimal::parse("20.00");
    line.line_vat = Decimal::parse("4.20");
    line.line_total = Decimal::parse("24.20");
    invoices::invoice_line_model().insert(line);
    invoice.subtotal += line.line_subtotal;
    invoice.vat_total += line.line_vat;
    invoice.total += line.line_total;
  }
  invoices::invoice_model().update(invoice, {"subtotal", "vat_total", "total"});
  return invoice;
}

// Wall and CPU time of renderings, in ms. The CPU time of the rendering
// thread leaves out the waits for a processor on a loaded machine (and the
// disk's), so it shows what the code costs when the wall time is noisy.
struct Times {
  std::vector<double> wall;
  std::vector<double> cpu;
  void measure(invoices::Invoice& invoice) {
    timespec cpu_start{}, cpu_end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_start);
    const auto start = std::chrono::steady_clock::now();
    invoices::build_invoice_pdf(invoice, "lv");
    wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_end);
    cpu.push_back((cpu_end.tv_sec - cpu_start.tv_sec) * 1e3 +
                  (cpu_end.tv_nsec - cpu_start.tv_nsec) / 1e6);
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Pages of a PDF file: its "/Type /Page" objects (cairo writes each once).
int pdf_pages(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int pages = 0;
  for (std::size_t at = data.find("/Type /Page"); at != std::string::npos;
       at = data.find("/Type /Page", at + 1)) {
    if (data.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  return std::max(1, pages);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  try {
    prepare_home();
    companies::CompanyProfile company;
    company.name = "SIA Etalons";
    company.registration_number = "40003000001";
    company.legal_address = "Brīvības iela 1, Rīga";
    company.iban = "LV80BANK0000435195001";
    companies::save_company_profile(company);
    clients::Client client;
    client.company_profile = company.id;
    client.name = "SIA Pircējs";
    client.registration_number = "40003999999";
    client.legal_address = "Rīgas iela 5, Jelgava";
    clients::save_client(client);

    // The layouts take turns, so that a change of the machine's load
    // falls on all of them alike.
    const auto layouts = invoices::get_invoice_templates();
    std::vector<invoices::Invoice> documents;
    for (const auto& layout : layouts) {
      documents.push_back(make_invoice(company.id, client.id, layout.id, 5));
      invoices::build_invoice_pdf(documents.back(), "lv");  // warm the thread's fonts
    }
    std::vector<Times> times(layouts.size());
    for (int run = 0; run < runs; ++run) {
      for (std::size_t i = 0; i < layouts.size(); ++i) times[i].measure(documents[i]);
    }
    const double classic = median(times[0].wall);
    const double classic_cpu = median(times[0].cpu);
    bool ok = true;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      const double ms = median(times[i].wall);
      const double cpu = median(times[i].cpu);
      const bool within = ms <= 2 * classic;
      ok = ok && within;
      std::printf("%-24s one page: median %.2f ms (%.2fx classic), CPU %.2f ms (%.2fx)%s\n",
                  layouts[i].id.c_str(), ms, ms / classic, cpu, cpu / classic_cpu,
                  within ? "" : "  over 2x");
    }
    std::printf("goal one page classic <= 5 ms: %s\n", classic <= 5 ? "met" : "NOT met");
    std::printf("layouts within 2x classic: %s\n", ok ? "met" : "NOT met");

    invoices::Invoice big = make_invoice(company.id, client.id, "classic_latvian", 200);
    Times big_times;
    for (int run = 0; run < std::max(3, runs / 5); ++run) big_times.measure(big);
    const fs::path file = invoices::build_invoice_pdf(big, "lv");
    const int pages = pdf_pages(file);
    const double big_ms = median(big_times.wall);
    std::printf("200 lines (%d pages): median %.2f ms, %.2f ms a page, CPU %.2f ms a page\n", pages,
                big_ms, big_ms / pages, median(big_times.cpu) / pages);
    std::printf("goal <= 1 ms a page: %s\n", big_ms / pages <= 1 ? "met" : "NOT met");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "invoice_pdf_bench failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
