// build_invoice_pdf end to end in-process (the document check, the database
// reads, the layout, the file write and the stored reference): a one-page
// invoice in each of the ten layouts, and a 200-line invoice per page.
// Prints medians. Goals: the one-page classic invoice within 5 ms, every
// layout within 2x of classic, the 200-line invoice within 1 ms a page.
//
// A plain program: invoice_pdf_bench [runs]. Exits 1 when a rendering fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

double median_ms(invoices::Invoice& invoice, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    invoices::build_invoice_pdf(invoice, "lv");
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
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

    double classic = 0;
    bool ok = true;
    for (const auto& layout : invoices::get_invoice_templates()) {
      invoices::Invoice invoice = make_invoice(company.id, client.id, layout.id, 5);
      invoices::build_invoice_pdf(invoice, "lv");  // warm the thread's fonts
      const double ms = median_ms(invoice, runs);
      if (layout.id == "classic_latvian") classic = ms;
      const bool within = ms <= 2 * classic;
      ok = ok && within;
      std::printf("%-24s one page: median %.2f ms (%.2fx classic)%s\n", layout.id.c_str(), ms,
                  ms / classic, within ? "" : "  over 2x");
    }
    std::printf("goal one page classic <= 5 ms: %s\n", classic <= 5 ? "met" : "NOT met");
    invoices::Invoice big = make_invoice(company.id, client.id, "classic_latvian", 200);
    const double big_ms = median_ms(big, std::max(1, runs / 5));
    const fs::path file = invoices::build_invoice_pdf(big, "lv");
    (void)file;
    std::printf("200 lines: median %.2f ms\n", big_ms);
    std::printf("layouts within 2x classic: %s\n", ok ? "met" : "NOT met");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "invoice_pdf_bench failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
