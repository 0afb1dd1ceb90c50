// build_invoice_pdf end to end in-process (the document check, the database
// reads, the layout, the file write and the stored reference): a one-page
// invoice in each of the ten layouts, and a 200-line invoice per page.
// Prints medians of the wall time and of the rendering thread's CPU time.
// Goals: the one-page classic invoice within 5 ms, every
// layout within 2x of classic, the 200-line invoice within 1 ms a page.
//
// A plain program: invoice_pdf_bench [runs] [lines]; `lines` (for a profile
// of one case) measures only the 200-line invoice, as many runs as given.
// Exits 1 when a rendering fails.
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

#include "invoice_pdf_bench_data.h"
#include "invoices/pdf/pdf_generation.h"
#include "invoices/template_registry.h"

namespace fs = std::filesystem;
using namespace tarvelo;
using support::Decimal;

namespace {

invoices::Invoice make_invoice(const companies::CompanyProfile& company, std::int64_t client,
                               const std::string& layout, int lines) {
  invoices::Invoice invoice = bench::save_pdf_bench_invoice(
      company, client, "REK-240305/" + layout + std::to_string(lines), layout);
  for (int i = 0; i < lines; ++i) {
    bench::add_pdf_bench_line(invoice, "Pozīcija " + std::to_string(i + 1), Decimal::parse("2"),
                              Decimal::parse("10.00"));
  }
  bench::update_pdf_bench_totals(invoice);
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
  const bool only_lines = argc > 2 && std::string(argv[2]) == "lines";
  try {
    bench::prepare_bench_home("invoice-pdf");
    const companies::CompanyProfile company = bench::save_pdf_bench_company();
    const std::int64_t client = bench::save_pdf_bench_client(company, "SIA Pircējs");

    // The layouts take turns, so that a change of the machine's load
    // falls on all of them alike.
    auto layouts = invoices::get_invoice_templates();
    if (only_lines) layouts.clear();
    std::vector<invoices::Invoice> documents;
    for (const auto& layout : layouts) {
      documents.push_back(make_invoice(company, client, layout.id, 5));
      invoices::build_invoice_pdf(documents.back(), "lv");  // warm the thread's fonts
    }
    std::vector<Times> times(layouts.size());
    for (int run = 0; run < runs; ++run) {
      for (std::size_t i = 0; i < layouts.size(); ++i) times[i].measure(documents[i]);
    }
    const double classic = layouts.empty() ? 0 : median(times[0].wall);
    const double classic_cpu = layouts.empty() ? 0 : median(times[0].cpu);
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
    if (!layouts.empty()) {
      std::printf("goal one page classic <= 5 ms: %s\n", classic <= 5 ? "met" : "NOT met");
      std::printf("layouts within 2x classic: %s\n", ok ? "met" : "NOT met");
    }

    invoices::Invoice big = make_invoice(company, client, "classic_latvian", 200);
    invoices::build_invoice_pdf(big, "lv");  // warm the thread's fonts
    Times big_times;
    for (int run = 0; run < (only_lines ? runs : std::max(3, runs / 5)); ++run) {
      big_times.measure(big);
    }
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
