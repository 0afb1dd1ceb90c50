// Resident memory of invoice PDFs made on many request threads: 2,000
// different invoices (numbers, clients, descriptions, line counts, the ten
// layouts, both languages) rendered with build_invoice_pdf by a pool of
// threads that stay alive, as the server's request threads do, so that every
// thread's fonts and kept shapes count. Prints the resident memory after the
// run and at its peak. Goal: under 120 MB after 2,000 invoices.
//
// A plain program: invoice_pdf_memory_bench [threads] [invoices] (16 and
// 2,000 unless given). Exits 1 when a rendering fails.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/transaction.h"
#include "invoice_pdf_bench_data.h"
#include "invoices/pdf/pdf_generation.h"
#include "invoices/template_registry.h"

using namespace tarvelo;
using support::Decimal;

namespace {

// "VmRSS" or "VmHWM" of this process, in MB.
double status_mb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024;
  }
  return 0;
}

// Words that make every document's texts its own.
const char* const kWords[] = {"Projektēšana", "montāža",     "konsultācija", "apkope",  "piegāde",
                              "remonts",      "uzstādīšana", "pārbaude",     "licence", "mācības",
                              "transports",   "materiāli",   "dizains",      "izpēte",  "atbalsts"};

std::vector<invoices::Invoice> make_invoices(int count) {
  const companies::CompanyProfile company = bench::save_pdf_bench_company();
  const auto layouts = invoices::get_invoice_templates();
  db::WriteTransaction tx(db::connection());
  std::vector<std::int64_t> clients;
  for (int c = 0; c < 100; ++c) {
    clients.push_back(bench::save_pdf_bench_client(
        company, "SIA Pircējs " + std::to_string(c) + " " + kWords[c % 15], c));
  }
  std::vector<invoices::Invoice> out;
  for (int i = 0; i < count; ++i) {
    invoices::Invoice invoice = bench::save_pdf_bench_invoice(company, clients[i % clients.size()],
                                                              "REK-240305/" + std::to_string(i + 1),
                                                              layouts[i % layouts.size()].id);
    invoice.notes = "Līgums Nr. " + std::to_string(1000 + i) + ", " + kWords[i % 15];
    invoices::invoice_model().update(invoice, {"notes"});
    for (int l = 0; l < 3 + i % 10; ++l) {
      bench::add_pdf_bench_line(invoice,
                                std::string(kWords[(i + l) % 15]) + " " + kWords[(i * 7 + l) % 15] +
                                    " Nr. " + std::to_string(i * 13 + l),
                                Decimal::from_int(1 + l),
                                Decimal::parse(std::to_string(10 + i % 90) + ".50"));
    }
    bench::update_pdf_bench_totals(invoice);
    out.push_back(invoice);
  }
  tx.commit();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int thread_count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
  const int invoice_count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
  try {
    bench::prepare_bench_home("invoice-pdf-memory");
    std::vector<invoices::Invoice> documents = make_invoices(invoice_count);
    const double before = status_mb("VmRSS");

    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable cv;
    int finished = 0;
    bool measured = false;
    std::vector<std::thread> pool;
    for (int t = 0; t < thread_count; ++t) {
      pool.emplace_back([&] {
        for (int i = next++; i < invoice_count && !failed; i = next++) {
          try {
            invoices::build_invoice_pdf(documents[i], i % 2 ? "en" : "lv");
          } catch (const std::exception& e) {
            std::fprintf(stderr, "invoice_pdf_memory_bench failed: %s\n", e.what());
            failed = true;
          }
        }
        // Stay alive, with this thread's fonts and shapes, until measured.
        std::unique_lock lock(mutex);
        ++finished;
        cv.notify_all();
        cv.wait(lock, [&] { return measured; });
      });
    }
    {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return finished == thread_count; });
      const double after = status_mb("VmRSS");
      const double peak = status_mb("VmHWM");
      std::printf(
          "%d invoices on %d threads: resident %.1f MB after (%.1f MB before rendering, "
          "peak %.1f MB)\n",
          invoice_count, thread_count, after, before, peak);
      std::printf("goal resident < 120 MB after 2,000 invoices: %s\n",
                  after < 120 ? "met" : "NOT met");
      measured = true;
      cv.notify_all();
    }
    for (auto& t : pool) t.join();
    return failed ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "invoice_pdf_memory_bench failed: %s\n", e.what());
    return 1;
  }
}
