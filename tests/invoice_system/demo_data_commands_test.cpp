// The demo and test data commands through the real executable: the generated
// year with its month spread, a second run that only tops up, the reset of
// exactly the seeded records, the advance-invoice dataset per layout with its
// PDFs, the font test PDF, and the refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "manage_home.h"

namespace tarvelo::invoice_system {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Fixture over ManageHome with two read helpers: text returns the first column of the first row a
// query yields, and tool returns only the output of an external program.
class DemoDataCommands : public testing::ManageHome {
 protected:
  std::string text(const std::string& query) {
    auto conn = db::Connection::open(home_ / "data/db.sqlite3");
    auto row = conn.query_one(query);
    return row ? row->get_text(0) : "<none>";
  }
  // The exit status is dropped, so a check on a tool's output is the only thing that can fail
  // here.
  std::string tool(const std::vector<std::string>& args) {
    return testing::run_process(args).output;
  }
};

// The zero-count run only sets up the company and its bank accounts, the default 2025 run creates
// the year, a repeat run adds nothing, a future year piles into January, and the reset removes
// only seed records.
TEST_F(DemoDataCommands, SeedTestDataFillsAYearAndTopsUpAndResets) {
  // With zero clients and invoices the command still writes a backup and creates the company
  // profile and its bank accounts.
  testing::ProcessResult empty = manage({"seed_test_data", "--clients", "0", "--invoices", "0"});
  ASSERT_EQ(empty.status, 0) << empty.output;
  EXPECT_THAT(empty.output, HasSubstr("Backup izveidots: "));
  EXPECT_THAT(empty.output, HasSubstr("Izveidoti klienti: 0\n"));
  EXPECT_EQ(text("SELECT name FROM companies_companyprofile"), "SIA Tarvelo Demo");
  // Bank accounts are listed in id order with their default flag: the first is the default and the
  // second is not.
  EXPECT_EQ(text("SELECT group_concat(label || ':' || is_default, ',') FROM "
                 "(SELECT * FROM companies_companybankaccount ORDER BY id)"),
            "Swedbank EUR:1,Revolut Business:0");

  // Without --clients and --invoices the run creates 30 clients and 150 invoices, as the next
  // assertion pins.
  testing::ProcessResult year = manage({"seed_test_data", "--year", "2025"});
  ASSERT_EQ(year.status, 0) << year.output;
  EXPECT_THAT(year.output, HasSubstr("Izveidoti klienti: 30\nKopā klienti sistēmā: 30\n"
                                     "Izveidoti rēķini: 150\nKopā 2025. gada rēķini: 150\n"));
  // The monthly counts rise through the year and add up to the total:
  // 3+5+6+8+10+11+13+15+17+19+21+22 = 150.
  EXPECT_THAT(year.output, HasSubstr("Rēķini pa mēnešiem: 1: 3, 2: 5, 3: 6, 4: 8, 5: 10, 6: 11, "
                                     "7: 13, 8: 15, 9: 17, 10: 19, 11: 21, 12: 22\n"
                                     "Invoice numbers unikāli: jā\n"));
  // The first client has an empty VAT number, which is why two spaces separate the registration
  // number from the phone.
  EXPECT_EQ(text("SELECT registration_number || ' ' || vat_number || ' ' || phone FROM "
                 "clients_client ORDER BY id LIMIT 1"),
            "4020100000  +371 21000000");
  // 143 of the 150 carry the seed note, a positive total and a non-draft status, so the other 7
  // fail at least one of these conditions.
  EXPECT_EQ(text("SELECT COUNT(*) FROM invoices_invoice WHERE notes = 'TEST_DATA_SEED: generated "
                 "invoice' AND total > 0 AND status <> 'draft'"),
            "143");
  // Overdue ones are sent, past due and issued before their due date.
  EXPECT_EQ(text("SELECT COUNT(*) FROM invoices_invoice WHERE status = 'sent' AND "
                 "due_date < date('now') AND issue_date < due_date"),
            "15");

  // A second run for the same year only tops up. Both targets are already met, so nothing is
  // created and the totals stay at 30 and 150.
  testing::ProcessResult again = manage({"seed_test_data", "--year", "2025"});
  EXPECT_THAT(again.output, HasSubstr("Izveidoti klienti: 0\nKopā klienti sistēmā: 30\n"
                                      "Izveidoti rēķini: 0\n"));
  EXPECT_EQ(count("invoices_invoice"), 150);

  // A future year puts everything into January; 20 invoices split 13/4/2/1.
  testing::ProcessResult future = manage({"seed_test_data", "--year", "2031", "--invoices", "20"});
  // The explicit --invoices 20 is honoured in a year that has not started yet.
  EXPECT_THAT(future.output, HasSubstr("Izveidoti rēķini: 20\n"));
  EXPECT_THAT(future.output, HasSubstr("Apmaksāti: 13\nGaida: 4\n"));
  // The month line reports 18 for January although 20 were created, and the assertion pins that
  // figure.
  EXPECT_THAT(future.output, HasSubstr("Melnraksti: 1\nRēķini pa mēnešiem: 1: 18\n"));

  // A client written directly, without the seed note, stands for the user's own record that the
  // reset must leave alone.
  sql("INSERT INTO clients_client (company_profile_id, name, registration_number, created_at, "
      "updated_at) VALUES (1, 'Lietotāja klients', '1', '2025-01-01', '2025-01-01')");
  // With zero counts the reset run only deletes and creates nothing new.
  testing::ProcessResult reset = manage({"seed_test_data", "--reset-demo-data", "--clients", "0",
                                         "--invoices", "0", "--year", "2025"});
  EXPECT_EQ(reset.status, 0) << reset.output;
  // 170 seed invoices are removed: 150 from the 2025 runs plus 20 from the 2031 run.
  EXPECT_THAT(reset.output, HasSubstr("Dzēsti seed rēķini: 170\nDzēsti seed klienti: 30\n"));
  EXPECT_EQ(count("invoices_invoice"), 0);
  // Only the hand-inserted client remains.
  EXPECT_EQ(text("SELECT group_concat(name) FROM clients_client"), "Lietotāja klients");
}

// One seed invoice that a user's credit invoice corrects, the last to be
// deleted: the reset refuses, says why, and every seed record stays - also
// when it is tried again.
TEST_F(DemoDataCommands, AResetWithABlockingReferenceDeletesNothing) {
  // Seeds 2 clients and 6 invoices, the counts checked after each refused reset.
  ASSERT_EQ(
      manage({"seed_test_data", "--clients", "2", "--invoices", "6", "--year", "2025"}).status, 0);
  // Copies the newest seed invoice into a credit document that points back at it through
  // original_invoice_id. The copy has no seed note, so the reset treats it as a user record and
  // cannot delete it.
  sql("INSERT INTO invoices_invoice (company_profile_id, client_id, invoice_number, "
      "document_type, issue_date, original_invoice_id, created_at, updated_at) SELECT "
      "company_profile_id, client_id, 'KRE-1', 'credit', issue_date, id, created_at, "
      "updated_at FROM invoices_invoice ORDER BY id DESC LIMIT 1");
  // The refused reset runs twice to show that the refusal leaves the data able to refuse again in
  // the same way.
  for (int run = 0; run < 2; ++run) {
    testing::ProcessResult reset = manage({"seed_test_data", "--reset-demo-data", "--clients", "0",
                                           "--invoices", "0", "--year", "2025"});
    // Status 1 marks the refusal. The message names the blocking document number.
    EXPECT_EQ(reset.status, 1) << reset.output;
    EXPECT_THAT(reset.output,
                HasSubstr("Dzēšana atteikta: ierakstiem vēl ir atsauces (KRE-1). Nekas netika "
                          "dzēsts."));
    // The refusal comes as the command's own message, not as a raw database integrity error.
    EXPECT_THAT(reset.output, Not(HasSubstr("IntegrityError")));
    // All 6 seed invoices and both seed clients survive, so the deletion is all or nothing.
    EXPECT_EQ(text("SELECT COUNT(*) FROM invoices_invoice WHERE notes LIKE '%TEST_DATA_SEED%'"),
              "6");
    EXPECT_EQ(text("SELECT COUNT(*) FROM clients_client WHERE notes LIKE '%TEST_DATA_SEED%'"), "2");
  }
}

// create_test_proformas builds one proforma per template with its PDF. A later run first deletes
// the previous TEST-CLEANUP records and then builds the same set again.
TEST_F(DemoDataCommands, TestProformasOncePerLayoutAndReplacedOnTheNextRun) {
  testing::ProcessResult first = manage({"create_test_proformas"});
  ASSERT_EQ(first.status, 0) << first.output;
  // On the first run there is nothing earlier to delete.
  EXPECT_THAT(first.output, HasSubstr("TEST-CLEANUP proforma datu kopa izveidota.\n"
                                      "Dzēsti iepriekšējie TEST-CLEANUP rēķini: 0\n"));
  EXPECT_THAT(first.output, HasSubstr("Katram dokumentam unikāls template: jā\n"));
  // Only the start of the listing line is pinned; the part after the arrow is left open.
  EXPECT_THAT(first.output, HasSubstr("  - PRO-CLEANUP-01: TEST-CLEANUP SIA Alfa Trade -> "));
  EXPECT_THAT(first.output, HasSubstr("active_proformas_total=10"));
  // Ten distinct templates among proformas with a stored PDF path, so each layout was rendered
  // once.
  EXPECT_EQ(text("SELECT COUNT(DISTINCT selected_template) FROM invoices_invoice WHERE "
                 "document_type = 'proforma' AND pdf_file <> ''"),
            "10");
  // Every line in a unit the forms offer, with its e-invoice code.
  EXPECT_EQ(text("SELECT group_concat(DISTINCT unit || ' ' || unit_code) FROM "
                 "invoices_invoiceline"),
            "gab. H87");
  // The even documents carry the extra line: 240.00 + 55.00 + 21 % VAT.
  EXPECT_EQ(text("SELECT total FROM invoices_invoice WHERE invoice_number = 'PRO-CLEANUP-02'"),
            "35695");
  // The stored pdf_file is relative to the default profile folder inside the data home.
  const std::string pdf = home_.string() + "/profiles/default/" +
                          text(
                              "SELECT pdf_file FROM invoices_invoice WHERE invoice_number = "
                              "'PRO-CLEANUP-03'");
  // With "-" as its output, pdftotext writes the extracted text to stdout, which must contain the
  // document's own number.
  EXPECT_THAT(tool({"/usr/bin/pdftotext", pdf, "-"}), HasSubstr("PRO-CLEANUP-03"));

  // --skip-pdf rebuilds the records without rendering, so no PDF generation line appears.
  testing::ProcessResult second = manage({"create_test_proformas", "--skip-pdf"});
  ASSERT_EQ(second.status, 0) << second.output;
  // The 10 invoices and 10 clients of the first run are deleted before new ones are made, which
  // keeps both tables at 10.
  EXPECT_THAT(second.output, HasSubstr("Dzēsti iepriekšējie TEST-CLEANUP rēķini: 10\n"
                                       "Dzēsti iepriekšējie TEST-CLEANUP klienti: 10\n"));
  EXPECT_THAT(second.output, ::testing::Not(HasSubstr("PDF ģenerācija:")));
  EXPECT_EQ(count("invoices_invoice"), 10);
  EXPECT_EQ(count("clients_client"), 10);
}

TEST_F(DemoDataCommands, DemoClientsAndTheFontTestPdf) {
  // The zero-count seed only provides the company profile that seed_demo_clients needs (see the
  // first refusal case).
  ASSERT_EQ(manage({"seed_test_data", "--clients", "0", "--invoices", "0"}).status, 0);
  // Demo clients are only created into an empty client table, which holds here because the seed
  // created no clients.
  testing::ProcessResult demo = manage({"seed_demo_clients"});
  EXPECT_EQ(demo.status, 0);
  EXPECT_THAT(demo.output, HasSubstr("Izveidoti 5 demo klienti."));
  EXPECT_EQ(text("SELECT vat_number FROM clients_client WHERE name = 'SIA Future Systems'"),
            "LV40103855555");

  // Two runs write the same file name, so the second replaces the first, as the single-file check
  // at the end shows.
  for (int run = 0; run < 2; ++run) {
    testing::ProcessResult made = manage({"generate_test_invoice_pdf"});
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_THAT(made.output, HasSubstr("Testa PDF izveidots: "));
  }
  const fs::path pdf = home_ / "exports/pdf/unicode-font-test.pdf";
  // pdfinfo prints the document metadata, where the title must appear.
  EXPECT_THAT(tool({"/usr/bin/pdfinfo", pdf.string()}), HasSubstr("Unicode font test"));
  EXPECT_THAT(tool({"/usr/bin/pdftotext", pdf.string(), "-"}),
              HasSubstr("Latviešu simbolu tests\n"));
  // The upper and lower case Latvian letters must come back out of the PDF as text, so the fonts
  // in use must map them.
  EXPECT_THAT(tool({"/usr/bin/pdftotext", pdf.string(), "-"}),
              HasSubstr("ĀČĒĢĪĶĻŅŠŪŽ āčēģīķļņšūž"));
  // After two runs exports/pdf holds exactly one file.
  EXPECT_EQ(std::distance(fs::directory_iterator(pdf.parent_path()), fs::directory_iterator()), 1);
}

// Each case runs on its own newly set up home, so one case's data cannot decide another.
TEST_F(DemoDataCommands, Refusals) {
  // prepare runs before the command, and its own results are not checked. status and message are
  // what the command must return.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // The two demo-client refusals exit with 0 and only print a message; the reset and font refusals
  // exit with 1.
  const std::vector<Case> cases = {
      {"demo clients without a company",
       [] {},
       {"seed_demo_clients"},
       0,
       "Vispirms aizpildi uzņēmuma profilu."},
      {"demo clients beside a client",
       [&] {
         // One seeded client makes the client table non-empty, and the same run also creates the
         // company profile.
         manage({"seed_test_data", "--clients", "1", "--invoices", "0"});
       },
       {"seed_demo_clients"},
       0,
       "Klientu tabula nav tukša. Demo klienti netika izveidoti."},
      {"reset of a seed invoice a user's credit invoice corrects",
       [&] {
         // One seed client and one seed invoice, which the credit document below then references.
         manage({"seed_test_data", "--clients", "1", "--invoices", "1", "--year", "2025"});
         // With a single seed invoice, the select copies exactly that row into KRE-1.
         sql("INSERT INTO invoices_invoice (company_profile_id, client_id, invoice_number, "
             "document_type, issue_date, original_invoice_id, created_at, updated_at) SELECT "
             "company_profile_id, client_id, 'KRE-1', 'credit', issue_date, id, created_at, "
             "updated_at FROM invoices_invoice");
       },
       {"seed_test_data", "--reset-demo-data"},
       1,
       "CommandError: Dzēšana atteikta: "},
      {"font test without the fonts",
       [&] {
         // An empty application folder, named through TARVELO_APP_DIR, so the command finds no PDF
         // fonts.
         fs::create_directories(root_ / "app-without-fonts");
         // ManageHome::manage lays extra_env_ over its base environment on every call.
         extra_env_["TARVELO_APP_DIR"] = (root_ / "app-without-fonts").string();
       },
       {"generate_test_invoice_pdf"},
       1,
       "PDF fonti nav atrasti."},
  };
  // Every case is checked even after an earlier one fails, because these are EXPECT and not
  // ASSERT.
  for (const Case& c : cases) {
    // Running SetUp again gives each case a new test directory and migrates it before prepare.
    SetUp();
    // Clears variables set by the previous case, so an application folder set for one case does
    // not reach the next.
    extra_env_.clear();
    c.prepare();
    testing::ProcessResult r = manage(c.args);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
    EXPECT_THAT(r.output, HasSubstr(c.message)) << c.name;
  }
}

}  // namespace
}  // namespace tarvelo::invoice_system
