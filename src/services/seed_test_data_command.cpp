// `tarvelo --manage seed_test_data`.
#include "services/seed_test_data_command.h"

#include <CLI/CLI.hpp>

#include <array>
#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "backups/services.h"
#include "clients/client.h"
#include "companies/bank_account.h"
#include "companies/company_profile.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/error.h"
#include "db/transaction.h"
#include "framework/command_style.h"
#include "framework/commands.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/issued_parties.h"
#include "invoices/migrations/index_migrations.h"
#include "services/demo_data_records.h"
#include "services/seed_random.h"
#include "support/clock.h"

namespace tarvelo::services {
namespace {
using namespace std::chrono;
using support::Decimal;

// Thirty names, which create_clients reuses in a cycle by client index modulo 30.
const std::array<const char*, 30> kClientNames = {
    "SIA Baltic Trade",  "SIA Nord Finance",     "SIA Green Solutions", "SIA Urban Build",
    "SIA Digital Works", "SIA Riga Services",    "SIA Export Line",     "SIA Tech Support",
    "SIA Smart Office",  "SIA Legal House",      "SIA Amber Logistics", "SIA Blue Harbor",
    "SIA Cloud Bureau",  "SIA Delta Consulting", "SIA Eco Market",      "SIA Finance Bridge",
    "SIA Global Desk",   "SIA Horizon Media",    "SIA Idea Factory",    "SIA Juridiskais Atbalsts",
    "SIA Knowledge Hub", "SIA Local Partners",   "SIA Metro Systems",   "SIA Nova Office",
    "SIA Optima Trade",  "SIA Prime Data",       "SIA Quantum Support", "SIA River Accounting",
    "SIA Silver Line",   "SIA Terra Services"};
// Nine service texts, picked for each invoice line by the stored invoice id plus the line's
// position, modulo 9.
const std::array<const char*, 9> kServiceLines = {
    "Dokumentu sagatavošana",           "Konsultācijas",
    "Rēķinu sistēmas apkalpošana",      "Juridiskās adreses pakalpojums",
    "Uzņēmuma reģistrācijas dokumenti", "XML/e-rēķina sagatavošana",
    "Datu ievades pakalpojums",         "Līgumu sagatavošana",
    "Klientu datu sakārtošana"};

std::string padded(std::int64_t value, int width) {
  std::string text = std::to_string(value);
  // Zeros are added on the left up to `width`, and a longer number stays whole. For example,
  // padded(7, 2) gives "07", and padded(100005, 6) gives "100005".
  return std::string(width > static_cast<int>(text.size()) ? width - text.size() : 0, '0') + text;
}

year_month_day plus_days(year_month_day date, int days) {
  // Going through sys_days carries over month and year ends, and a negative count goes back in
  // time.
  return year_month_day{sys_days{date} + std::chrono::days{days}};
}

std::int64_t count_of(const std::string& sql, std::int64_t a, const std::string& b = {},
                      const std::string& c = {}) {
  auto row =
      b.empty() ? db::connection().query_one(sql, a) : db::connection().query_one(sql, a, b, c);
  return row ? row->get_int(0) : 0;
}

companies::CompanyProfile ensure_company() {
  return current_or_demo_company(
      {"SIA Tarvelo Demo", "40209990001", "Brīvības iela 125, Rīga, LV-1012, Latvija",
       "demo@tarvelo-demo.example", "LV66BANK0000000000000", "Demo Bank"});
}

void ensure_bank_accounts(companies::CompanyProfile& company) {
  const std::size_t existing = companies::bank_accounts_of(company.id).size();
  // Two or more accounts are left as they are. With none, a default Swedbank account and a Revolut
  // account are added. With exactly one, only the non-default Revolut account is added.
  if (existing >= 2) return;
  const auto add = [&](const char* label, const char* bank, const char* iban, const char* swift,
                       bool is_default) {
    companies::CompanyBankAccount account;
    account.company_profile = company.id;
    account.label = label;
    account.bank_name = bank;
    account.iban = iban;
    account.swift = swift;
    account.is_default = is_default;
    companies::save_bank_account(account);
  };
  if (existing == 0) add("Swedbank EUR", "Swedbank AS", "LV37HABA0551046700001", "HABALV22", true);
  add("Revolut Business", "Revolut Bank UAB", "LV19REVO0000000000002", "REVOLT21", false);
  // Run after the additions, so the company ends with a single default account whichever branch
  // ran.
  companies::ensure_single_default_bank_account(company);
}

int create_clients(const companies::CompanyProfile& company, int target) {
  const std::int64_t existing =
      count_of("SELECT COUNT(*) FROM clients_client WHERE company_profile_id = ?", company.id);
  int created = 0;
  // Counting starts at the company's existing clients, so a rerun only tops up to `target`. An
  // existing count at or above the target creates nothing.
  for (std::int64_t i = existing; i < target; ++i) {
    clients::Client client;
    client.company_profile = company.id;
    client.client_type = clients::CLIENT_TYPE_LEGAL_PERSON;
    client.name = kClientNames[i % 30];
    // Index i gives "4020" and i + 100000 padded to six digits, so i = 0 gives "4020100000".
    client.registration_number = "4020" + padded(i + 100000, 6);
    if (i % 4 != 0) client.vat_number = "LV" + client.registration_number;
    // Clients whose index is divisible by 4 get no VAT number and "not_required". Of the rest,
    // index 7, 14 and so on get "invalid", while 28 gets "not_required" because it is also
    // divisible by 4.
    client.vat_validation_status =
        client.vat_number.empty() ? "not_required" : (i % 7 != 0 ? "valid" : "invalid");
    client.legal_address =
        "Testa iela " + std::to_string(i + 1) + ", Rīga, LV-10" + padded(i % 90, 2) + ", Latvija";
    client.country_code = "LV";
    client.email = "klients" + std::to_string(i + 1) + "@seed.tarvelo.test";
    client.phone = "+371 2" + padded(i + 1000000, 7);
    client.transaction_vat_type = "domestic";
    client.default_vat_rate = Decimal::from_minor(2100, 2);
    client.default_vat_category = "S";
    // The marker in the notes is what delete_seed_records finds with LIKE when --reset-demo-data
    // is given.
    client.notes = std::string(SEED_MARKER) + ": generated client";
    client.is_active = true;
    clients::save_client(client);
    ++created;
  }
  return created;
}

// The months of the year the invoices go into.
std::vector<unsigned> seed_months(int year, year_month_day today) {
  const int current = static_cast<int>(today.year());
  // A past year yields all twelve months and the current year yields January through today's
  // month. A later year yields January only.
  const unsigned last = year < current ? 12 : year == current ? unsigned(today.month()) : 1;
  std::vector<unsigned> months;
  for (unsigned m = 1; m <= last; ++m) months.push_back(m);
  return months;
}

year_month_day random_issue_date(SeedRandom& random, int year, unsigned month,
                                 year_month_day today) {
  // Candidates are the weekdays of the month. In the current month only days up to today count.
  std::vector<year_month_day> weekdays;
  const year_month_day first{std::chrono::year{year}, std::chrono::month{month}, day{1}};
  const unsigned days =
      unsigned(year_month_day_last{first.year(), month_day_last{first.month()}}.day());
  const bool current_month = first.year() == today.year() && first.month() == today.month();
  for (unsigned d = 1; d <= days; ++d) {
    const year_month_day date{first.year(), first.month(), day{d}};
    // c_encoding gives 0 for Sunday and 6 for Saturday, so weekends are skipped.
    const unsigned wd = weekday{sys_days{date}}.c_encoding();
    if (wd == 0 || wd == 6) continue;
    if (current_month && sys_days{date} > sys_days{today}) continue;
    weekdays.push_back(date);
  }
  // When no day qualifies (for example, today is the 1st and falls on a weekend), the 1st of the
  // month is used without a draw.
  return weekdays.empty() ? first : random.choice(weekdays);
}

struct Plan {
  year_month_day issue;
  std::optional<year_month_day> due;
  std::string status;
};

Plan plan_invoice(SeedRandom& random, int year, unsigned month, int n, int s, int total,
                  year_month_day today) {
  Plan plan;
  plan.issue = random_issue_date(random, year, month, today);
  plan.due = plus_days(plan.issue, static_cast<int>(random.choice(std::vector<int>{7, 14, 30})));
  // The status depends on the invoice's place n in the whole run. With total 150, n 0–97 are paid
  // (98), n 98–127 waiting (30), n 128–142 overdue (15) and n 143–149 drafts (7).
  const double share = static_cast<double>(n) / total;
  if (share < 0.65) {
    plan.status = "paid";
  } else if (share < 0.85) {
    // A due date not yet past stays and makes the invoice "sent". A past one makes it "prepared"
    // and moves the due date 3, 7 or 14 days after today, so the invoice waits rather than being
    // late.
    plan.status = sys_days{*plan.due} >= sys_days{today} ? "sent" : "prepared";
    if (sys_days{*plan.due} < sys_days{today})
      plan.due = plus_days(today, static_cast<int>(random.choice(std::vector<int>{3, 7, 14})));
  } else if (share < 0.95) {
    plan.status = "sent";
    // An overdue invoice gets a due date 2 to 14 days before today if its own was not already
    // past. Its issue date is then moved 7 to 21 days before the due date if needed, so issue
    // always precedes due.
    if (sys_days{*plan.due} >= sys_days{today})
      plan.due = plus_days(today, -static_cast<int>(random.choice(std::vector<int>{2, 5, 9, 14})));
    if (sys_days{plan.issue} >= sys_days{*plan.due})
      plan.issue =
          plus_days(*plan.due, -static_cast<int>(random.choice(std::vector<int>{7, 14, 21})));
  } else {
    plan.status = "draft";
    // Drafts at an even position within their month lose their due date.
    if (s % 2 == 0) plan.due.reset();
  }
  return plan;
}

// One numbered final invoice with its lines and totals, stored as the
// document service stores one, inside the caller's batch transaction.
void create_invoice(SeedRandom& random, const companies::CompanyProfile& company,
                    const clients::Client& client, const companies::CompanyBankAccount* account,
                    const Plan& plan) {
  invoices::Invoice invoice;
  invoice.company_profile = company.id;
  invoice.client = client.id;
  invoice.document_type = std::string(invoices::DOCUMENT_TYPE_INVOICE);
  // The number is generated from the company and the planned issue date.
  invoice.invoice_number = invoices::generate_invoice_number(company, plan.issue);
  invoice.issue_date = plan.issue;
  invoice.due_date = plan.due;
  invoice.currency = "EUR";
  invoice.status = plan.status;
  if (account) invoice.bank_account = account->id;
  // The snapshot is applied even when there is no account, with the null pointer passed on.
  invoice.apply_bank_account_snapshot(account);
  invoice.notes = std::string(SEED_MARKER) + ": generated invoice";

  // One and two lines are each twice as likely as three.
  const int lines = static_cast<int>(random.choice(std::vector<int>{1, 1, 2, 2, 3}));
  std::vector<invoices::InvoiceLine> drawn;
  for (int position = 0; position < lines; ++position) {
    invoices::InvoiceLine line;
    // Quantities run from 1 to 5, with 1 twice as likely, kept with three decimal places.
    line.quantity = Decimal::from_int(random.choice(std::vector<std::int64_t>{1, 1, 2, 3, 4, 5}))
                        .quantize(3, support::Rounding::HalfUp);
    const double price_draw = random.fraction();
    // About 45% of lines cost 75–250, 40% cost 300–1200 and 15% cost 1500–4500 whole euros.
    const std::int64_t price = price_draw < 0.45   ? random.between(75, 250)
                               : price_draw < 0.85 ? random.between(300, 1200)
                                                   : random.between(1500, 4500);
    // The whole euros become cents at scale 2. For example, 250 becomes 25000 minor units, which
    // is 250.00.
    line.unit_price = Decimal::from_minor(price * 100, 2);
    const double vat_draw = random.fraction();
    // About 82% of lines are standard rated at 21%, 10% are exempt with a custom reason and 8% are
    // reverse charge at 0%.
    if (vat_draw < 0.82) {
      line.vat_rate = Decimal::from_minor(2100, 2);
      line.vat_category = std::string(invoices::VAT_CATEGORY_STANDARD);
    } else if (vat_draw < 0.92) {
      // A basis of its own makes the line exempt, as the line form stores
      // it: a zero-rated line (category Z) may carry no reason.
      line.vat_rate = Decimal::from_minor(0, 2);
      line.vat_category = std::string(invoices::VAT_CATEGORY_EXEMPT);
      line.vat_reference = std::string(invoices::VAT_REFERENCE_CUSTOM);
      line.vat_reference_custom = "Eksporta vai atbrīvota darījuma PVN pamatojums";
    } else {
      line.vat_rate = Decimal::from_minor(0, 2);
      line.vat_category = std::string(invoices::VAT_CATEGORY_REVERSE_CHARGE);
      line.vat_reference = std::string(invoices::VAT_REFERENCE_REVERSE_CHARGE);
    }
    // A service sold whole is counted in pieces: "pakalpojums" is no unit
    // the forms offer. The draw keeps its three choices, so a seed text
    // still gives the invoices it gave.
    line.unit = random.choice(std::vector<std::string>{"gab.", "h", "gab."});
    drawn.push_back(priced_line(line));
  }
  // The lines are named after the invoice's id, which the row gets when it
  // is stored.
  insert_seeded_document(invoice, drawn, [](const invoices::Invoice& stored, auto& named) {
    // For example, stored id 40 at position 1 gives 41 % 9 = 5, which is "XML/e-rēķina
    // sagatavošana".
    for (std::size_t position = 0; position < named.size(); ++position)
      named[position].description =
          kServiceLines[(stored.id + static_cast<std::int64_t>(position)) % 9];
  });
}

// Inside a batch's transaction: the triggers that keep the number search
// and the kept figures are dropped, the batch's new invoices counted in at
// once before the commit (invoices::count_in_new_invoices) and the triggers
// created again from their own text. A batch that fails rolls back all of
// it, the triggers included. Only when every one of them is there; else the
// triggers stay and count as usual.
class KeptFiguresInBulk {
 public:
  // Every trigger's text is collected before any is dropped. When one is missing, sql_ is emptied
  // and the method returns, so nothing is dropped and finish does nothing.
  void begin() {
    db::Connection& conn = db::connection();
    sql_.clear();
    for (const std::string& name : invoices::kept_figure_triggers()) {
      auto row =
          conn.query_one("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?", name);
      if (!row || row->is_null(0)) {
        sql_.clear();
        return;
      }
      sql_.emplace_back(name, row->get_text(0));
    }
    // Read before the drops, so count_in_new_invoices later covers exactly the ids inserted while
    // the triggers were gone.
    last_id_ = conn.query_one("SELECT COALESCE(MAX(id), 0) FROM invoices_invoice")->get_int(0);
    for (const auto& [name, sql] : sql_) conn.execute_script("DROP TRIGGER \"" + name + "\";");
  }
  // The new invoices are counted in first and the triggers recreated afterwards. Emptying sql_
  // makes a second call a no-op until the next begin.
  void finish() {
    if (sql_.empty()) return;
    db::Connection& conn = db::connection();
    invoices::count_in_new_invoices(conn, last_id_);
    for (const auto& [name, sql] : sql_) conn.execute_script(sql + ";");
    sql_.clear();
  }

 private:
  // Pairs of trigger name and its stored CREATE TRIGGER text, re-executed by finish.
  std::vector<std::pair<std::string, std::string>> sql_;  // name, CREATE TRIGGER text
  std::int64_t last_id_ = 0;
};

int create_invoices(const companies::CompanyProfile& company, int target, int year,
                    year_month_day today) {
  // Only active clients of the company, in id order, so the same database state gives the same
  // client order for the rotation below.
  std::vector<clients::Client> active;
  for (const db::Row& row :
       db::connection().query("SELECT id FROM clients_client WHERE company_profile_id = ? AND "
                              "is_active = 1 ORDER BY id",
                              company.id))
    active.push_back(*clients::client_model().get(row.get_int(0)));
  // The default account comes first, and ties go by id.
  std::vector<companies::CompanyBankAccount> accounts;
  for (const db::Row& row : db::connection().query(
           "SELECT id FROM companies_companybankaccount WHERE company_profile_id = ? AND "
           "is_active = 1 ORDER BY is_default DESC, id",
           company.id))
    accounts.push_back(*companies::bank_account_model().get(row.get_int(0)));
  const std::string from = std::to_string(year) + "-01-01", to = std::to_string(year) + "-12-31";
  // Every document of the company issued in the year counts toward the target, whatever its type
  // or status.
  const std::int64_t existing = count_of(
      "SELECT COUNT(*) FROM invoices_invoice WHERE company_profile_id = ? AND issue_date BETWEEN ? "
      "AND ?",
      company.id, from, to);
  const int missing = target - static_cast<int>(existing);
  // A target already reached, or a company without active clients, creates nothing.
  if (missing <= 0 || active.empty()) return 0;

  const std::vector<unsigned> months = seed_months(year, today);
  const std::vector<int> counts = monthly_invoice_counts(missing, static_cast<int>(months.size()));
  // The seed text includes the year, the target and the existing count, so the same starting state
  // draws the same invoices, and a top-up run draws a different stream.
  SeedRandom random("tarvelo-seed-" + std::to_string(year) + "-" + std::to_string(target) + "-" +
                    std::to_string(existing));
  // Invoices are written in batches: one commit per invoice would make the
  // journal, not the invoices, the cost of a large seed. A failure rolls back
  // the open batch (no invoice is left half-written) and keeps the batches
  // already committed. The search index and the kept figures are counted
  // per batch, not per write (KeptFiguresInBulk). The pages of a ten-year
  // database (about 150 MiB at 100,000 invoices) stay in the page cache
  // instead of being read and spilled again batch after batch; it grows only
  // as far as they need.
  constexpr int kBatch = 1000;
  // A negative cache_size is a size in KiB, so the page cache may grow to 512 MiB.
  db::connection().execute_script("PRAGMA cache_size = -524288;");
  std::optional<db::WriteTransaction> batch;
  KeptFiguresInBulk figures;
  // The sent and paid invoices keep their seller and buyer as the forms'
  // would; copied per batch, in the batch's transaction.
  std::int64_t batch_after_id = 0;
  // Runs inside the open transaction: the figures are counted and the triggers restored, then the
  // parties of invoices above batch_after_id are kept, and only then is the batch committed.
  const auto finish_batch = [&] {
    figures.finish();
    invoices::keep_issued_parties_after(db::connection(), batch_after_id);
    batch->commit();
    batch.reset();
  };
  int n = 0;
  for (std::size_t m = 0; m < months.size(); ++m) {
    for (int s = 0; s < counts[m]; ++s, ++n) {
      // A new batch records the highest invoice id before its first insert, then begins the bulk
      // figures, which drop the triggers within this transaction.
      if (!batch) {
        batch.emplace(db::connection());
        batch_after_id = db::connection()
                             .query_one("SELECT COALESCE(MAX(id), 0) FROM invoices_invoice")
                             ->get_int(0);
        figures.begin();
      }
      // n is the position in the whole run and `missing` the run's size, so the status shares
      // apply across all months together.
      const Plan plan = plan_invoice(random, year, months[m], n, s, missing, today);
      // Clients rotate by position, within-month index and month. For example, n 5, s 2 and month
      // 3 give index 10 of a 30-client list.
      const clients::Client& client = active[(n + s + months[m]) % active.size()];
      const companies::CompanyBankAccount* account =
          accounts.empty() ? nullptr : &accounts[(n + s) % accounts.size()];
      create_invoice(random, company, client, account, plan);
      // A batch closes every 1000 invoices counted over the whole run, so one batch can span
      // months.
      if ((n + 1) % kBatch == 0) finish_batch();
    }
  }
  // Commits the last, partly filled batch.
  if (batch) finish_batch();
  // n has then reached the sum of the monthly counts, which equals `missing`.
  return n;
}

void print_summary(int created_clients, int created_invoices, int year) {
  const std::string from = std::to_string(year) + "-01-01", to = std::to_string(year) + "-12-31";
  std::int64_t paid = 0, waiting = 0, overdue = 0, drafts = 0;
  Decimal issued = Decimal::from_minor(0, 2), paid_sum = Decimal::from_minor(0, 2);
  std::map<unsigned, int> by_month;
  std::set<std::string> numbers;
  std::int64_t documents = 0;
  // The fields the summary reads, in one pass (not a record load per document).
  for (const db::Row& row : db::connection().query(
           "SELECT invoice_number, issue_date, due_date, status, document_type, total "
           "FROM invoices_invoice WHERE issue_date BETWEEN ? AND ? ORDER BY id",
           from, to)) {
    invoices::Invoice invoice;
    invoice.invoice_number = row.get_text(0);
    invoice.issue_date = support::parse_iso_date(row.get_text(1)).value_or(year_month_day{});
    if (!row.is_null(2)) invoice.due_date = support::parse_iso_date(row.get_text(2));
    invoice.status = row.get_text(3);
    invoice.document_type = row.get_text(4);
    // The total column holds minor units and is read back at scale 2.
    invoice.total = Decimal::from_minor(row.get_int(5), 2);
    ++documents;
    numbers.insert(invoice.invoice_number);
    ++by_month[unsigned(invoice.issue_date.month())];
    const bool late = invoice.is_overdue();
    if (invoice.status == "paid") ++paid;
    // Only sent or prepared invoices that are not late count as waiting, while any late invoice
    // counts as overdue whatever its status.
    if ((invoice.status == "sent" || invoice.status == "prepared") && !late) ++waiting;
    if (late) ++overdue;
    // Drafts are left out of the issued sum, while paid ones also add to paid_sum.
    if (invoice.status == "draft")
      ++drafts;
    else
      issued += invoice.total;
    if (invoice.status == "paid") paid_sum += invoice.total;
  }
  std::string months;
  for (const auto& [month, count] : by_month)
    months += (months.empty() ? "" : ", ") + std::to_string(month) + ": " + std::to_string(count);
  const std::int64_t all_clients =
      db::connection().query_one("SELECT COUNT(*) FROM clients_client")->get_int(0);
  std::cout << "\n"
            << "Izveidoti klienti: " << created_clients << "\n"
            << "Kopā klienti sistēmā: " << all_clients << "\n"
            << "Izveidoti rēķini: " << created_invoices << "\n"
            << "Kopā " << year << ". gada rēķini: " << documents << "\n"
            << "Apmaksāti: " << paid << "\n"
            << "Gaida: " << waiting << "\n"
            << "Kavēti: " << overdue << "\n"
            << "Melnraksti: " << drafts << "\n"
            << "Rēķini pa mēnešiem: " << months << "\n"
            << "Invoice numbers unikāli: "
            << (static_cast<std::int64_t>(numbers.size()) == documents ? "jā" : "nē") << "\n"
            << "Kopējā izrakstītā summa: " << euro(issued) << "\n"
            << "Kopējā apmaksātā summa: " << euro(paid_sum) << std::endl;
}

// Deletes the seed documents, then the seed clients, all or nothing: a
// reference that still protects one of them (a user's credit invoice or
// delivery note) rolls the whole deletion back and ends the command with the
// refusal. Answers the numbers of documents and clients deleted.
std::pair<std::int64_t, std::int64_t> delete_seed_records() {
  // The LIKE pattern matches the marker anywhere in the notes.
  const std::string marker = std::string("%") + SEED_MARKER + "%";
  db::WriteTransaction transaction(db::connection());
  std::pair<std::int64_t, std::int64_t> deleted;
  try {
    // Documents are deleted before clients, so seed documents no longer hold the seed clients they
    // reference.
    deleted.first =
        delete_documents(ids_of("SELECT id FROM invoices_invoice WHERE notes LIKE ?", marker));
    deleted.second =
        delete_clients(ids_of("SELECT id FROM clients_client WHERE notes LIKE ?", marker));
  } catch (const framework::CommandError& e) {
    // Adds "Nekas netika dzēsts." to the refusal, since leaving before commit keeps none of the
    // deletions.
    throw framework::CommandError(std::string(e.what()) + " Nekas netika dzēsts.");
  } catch (const db::IntegrityError&) {
    // A reference the deletion plan does not know of; the database refused it.
    throw framework::CommandError(
        "Dzēšana atteikta: ierakstiem vēl ir atsauces. Nekas netika dzēsts.");
  }
  // Reached only when both deletions succeeded, so documents and clients are removed together or
  // not at all.
  transaction.commit();
  return deleted;
}

int run(int clients_target, int invoices_target, int year, bool reset) {
  framework::use_utf8_output();
  std::cout << "Tiek ģenerēti testa dati. Esošie dati netiks dzēsti bez --reset-demo-data."
            << std::endl;
  // A failed backup prints a warning and the seeding still goes on.
  try {
    const backups::BackupMetadata copy = backups::create_backup("before_seed_test_data");
    std::cout << framework::style_success("Backup izveidots: " + copy.filename) << std::endl;
  } catch (const std::exception& e) {
    std::cout << framework::style_warning(std::string("Backup netika izveidots: ") + e.what())
              << std::endl;
  }
  // The reset runs before creation, so the targets are then counted against what remains.
  if (reset) {
    const auto [documents, deleted_clients] = delete_seed_records();
    std::cout << "Dzēsti seed rēķini: " << documents << std::endl;
    std::cout << "Dzēsti seed klienti: " << deleted_clients << std::endl;
  }
  companies::CompanyProfile company = ensure_company();
  ensure_bank_accounts(company);
  // Negative targets are treated as 0.
  const int created_clients = create_clients(company, std::max(0, clients_target));
  const int created_invoices =
      create_invoices(company, std::max(0, invoices_target), year, support::utc_today());
  print_summary(created_clients, created_invoices, year);
  return 0;
}

}  // namespace

std::vector<int> monthly_invoice_counts(int count, int months) {
  // A month count of zero or less gives an empty vector, and a count of zero or less gives all
  // zeros.
  std::vector<int> counts(static_cast<std::size_t>(std::max(0, months)), 0);
  if (months <= 0 || count <= 0) return counts;
  std::int64_t weights = 0;
  // Month m weighs m + 2, so later months get more invoices.
  for (int m = 0; m < months; ++m) weights += m + 2;
  int given = 0;
  for (int m = 0; m < months; ++m) {
    // Floor shares of the total. For example, count 10 over 3 months gives weights 9 and shares 2,
    // 3 and 4, which sum to 9.
    counts[m] = static_cast<int>(static_cast<std::int64_t>(count) * (m + 2) / weights);
    given += counts[m];
  }
  // The remainder goes one by one from the last month backwards, wrapping to the end. In the
  // example the missing 1 goes to month 3, giving 2, 3 and 5.
  for (int m = months - 1; given < count; m = m == 0 ? months - 1 : m - 1) {
    ++counts[m];
    ++given;
  }
  return counts;
}

framework::Command seed_test_data_command() {
  return {"seed_test_data",
          "Generate realistic local test clients and invoices for dashboard/report QA.",
          [](CLI::App& app) {
            // The option values live in shared pointers, so the action captured by value reads
            // what CLI11 parsed after this builder returned. The defaults are 30 clients, 150
            // invoices and the current UTC year.
            auto clients_target = std::make_shared<int>(30);
            auto invoices_target = std::make_shared<int>(150);
            auto year = std::make_shared<int>(static_cast<int>(support::utc_today().year()));
            auto reset = std::make_shared<bool>(false);
            app.add_option("--clients", *clients_target,
                           "Target number of clients of the company.");
            app.add_option("--invoices", *invoices_target,
                           "Target number of documents of the company issued in the year.");
            app.add_option("--year", *year, "The year of the generated invoices.");
            app.add_flag("--reset-demo-data", *reset,
                         "Delete only previously generated seed clients/invoices before creating "
                         "new data.");
            return [=] { return run(*clients_target, *invoices_target, *year, *reset); };
          }};
}

}  // namespace tarvelo::services
