/*
 * Tests validate_invoice_xml, which runs the basic, syntax, xsd, en16931 and peppol levels over an
 * invoice's findings and its optional XML, then merges them into one ValidationResult. invoice
 * gives an InvoiceToValidate with id 7 whose callback returns fixed findings. statuses flattens
 * ui_statuses to "key label" strings. raising_en16931 supplies an en16931 checker that throws. The
 * tests show that a failed level gives each later level a not-run warning naming it, that
 * unconfigured levels leave the result valid, and that a thrown error becomes a crash section plus
 * a log line.
 */
#include "validation/services.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "log_capture.h"
#include "shared_data.h"
#include "validation/peppol_precheck.h"
#include "validation_fixture.h"

namespace tarvelo::validation {
namespace {
using testing::edited;

// Findings hold errors first and warnings second, as {{error}, {}} and {{}, {warning}} below show.
// The lambda captures them by value, so the callback stays valid after this returns.
InvoiceToValidate invoice(InvoiceFindings findings = {}) {
  return {7, [findings] { return findings; }};
}

// "<key> <status label>" per status line.
std::vector<std::string> statuses(const ValidationResult& result) {
  // The status label is the text shown to the user, e.g. "OK", "Brīdinājums" or "Nav konfigurēts".
  std::vector<std::string> out;
  for (const ValidationUiStatus& s : result.ui_statuses)
    out.push_back(s.key + " " + s.status_label);
  return out;
}

// Only en16931 is assigned, so the pipeline's exception handling is reached at that level.
LevelCheckers raising_en16931() {
  LevelCheckers checkers;
  checkers.en16931 = [](std::string_view, const ValidationOptions&) -> LevelAnswer {
    throw std::runtime_error("processor vanished");
  };
  return checkers;
}

// With nullopt XML the basic level decides the result. Its warning makes it "Brīdinājums", syntax
// gets a not-run warning, and the three rule-file levels show as not configured even with shipped
// rules. A basic error alone then makes the result invalid.
TEST(ValidationPipelineTest, WithoutADocumentTheBasicLevelDecides) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  ValidationResult r = validate_invoice_xml(invoice({{}, {"Rindas PVN likme atšķiras."}}),
                                            std::nullopt, testing::shipped_rules());
  EXPECT_TRUE(r.overall_valid);
  EXPECT_EQ(statuses(r), (std::vector<std::string>{"basic Brīdinājums", "syntax Brīdinājums",
                                                   "xsd Nav konfigurēts", "en16931 Nav konfigurēts",
                                                   "peppol Nav konfigurēts"}));
  EXPECT_EQ(r.syntax->warnings, std::vector<std::string>{"XML syntax validācija netika veikta: XML "
                                                         "saturs vēl nav ģenerēts."});
  EXPECT_EQ(r.warnings.front(), "Rindas PVN likme atšķiras.");

  ValidationResult bad = validate_invoice_xml(invoice({{"Nav norādīts IBAN."}, {}}), std::nullopt,
                                              testing::shipped_rules());
  EXPECT_FALSE(bad.overall_valid);
  EXPECT_EQ(bad.errors, std::vector<std::string>{"Nav norādīts IBAN."});
}

// The exported invoice passes every level. peppol shows a warning only because of its standing
// warning, which is also the only merged warning.
TEST(ValidationPipelineTest, ExportedInvoicePassesEveryShippedLevel) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  ValidationResult r =
      validate_invoice_xml(invoice(), testing::invoice_xml(), testing::shipped_rules());
  EXPECT_TRUE(r.overall_valid) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_EQ(statuses(r), (std::vector<std::string>{"basic OK", "syntax OK", "xsd OK", "en16931 OK",
                                                   "peppol Brīdinājums"}));
  EXPECT_EQ(r.warnings, std::vector<std::string>{std::string(PEPPOL_PRECHECK_WARNING)});
}

// No skip guard is needed because no rule file is read. The three file-based levels each add their
// not-configured warning in level order, and the result stays valid.
TEST(ValidationPipelineTest, AbsentRuleFilesLeaveTheLevelsNotConfiguredAndTheResultValid) {
  ValidationResult r =
      validate_invoice_xml(invoice(), testing::credit_note_xml(), testing::absent_rules());
  EXPECT_TRUE(r.overall_valid);
  EXPECT_EQ(statuses(r),
            (std::vector<std::string>{"basic OK", "syntax OK", "xsd Nav konfigurēts",
                                      "en16931 Nav konfigurēts", "peppol Nav konfigurēts"}));
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{"UBL 2.1 XSD validācija nav konfigurēta.",
                                      "EN16931 Schematron validācija nav konfigurēta.",
                                      "Peppol BIS Billing 3.0 pre-check nav konfigurēts."}));
}

// The unparsable text gives one syntax error. The basic level repeats it, and it is the only
// merged error, with duplicates kept once. Each later level gets a warning built from its own
// label that names the syntax failure.
TEST(ValidationPipelineTest, BrokenDocumentStopsTheLaterLevels) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  ValidationResult r =
      validate_invoice_xml(invoice(), "<Invoice><cbc:ID>", testing::shipped_rules());
  EXPECT_FALSE(r.overall_valid);
  ASSERT_EQ(r.syntax->errors.size(), 1u);
  EXPECT_EQ(r.basic->errors, r.syntax->errors);
  EXPECT_EQ(r.errors, r.syntax->errors);
  for (const auto* section : {&r.xsd, &r.en16931, &r.peppol}) {
    EXPECT_EQ(
        (*section)->warnings,
        std::vector<std::string>{(*section)->label +
                                 " validācija netika veikta: XML syntax validācija neizdevās."});
  }
}

// "vakar" is not a date, so the schema level is invalid. EN16931 and Peppol are not run, and their
// warnings name the XSD failure.
TEST(ValidationPipelineTest, SchemaFailureStopsEn16931AndPeppol) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  std::string doc = edited(testing::invoice_xml(), "<cbc:IssueDate>2025-03-01</cbc:IssueDate>",
                           "<cbc:IssueDate>vakar</cbc:IssueDate>");
  ValidationResult r = validate_invoice_xml(invoice(), doc, testing::shipped_rules());
  EXPECT_FALSE(r.overall_valid);
  EXPECT_EQ(r.xsd->status, "invalid");
  EXPECT_EQ(r.en16931->warnings, std::vector<std::string>{"EN16931 validācija netika veikta: UBL "
                                                          "2.1 XSD validācija neizdevās."});
  EXPECT_EQ(r.peppol->warnings.front(),
            "Peppol BIS Billing 3.0 pre-check validācija netika veikta: UBL 2.1 XSD validācija "
            "neizdevās.");
}

// A throwing en16931 checker gives a "Kļūda" section with a generic message, and peppol is not
// run. The exception text is logged once with the invoice id and level. A throwing findings
// callback likewise makes the basic level invalid.
TEST(ValidationPipelineTest, CheckerThatRaisesGetsACrashSectionAndALogLine) {
  testing::XmlLogCapture log;
  ValidationResult r = validate_invoice_xml(invoice(), testing::invoice_xml(),
                                            testing::absent_rules(), raising_en16931());
  EXPECT_FALSE(r.overall_valid);
  EXPECT_EQ(r.en16931->status_label, "Kļūda");
  EXPECT_EQ(r.en16931->errors, std::vector<std::string>{"EN16931 validācija neizdevās. Lūdzu, "
                                                        "pārbaudiet rēķina datus vai mēģiniet "
                                                        "vēlreiz."});
  EXPECT_EQ(r.peppol->warnings, std::vector<std::string>{"Peppol BIS Billing 3.0 pre-check "
                                                         "validācija netika veikta: EN16931 "
                                                         "validācija neizdevās."});
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "ERROR invoice_id=7 validation_level=en16931 error=processor vanished"});

  // Id 8 separates this log line from the earlier one for invoice 7.
  InvoiceToValidate failing{8, []() -> InvoiceFindings { throw std::runtime_error("no client"); }};
  ValidationResult basic = validate_invoice_xml(failing, std::nullopt, testing::absent_rules());
  EXPECT_FALSE(basic.overall_valid);
  EXPECT_EQ(basic.basic->status, "invalid");
  EXPECT_EQ(log.lines().back(), "ERROR invoice_id=8 validation_level=basic error=no client");
}

// Removing DueDate keeps the XML well formed, so syntax stays valid. The missing element is added
// to the basic level's errors after the invoice's own error.
TEST(ValidationPipelineTest, StructureFaultsAndInvoiceErrorsShareTheBasicLevel) {
  std::string doc = edited(testing::invoice_xml(), "<cbc:DueDate>2025-03-15</cbc:DueDate>", "");
  ValidationResult r =
      validate_invoice_xml(invoice({{"Rēķina summa nesakrīt."}, {}}), doc, testing::absent_rules());
  EXPECT_FALSE(r.overall_valid);
  EXPECT_EQ(r.basic->errors,
            (std::vector<std::string>{"Rēķina summa nesakrīt.",
                                      "XML struktūrā trūkst elements: cbc:DueDate."}));
  EXPECT_EQ(r.syntax->status, "valid");
}

}  // namespace
}  // namespace tarvelo::validation
