/*
 * Exercises the command that checks one stored invoice's XML and prints a report. An unknown id
 * raises a command error. Failed pre-generation checks and a cancelled invoice each print their
 * reason and leave no profile folder and no stored run; a draft invoice prints the refusal of the
 * export. A full export prints each validation level and the path of the written file. Each test
 * builds its invoice on the ExportDb fixture, and the run helper requires a zero status even when
 * the report says the XML cannot be prepared.
 */
#include "invoices/xml/validate_invoice_xml_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "documents/export_fixture.h"
#include "shared_data.h"

namespace tarvelo::invoices {
namespace {

using testing::LineSpec;

class ValidateInvoiceXmlCommandTest : public testing::ExportDb {
 protected:
  // Captures the printed report; a zero status is expected for every report these tests print,
  // failing ones included.
  std::string run(std::int64_t id, const documents::XmlExportSettings& settings) {
    std::ostringstream out;
    EXPECT_EQ(run_validate_invoice_xml(id, out, settings), 0);
    return out.str();
  }
};

TEST_F(ValidateInvoiceXmlCommandTest, UnknownInvoiceIsACommandError) {
  // The error is thrown rather than returned and carries its message and exit status 1; reaching
  // ADD_FAILURE means nothing was thrown.
  try {
    std::ostringstream out;
    run_validate_invoice_xml(999, out, export_settings());
    ADD_FAILURE() << "no error";
  } catch (const framework::CommandError& e) {
    EXPECT_STREQ(e.what(), "Rēķins ar ID 999 nav atrasts.");
    EXPECT_EQ(e.status(), 1);
  }
}

TEST_F(ValidateInvoiceXmlCommandTest, FailedChecksArePrintedAndNothingIsWritten) {
  Invoice invoice = final_invoice({LineSpec()});
  documents::XmlExportSettings settings = export_settings();
  // Replaces the pre-generation checks with a fixed failing result: not valid, one error, an empty
  // third field, and two check points whose levels become the bracketed tags in the report.
  settings.rules.pre_generation_checks = [](const Invoice&) {
    return documents::XmlPreGenerationResult{
        false,
        {"Rēķinam nav norādīts bankas konts / IBAN."},
        {},
        {{"Bankas konts / IBAN", "error", "Rēķinam nav norādīts bankas konts / IBAN."},
         {"Matemātiskā pārbaude", "success", "Rindu summas sakrīt."}}};
  };
  // A failed check stops before generation, so the report ends after the error list with the
  // closing sentence and shows no levels or file path.
  EXPECT_EQ(run(invoice.id, settings),
            "Rēķins: INV-250301/1 (ID " + std::to_string(invoice.id) +
                ")\n"
                "Derīgs XML ģenerēšanai: Nē\n\n"
                "Validācijas punkti:\n"
                "- [KĻŪDA] Bankas konts / IBAN: Rēķinam nav norādīts bankas konts / IBAN.\n"
                "- [OK] Matemātiskā pārbaude: Rindu summas sakrīt.\n\n"
                "Summas sakrīt: Jā\n"
                "Tukši obligātie lauki: Ir\n\n"
                "Kļūdas:\n"
                "- Rēķinam nav norādīts bankas konts / IBAN.\n\n"
                "XML e-rēķins nav sagatavojams lejupielādei. Novērsiet norādītās kļūdas.\n");
  // No profile folder and no run record appear when the checks fail.
  EXPECT_FALSE(std::filesystem::exists(home_ / "profiles"));
  EXPECT_TRUE(runs_of(invoice).empty());
}

TEST_F(ValidateInvoiceXmlCommandTest, RefusedExportIsPrintedWithItsErrors) {
  Invoice invoice = final_invoice({LineSpec()});
  // Setting the stored invoice back to draft makes the export refuse it; only the refusal block at
  // the end of the report is looked for.
  invoice.status = "draft";
  invoice_model().update(invoice);
  const std::string out = run(invoice.id, export_settings());
  EXPECT_NE(out.find("\n\nXML ģenerēšana neizdevās:\n- XML nevar ģenerēt, kamēr rēķins ir "
                     "melnraksts. Aizpildi obligātos rēķina datus.\n\nXML e-rēķins nav "
                     "sagatavojams lejupielādei. Novērsiet norādītās kļūdas.\n"),
            std::string::npos)
      << out;
}

TEST_F(ValidateInvoiceXmlCommandTest, ACancelledInvoiceIsRefusedAndNothingIsStored) {
  Invoice invoice = final_invoice({LineSpec()});
  invoice.status = "cancelled";
  invoice_model().update(invoice);
  // A cancelled invoice is refused before any check points are printed, so the report goes
  // straight from the header line to the refusal.
  EXPECT_EQ(run(invoice.id, export_settings()),
            "Rēķins: INV-250301/1 (ID " + std::to_string(invoice.id) +
                ")\n\n"
                "XML ģenerēšana neizdevās:\n"
                "- XML e-rēķins nav pieejams: rēķina statuss ir “Atcelts”. Atcelta dokumenta "
                "e-rēķinu nesagatavo un neizsniedz.\n\n"
                "XML e-rēķins nav sagatavojams lejupielādei. Novērsiet norādītās kļūdas.\n");
  EXPECT_FALSE(std::filesystem::exists(home_ / "profiles"));
  EXPECT_TRUE(runs_of(invoice).empty());
  // The stored XML validation status stays what it was before the run.
  EXPECT_EQ(reload(invoice).xml_validation_status, invoice.xml_validation_status);
}

TEST_F(ValidateInvoiceXmlCommandTest, ExportPrintsTheLevelsAndTheFile) {
  // Skipped unless the rule files are present.
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  Invoice invoice = final_invoice({LineSpec()});
  const std::string out = run(invoice.id, export_settings());
  const std::string path = reload(invoice).xml_file;
  // The comparison starts at the levels heading and stops before the peppol warning line, which is
  // matched by its own search below.
  const std::string tail = out.substr(out.find("\nXML validācijas līmeņi:"));
  EXPECT_EQ(tail.substr(0, tail.find("- [BRĪDINĀJUMS] Peppol")),
            "\nXML validācijas līmeņi:\n"
            "- [OK] Pamata validācija: OK\n"
            "- [OK] XML syntax: OK\n"
            "- [OK] UBL 2.1 XSD: OK\n"
            "- [NAV KONFIGURĒTS] EN16931: EN16931 Schematron validācija nav konfigurēta.\n");
  EXPECT_NE(out.find("- [BRĪDINĀJUMS] Pilna ārējā Peppol Schematron validācija: Pilna ārējā "
                     "Peppol BIS Billing 3.0 Schematron validācija vēl nav pieslēgta.\n"),
            std::string::npos);
  EXPECT_NE(out.find("Fails ir lejupielādējams: Jā\n\nXML e-rēķins ir sagatavots lejupielādei un "
                     "nodošanai pa izvēlēto kanālu.\n"),
            std::string::npos);
  EXPECT_NE(out.find("Ģenerētā XML faila ceļš: "), std::string::npos);
  // The printed path is matched by the file name of the stored path, taken from its last slash
  // onward.
  EXPECT_NE(out.find(path.substr(path.rfind('/'))), std::string::npos);
}

}  // namespace
}  // namespace tarvelo::invoices
