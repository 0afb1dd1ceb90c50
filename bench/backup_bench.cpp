// The manual ZIP backup of a data home with 2,000 invoices and 4,000 PDFs
// (a Latvian and an English one each, found by stored reference and by the
// exports scan), and the backup catalogue with 500 archives as the page
// frame reads it on every page.
// Goals: >= 50 MB/s of input (database and documents); the latest backup of
// 500 archives in <= 2 ms.
//
// A plain program: backup_bench [runs]. Prints medians and exits 0 when it
// could measure (the goal lines say whether the goals are met).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/backup/backup_service.h"
#include "core/backup/backup_sources.h"
#include "core/migrations.h"
#include "core/profile_storage.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/migrations.h"
#include "framework/migrations.h"
#include "services/backup/backup_service.h"
#include "support/crypto.h"

namespace fs = std::filesystem;
using namespace tarvelo;

namespace {

constexpr int kInvoices = 2000;
constexpr std::size_t kPdfBytes = 40 * 1024;
constexpr int kArchives = 500;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Roughly what an invoice PDF holds: the plain object structure and text,
// then compressed streams (here random bytes, which deflate cannot shrink).
std::string pdf_content(int n) {
  std::string text = "%PDF-1.5\n";
  for (int object = 1; text.size() < kPdfBytes / 3; ++object)
    text += std::to_string(object) + " 0 obj\n<< /Type /Page /Parent 2 0 R /Contents " +
            std::to_string(n) + " 0 R /Resources << /Font << /F1 4 0 R >> >> >>\nendobj\n";
  return text + support::random_bytes(kPdfBytes - text.size());
}

// User and system time of this process so far.
double cpu_seconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return secs(usage.ru_utime) + secs(usage.ru_stime);
}

// How busy the machine was: other work slows the measured time.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  return line + "\n";
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::uintmax_t input_bytes() {
  std::uintmax_t total = fs::file_size(core::settings().database_path());
  for (const auto& e : fs::recursive_directory_iterator(core::get_profile_exports_dir()))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path home = fs::absolute("build/bench-results/backup-home");
  fs::remove_all(home);
  setenv("TARVELO_DATA_HOME", home.c_str(), 1);
  setenv("TARVELO_DESKTOP_RUNTIME", "1", 1);
  setenv("LOG_LEVEL", "CRITICAL", 1);
  core::Settings loaded = core::load_settings();
  db::set_default_database_path(loaded.database_path());
  core::install_settings(std::move(loaded));
  db::MigrationRegistry registry;
  framework::register_framework_migrations(registry);
  core::register_core_migrations(registry);
  db::MigrationRunner(db::connection(), registry).migrate();

  // 2,000 invoices with their lines in the database, each with two PDFs.
  db::Connection& conn = db::connection();
  conn.execute_script(
      "CREATE TABLE bench_invoice (id INTEGER PRIMARY KEY, number TEXT, issue_date TEXT, "
      "pdf_file TEXT, notes TEXT);"
      "CREATE TABLE bench_line (id INTEGER PRIMARY KEY, invoice_id INTEGER, description TEXT);");
  conn.execute_script("BEGIN");
  std::vector<core::StoredDocumentRecord> records;
  for (int i = 1; i <= kInvoices; ++i) {
    std::string date = "2025-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) +
                       "-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
    std::string number = "REK-" + std::to_string(i);
    std::string reference = "exports/" + date + "/" + number + "_LV.pdf";
    conn.execute("INSERT INTO bench_invoice VALUES (?, ?, ?, ?, ?)", i, number, date, reference,
                 std::string(400, 'n'));
    for (int line = 0; line < 5; ++line)
      conn.execute("INSERT INTO bench_line (invoice_id, description) VALUES (?, ?)", i,
                   "Pakalpojums " + std::to_string(line));
    records.push_back({i, number, reference, date, "invoice"});
    write_file(core::get_current_profile_root() / reference, pdf_content(i));
    write_file(core::get_profile_exports_dir() / date / (number + "_EN.pdf"), pdf_content(i));
  }
  conn.execute_script("COMMIT");
  core::register_backup_documents(core::StoredDocumentKind::InvoicePdf,
                                  [&](db::Connection&) { return records; });
  core::register_backup_count(core::BACKUP_COUNT_INVOICES, [](db::Connection& c) {
    return c.query_one("SELECT count(*) FROM bench_invoice")->get_int(0);
  });

  const double megabytes = static_cast<double>(input_bytes()) / (1024.0 * 1024.0);
  const double cpu_before = cpu_seconds();
  std::vector<double> times;
  core::ManualBackupResult last;
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    last = core::create_manual_backup(home / "bench-out");
    times.push_back(seconds_since(start));
    fs::remove(last.path);
  }
  const double cpu_per_backup = (cpu_seconds() - cpu_before) / runs;
  const double rate = megabytes / median(times);
  std::printf(
      "backup: %.1f MB of input (%d invoices, %d PDFs), %llu files archived, "
      "median %.2f s, %.1f MB/s\n",
      megabytes, kInvoices, 2 * kInvoices,
      static_cast<unsigned long long>(last.manifest["pdf_file_count"].get<long long>()),
      median(times), rate);
  std::printf("  %.2f s of processor time per backup; load average %s", cpu_per_backup,
              load_average().c_str());
  std::printf("goal >= 50 MB/s: %s\n", rate >= 50 ? "met" : "NOT met");

  // 500 archives across two year folders, as the catalogue finds them: copies
  // of a backup without the documents, so they take little room.
  fs::remove_all(core::get_profile_exports_dir());
  core::clear_backup_sources();
  const fs::path sample = core::create_manual_backup(home / "sample").path;
  for (int i = 0; i < kArchives; ++i) {
    fs::path target = core::settings().backups_dir / "default" / (i % 2 ? "2024" : "2025") /
                      ("Tarvelo-default-backup-2025" + std::to_string(100000 + i) + ".zip");
    fs::create_directories(target.parent_path());
    fs::copy_file(sample, target, fs::copy_options::overwrite_existing);
  }
  std::vector<double> latest_ms;
  std::string shown;
  for (int i = 0; i < 200; ++i) {
    auto start = std::chrono::steady_clock::now();
    shown = services::latest_backup_display();
    latest_ms.push_back(seconds_since(start) * 1000);
  }
  std::vector<double> stats_ms;
  std::size_t listed = 0;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    listed = services::backup_stats().count;
    stats_ms.push_back(seconds_since(start) * 1000);
  }
  std::printf(
      "catalogue: %zu archives; latest backup (%s) median %.3f ms; the backups page's "
      "list with types median %.1f ms\n",
      listed, shown.c_str(), median(latest_ms), median(stats_ms));
  std::printf("goal <= 2 ms per page: %s\n", median(latest_ms) <= 2 ? "met" : "NOT met");
  db::close_all_connections();
  fs::remove_all(home);
  return 0;
}
