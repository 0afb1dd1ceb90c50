// The e-invoice export as the application runs it: the real executable, which
// installs the invoice rules at start-up, with the rule files named in its
// environment, exporting a complete stored invoice through every level.
#include <gtest/gtest.h>

#include "db/database.h"
#include "documents/einvoice_db.h"
#include "invoices/models.h"
#include "run_process.h"
#include "shared_data.h"
#include "validation/xsd_validator.h"

namespace tarvelo::invoice_system {
namespace {
namespace fs = std::filesystem;

// Path of the built executable, which the test runs as a child process.
const std::string kTarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";
// Root of the rule files: the directory macro and "/validation" are joined as adjacent string
// literals.
const fs::path kRules = TARVELO_SHARED_DIR "/validation";

// The base EinvoiceDb supplies final_invoice. This fixture points it at a home that the executable
// migrated, so invoices created in the test are the ones the command exports.
class EinvoiceExportCommand : public testing::EinvoiceDb {
 protected:
  // Order matters: skip without the rule files, let the base set up, migrate the new home, then
  // close connections and redirect the default database path to it.
  void SetUp() override {
    TARVELO_SKIP_WITHOUT_RULE_FILES();
    EinvoiceDb::SetUp();
    home_ = tarvelo::testing::fresh_test_dir("home");
    ASSERT_EQ(manage({"migrate", "--noinput"}).status, 0);
    // Closing every open connection first means later model calls open the migrated home's
    // database rather than a connection left from the base SetUp.
    db::close_all_connections();
    db::set_default_database_path(home_ / "data/db.sqlite3");
  }
  // Each run prepends the executable and --manage and names each schema and rule file through the
  // environment.
  tarvelo::testing::ProcessResult manage(std::vector<std::string> args) {
    args.insert(args.begin(), {kTarvelo, "--manage"});
    // EN16931 is given as a compiled XSLT, while Peppol is given as a .sch ruleset.
    const fs::path en16931 = kRules / "schematron/en16931/xslt/EN16931-UBL-validation.xslt";
    return tarvelo::testing::run_process(
        args,
        {{"TARVELO_DATA_HOME", home_.string()},
         {"TARVELO_DESKTOP_RUNTIME", "1"},
         {"LOG_LEVEL", "CRITICAL"},
         {"UBL_INVOICE_XSD_PATH", (kRules / "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd").string()},
         {"UBL_CREDIT_NOTE_XSD_PATH",
          (kRules / "xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd").string()},
         {"EN16931_SCHEMATRON_XSLT_PATH", en16931.string()},
         {"PEPPOL_BIS_RULESET_PATH",
          (kRules / "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch").string()}});
  }
  fs::path home_;
};

TEST_F(EinvoiceExportCommand, CompleteInvoicePassesTheInstalledRulesAndEveryLevel) {
  // A default line plus a named line with a fractional quantity of 2.500.
  invoices::Invoice invoice =
      final_invoice({testing::LineSpec(), testing::LineSpec().named("Pārvadājums").qty("2.500")});
  const tarvelo::testing::ProcessResult run =
      manage({"validate_invoice_xml", "--invoice-id", std::to_string(invoice.id)});
  ASSERT_EQ(run.status, 0) << run.output;
  // The installed invoice rules list their checks; hand-made settings have none.
  EXPECT_NE(run.output.find("Derīgs XML ģenerēšanai: Jā\n\nValidācijas punkti:\n- [OK] "),
            std::string::npos)
      << run.output;
  // The levels appear in this order. Peppol ends as a warning while the command still exits with
  // 0, and the text after it is not pinned.
  EXPECT_NE(run.output.find("\nXML validācijas līmeņi:\n"
                            "- [OK] Pamata validācija: OK\n"
                            "- [OK] XML syntax: OK\n"
                            "- [OK] UBL 2.1 XSD: OK\n"
                            "- [OK] EN16931: OK\n"
                            "- [BRĪDINĀJUMS] Peppol BIS Billing 3.0 pre-check: "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Fails ir lejupielādējams: Jā\n"), std::string::npos) << run.output;

  // The command writes its result back, so the stored invoice reads as valid afterwards.
  const invoices::Invoice stored = invoices::invoice_model().get(invoice.id).value();
  EXPECT_EQ(stored.xml_validation_status, "valid");
  const std::string shown = "Ģenerētā XML faila ceļš: ";
  // The generated file's path is read from the labelled line of the output.
  const std::size_t at = run.output.find(shown);
  ASSERT_NE(at, std::string::npos);
  const std::size_t from = at + shown.size();
  // If no newline followed, find would return npos, and substr would clamp the length and take the
  // rest of the output.
  const fs::path file = run.output.substr(from, run.output.find('\n', from) - from);
  // Only file names are compared, because the path shown and the stored xml_file need not be
  // written the same way.
  EXPECT_EQ(file.filename(), fs::path(stored.xml_file).filename());
  // The saved file is checked again in this process against the same two XSD schemas. The two
  // empty entries leave the remaining settings unset.
  const validation::LevelAnswer xsd = validation::validate_ubl_xsd(
      tarvelo::testing::read_file(file), {kRules / "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd",
                                          kRules / "xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd",
                                          {},
                                          {}});
  EXPECT_EQ(xsd.is_valid, true) << file;
}

// The lines the invoice form now gives a reverse-charge client, an export
// client and exempt supplies with one shared reason are e-invoices every
// level accepts.
TEST_F(EinvoiceExportCommand, TheVatTreatmentsTheFormsIssuePassEveryLevel) {
  using testing::LineSpec;
  // Each document gets its own number so that all three can be finalised in one database.
  const std::vector<std::pair<const char*, std::vector<LineSpec>>> documents = {
      {"INV-250301/2", {LineSpec().vat("0.00", "reverse_charge", "reverse_charge")}},
      {"INV-250301/3",
       {LineSpec().vat("0.00", "non_taxable", "custom", "Outside scope / export outside EU")}},
      {"INV-250301/4",
       {LineSpec().vat("0.00", "exempt", "education"),
        LineSpec().named("Kursi").vat("0.00", "exempt", "education")}},
  };
  // SCOPED_TRACE adds the document number to any failure inside this iteration.
  for (const auto& [number, lines] : documents) {
    SCOPED_TRACE(number);
    invoices::Invoice invoice = final_invoice(lines, number);
    const tarvelo::testing::ProcessResult run =
        manage({"validate_invoice_xml", "--invoice-id", std::to_string(invoice.id)});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("- [OK] UBL 2.1 XSD: OK\n- [OK] EN16931: OK\n"), std::string::npos)
        << run.output;
    // Each document's stored status must read valid after its run.
    EXPECT_EQ(invoices::invoice_model().get(invoice.id)->xml_validation_status, "valid");
  }
}

}  // namespace
}  // namespace tarvelo::invoice_system
