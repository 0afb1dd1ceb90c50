/*
 * Exercises generate_and_validate_xml from end to end: the XML file it writes under the data home,
 * the path, status and message text it records on the invoice, the validation run stored for each
 * attempt, and the log line. A refusal arrives as an InvoiceXmlValidationError carrying a message,
 * an optional validation result, errors and per-check entries. The settings come from
 * ExportDb::export_settings, and the hooks under rules replace the built-in checks.
 */
#include "documents/xml_service.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "documents/export_fixture.h"
#include "documents/external_xml_validator.h"
#include "shared_data.h"
#include "validation/peppol_precheck.h"
#include "validation/validation_result_json.h"

namespace tarvelo::documents {
namespace {

using testing::LineSpec;
using Texts = std::vector<std::string>;

class XmlServiceTest : public testing::ExportDb {
 protected:
  // The refusal of exporting `invoice`; fails the test when it exports.
  InvoiceXmlValidationError refusal(invoices::Invoice& invoice,
                                    const XmlExportSettings& settings = export_settings()) {
    // Only InvoiceXmlValidationError is caught. If the export succeeds, the failure is recorded
    // and an empty error is returned so the calling test can continue.
    try {
      generate_and_validate_xml(invoice, settings);
    } catch (const InvoiceXmlValidationError& e) {
      return e;
    }
    ADD_FAILURE() << "exported";
    return {"", std::nullopt, {}, {}};
  }

  // Replaces the pre-generation checks with one that always fails: one error, no warnings, and two
  // check rows, one success and one error.
  static XmlExportSettings failing_pre_checks() {
    XmlExportSettings settings = export_settings();
    settings.rules.pre_generation_checks = [](const invoices::Invoice&) {
      return XmlPreGenerationResult{
          false,
          {"Rēķinam nav norādīts bankas konts / IBAN."},
          {},
          {{"Rēķina numurs", "success", "OK"},
           {"Bankas konts / IBAN", "error", "Rēķinam nav norādīts bankas konts / IBAN."}}};
    };
    return settings;
  }
};

// The stored reference is relative and dated, and the '/' in the number becomes '-' in the file
// name. With the stylesheet path pointing nowhere, EN16931 reads "Nav konfigurēts", and the status
// text is compared only up to its errors section.
TEST_F(XmlServiceTest, ExportWritesRecordsAndStoresTheRun) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  invoices::Invoice invoice = final_invoice({LineSpec()});
  XmlExportResult result = generate_and_validate_xml(invoice, export_settings());

  const std::string reference = "exports/2025-03-01/INV-250301-1.xml";
  EXPECT_EQ(result.xml_path.filename(), "INV-250301-1.xml");
  EXPECT_EQ(tarvelo::testing::read_file(result.xml_path), result.xml_content);
  EXPECT_EQ(result.xml_content, validation::testing::invoice_xml());
  const invoices::Invoice stored = reload(invoice);
  EXPECT_EQ(stored.xml_file, reference);
  EXPECT_EQ(stored.xml_validation_status, "valid");
  EXPECT_TRUE(stored.xml_generated_at.has_value());
  EXPECT_EQ(stored.xml_validation_errors.substr(0, stored.xml_validation_errors.find("\nKļūdas")),
            "Validācijas statusi:\nPamata validācija: OK\nXML syntax: OK\nUBL 2.1 XSD: OK\n"
            "EN16931: Nav konfigurēts\nPeppol BIS Billing 3.0 pre-check: Brīdinājums\n"
            "Pilna ārējā Peppol Schematron validācija: Brīdinājums\nBrīdinājumi:\n"
            "EN16931 Schematron validācija nav konfigurēta.\n" +
                std::string(validation::PEPPOL_PRECHECK_WARNING) + "\n" +
                std::string(EXTERNAL_VALIDATION_SKIPPED_MESSAGE));

  EXPECT_TRUE(result.validation.is_valid);
  // The external level comes last and is marked skipped, with the due-soon badge and the last
  // warning.
  const validation::ValidationUiStatus& external = result.validation.ui_statuses.back();
  EXPECT_EQ(external.key, "external");
  EXPECT_EQ(external.css_class, "badge-due-soon");
  EXPECT_EQ(result.warnings.back(), EXTERNAL_VALIDATION_SKIPPED_MESSAGE);

  const auto runs = runs_of(invoice);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].xml_file, reference);
  // The run and the invoice have to carry the same generation time.
  EXPECT_EQ(runs[0].generated_at, stored.xml_generated_at);
  const auto stored_result = validation::parse_validation_result(runs[0].validation_result);
  ASSERT_TRUE(stored_result.external.has_value());
  EXPECT_EQ(stored_result.external->status, "skipped");
  EXPECT_EQ(log_.lines().back(),
            "INFO invoice_id=" + std::to_string(invoice.id) +
                " validation_level=all error=none xml_path=" + result.xml_path.string());
}

// This test does not need the rule files. A credit of the first invoice gets the number-derived
// file name KRE-250301-1-1.xml, and the six status labels are listed in order.
TEST_F(XmlServiceTest, WithoutRuleFilesTheExportStillSucceeds) {
  invoices::Invoice credit = credit_invoice(final_invoice({LineSpec()}), {LineSpec().qty("2")});
  XmlExportSettings settings;
  settings.validation = validation::testing::absent_rules();
  XmlExportResult result = generate_and_validate_xml(credit, settings);
  EXPECT_EQ(result.xml_path.filename(), "KRE-250301-1-1.xml");
  Texts labels;
  for (const auto& s : result.validation.ui_statuses) labels.push_back(s.status_label);
  EXPECT_EQ(labels, (Texts{"OK", "OK", "Nav konfigurēts", "Nav konfigurēts", "Nav konfigurēts",
                           "Brīdinājums"}));
}

// One export succeeds, then two refusals follow, and each attempt stores a run, hence three runs.
// The on-disk file and the invoice's file reference stay those of the successful export.
TEST_F(XmlServiceTest, RefusalsStoreOneRunAndKeepTheEarlierFile) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  invoices::Invoice invoice = final_invoice({LineSpec()});
  const std::filesystem::path written =
      generate_and_validate_xml(invoice, export_settings()).xml_path;
  const std::string reference = reload(invoice).xml_file;

  // A fault the basic level finds, then one only the document levels find.
  XmlExportSettings data_fault = export_settings();
  data_fault.rules.data_checks = [](const invoices::Invoice&) {
    return validation::InvoiceFindings{{"Trūkst pircēja atsauces (BuyerReference)."}, {}};
  };
  EXPECT_STREQ(refusal(invoice, data_fault).what(),
               "XML nevar ģenerēt. Trūkst pircēja atsauces (BuyerReference).");
  // The exported invoice keeps the buyer it named; one that kept none (made
  // before buyers were kept) follows the client into a fault.
  db::connection().execute("DELETE FROM invoices_invoiceparties WHERE invoice_id = ?", invoice.id);
  client_->country_code = "ZZ";
  client_->address_line1 = "";
  client_->legal_address = "Kaut kur";
  clients::save_client(*client_);
  InvoiceXmlValidationError late = refusal(invoice);
  // An rfind at position 0 that returns 0 is a starts-with test on the message.
  EXPECT_EQ(std::string(late.what())
                .rfind("XML izveidots, bet validācija neizdevās. "
                       "PEPPOL-COUNTRY-CODE",
                       0),
            0u)
      << late.what();
  ASSERT_TRUE(late.validation_result().has_value());
  EXPECT_EQ(late.errors(), late.validation_result()->errors);

  const auto runs = runs_of(invoice);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].xml_file, reference);  // newest first: the earlier file is still named
  // The refused run names the earlier file but has no generation time.
  EXPECT_FALSE(runs[0].generated_at.has_value());
  const invoices::Invoice stored = reload(invoice);
  EXPECT_EQ(stored.xml_validation_status, "invalid");
  EXPECT_EQ(stored.xml_file, reference);
  EXPECT_EQ(tarvelo::testing::read_file(written), validation::testing::invoice_xml());
}

// Each case makes its document and expects exactly one stored run and an invalid status.
// has_result false marks a build fault, which carries no validation result and is stored as a
// system error.
TEST_F(XmlServiceTest, BlockedDocumentsAndFailuresHaveTheirMessages) {
  struct Case {
    const char* name;
    std::function<invoices::Invoice()> make;
    XmlExportSettings settings;
    std::string message;
    bool has_result;
  };
  const std::string technical =
      "XML validācija neizdevās tehniskas kļūdas dēļ. Lūdzu, pārbaudiet rēķina datus vai "
      "mēģiniet vēlreiz.";
  std::vector<Case> cases = {
      {"advance invoice",
       [&] {
         invoices::Invoice d = final_invoice({LineSpec()}, "PRO-250301/1");
         d.document_type = "proforma";
         invoices::invoice_model().update(d);
         return d;
       },
       export_settings(),
       "XML e-rēķina eksports avansa rēķinam nav pieejams. XML drīkst ģenerēt tikai gala "
       "rēķinam.",
       true},
      {"draft credit invoice",
       [&] {
         invoices::Invoice d = credit_invoice(final_invoice({LineSpec()}, "INV-250301/2"), {});
         d.status = "draft";
         invoices::invoice_model().update(d);
         return d;
       },
       export_settings(),
       "XML nevar ģenerēt, kamēr rēķins ir melnraksts. Aizpildi obligātos rēķina datus.", true},
      {"pre-generation checks", [&] { return final_invoice({LineSpec()}, "INV-250301/3"); },
       failing_pre_checks(), "XML nevar ģenerēt. Rēķinam nav norādīts bankas konts / IBAN.", true},
      {"builder error",
       [&] {
         invoices::Invoice d = final_invoice({LineSpec()}, "INV-250301/4");
         d.due_date.reset();
         invoices::invoice_model().update(d);
         return d;
       },
       export_settings(), technical, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    invoices::Invoice invoice = c.make();
    InvoiceXmlValidationError e = refusal(invoice, c.settings);
    EXPECT_EQ(e.what(), c.message);
    EXPECT_EQ(e.validation_result().has_value(), c.has_result);
    const auto runs = runs_of(invoice);
    ASSERT_EQ(runs.size(), 1u);
    const auto stored = validation::parse_validation_result(runs[0].validation_result);
    // The pre-generation case stores the check's bare error without the "XML nevar ģenerēt."
    // prefix; every other case stores the whole message.
    EXPECT_EQ(stored.errors.front(), c.message.rfind("XML nevar ģenerēt. R", 0) == 0
                                         ? "Rēķinam nav norādīts bankas konts / IBAN."
                                         : c.message);
    EXPECT_EQ(stored.system_error, !c.has_result);
    EXPECT_FALSE(stored.ui_statuses.front().css_class.has_value() && c.has_result &&
                 stored.ui_statuses.front().key == "basic");
    EXPECT_EQ(reload(invoice).xml_validation_status, "invalid");
  }
}

// The check entries are keyed local-1 and local-2 in the order of the check rows. The success row
// gets badge-paid and the error row gets badge-cancelled, while the basic status gets no badge.
TEST_F(XmlServiceTest, PreGenerationRefusalCarriesOneEntryPerCheck) {
  invoices::Invoice invoice = final_invoice({LineSpec()});
  InvoiceXmlValidationError e = refusal(invoice, failing_pre_checks());
  ASSERT_EQ(e.checks().size(), 2u);
  EXPECT_EQ(e.checks()[0].key, "local-1");
  EXPECT_EQ(e.checks()[0].css_class, "badge-paid");
  EXPECT_EQ(e.checks()[1].key, "local-2");
  EXPECT_EQ(e.checks()[1].css_class, "badge-cancelled");
  EXPECT_EQ(e.checks()[1].errors, Texts{"Rēķinam nav norādīts bankas konts / IBAN."});
  EXPECT_FALSE(e.validation_result()->basic->css_class.has_value());
}

TEST_F(XmlServiceTest, TheExportNeverWritesToTheLines) {
  invoices::Invoice original = final_invoice({LineSpec().in_unit("gab", "")});
  const invoices::InvoiceLine line = invoices::lines_of(original.id).front();
  invoices::Invoice credit = credit_invoice(original, {});
  // A discount line as the credit form stores it (the original's code), and
  // one with no code of its own.
  add_line(credit, LineSpec().qty("1").in_unit("korekcija", "H87"), line.id);
  add_line(credit, LineSpec().qty("1").in_unit("korekcija", ""), line.id);
  const XmlExportResult result = generate_and_validate_xml(credit, export_settings());
  // Both lines are written with the original line's code.
  std::size_t written = 0;
  // Counts every occurrence of the H87 attribute, searching again from just past each hit; exactly
  // two means no other element in the XML carries that code.
  for (auto at = result.xml_content.find("unitCode=\"H87\""); at != std::string::npos;
       at = result.xml_content.find("unitCode=\"H87\"", at + 1))
    ++written;
  EXPECT_EQ(written, 2u);
  const auto lines = invoices::lines_of(credit.id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].unit, "korekcija");
  EXPECT_EQ(lines[0].unit_code, "H87");
  EXPECT_EQ(lines[1].unit, "korekcija");
  EXPECT_EQ(lines[1].unit_code, "");
  // Exporting the original also leaves its stored unit and empty code as they were.
  generate_and_validate_xml(original, export_settings());
  EXPECT_EQ(invoices::lines_of(original.id).front().unit, "gab");
  EXPECT_EQ(invoices::lines_of(original.id).front().unit_code, "");
}

// The separator '/' and spaces become '-', a run of non-ASCII letters becomes a single '-', and
// dots stay. A number with nothing readable left, or an empty number, falls back to invoice.xml.
TEST(SafeXmlFilenameTest, KeepsTheNumberReadable) {
  const std::pair<const char*, const char*> cases[] = {
      {"REK-250301/1", "REK-250301-1.xml"},
      {"KRE-250301/1-2", "KRE-250301-1-2.xml"},
      {"Rēķins Nr. 5", "R-ins-Nr.-5.xml"},
      {"/ĀŠ/", "invoice.xml"},
      {"", "invoice.xml"},
  };
  for (const auto& [number, name] : cases) EXPECT_EQ(safe_xml_filename(number), name) << number;
}

}  // namespace
}  // namespace tarvelo::documents
