/*
 * Tests the EN16931 Schematron level in two parts. en16931_answer_from_report turns an SVRL report
 * into a LevelAnswer. validate_en16931_schematron runs an XSLT stylesheet over a document and
 * reads the report it produces. report and failed build SVRL text by hand, and
 * fixed_report_stylesheet writes a stylesheet that emits a fixed report, so report reading can be
 * tested apart from the shipped rules. The remaining tests cover the time limit and the failures
 * reported before or while the processor starts.
 */
#include "validation/schematron_validator.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shared_data.h"
#include "validation_fixture.h"
#include "xml/document.h"

namespace tarvelo::validation {
namespace {
namespace fs = std::filesystem;
using testing::edited;

// Wraps body in a minimal schematron-output root with one active-pattern, so each case supplies
// only its asserts.
std::string report(const std::string& body) {
  return "<?xml version='1.0' encoding='UTF-8'?><svrl:schematron-output "
         "xmlns:svrl='http://purl.oclc.org/dsdl/svrl'><svrl:active-pattern/>" +
         body + "</svrl:schematron-output>";
}

// An empty id leaves out the id attribute, which forces the reader to find the rule id in the
// bracketed text, if anywhere.
std::string failed(const std::string& id, const std::string& text) {
  return "<svrl:failed-assert test='x' flag='fatal'" + (id.empty() ? "" : " id='" + id + "'") +
         " location='/'><svrl:text>" + text + "</svrl:text></svrl:failed-assert>";
}

// The rows show how a message is formed. A known rule id gets a fixed Latvian text. Text already
// starting with a bracketed id is kept, with whitespace runs folded to one space. Otherwise the id
// attribute is prefixed as "id: text". UBL-CR-652 is dropped whether named by attribute or
// bracket, and successful reports never count.
TEST(En16931ReportTest, FailedAssertionsBecomeErrorsNamedByTheirRules) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"Latvian text for a known rule",
       failed("BR-CO-10", "[BR-CO-10]-Sum of lines"),
       {"BR-CO-10: Rēķina kopsummas neatbilst rindu un PVN aprēķiniem."}},
      {"Latvian text for the branch rule",
       failed("UBL-CR-429", "[UBL-CR-429]-x"),
       {"UBL-CR-429: E-rēķinā nedrīkst iekļaut bankas filiāles nosaukumu pie maksājuma konta."}},
      {"bracketed id already in the text",
       failed("", "[BR-CO-16]-Amount due\n      for payment   (BT-115)"),
       {"[BR-CO-16]-Amount due for payment (BT-115)"}},
      {"id attribute missing from the text",
       failed("BR-01", "An invoice shall have a number"),
       {"BR-01: An invoice shall have a number"}},
      {"no id at all", failed("", "[lower]-text [X Y] only"), {"[lower]-text [X Y] only"}},
      {"non-blocking rule only", failed("UBL-CR-652", "[UBL-CR-652]-warning"), {}},
      {"non-blocking rule by its bracket",
       failed("", "[UBL-CR-652]-x") + failed("BR-02", "[BR-02]-y"),
       {"[BR-02]-y"}},
      {"successful reports only",
       "<svrl:fired-rule context='/'/><svrl:successful-report test='x' id='BR-03'><svrl:text>ok"
       "</svrl:text></svrl:successful-report>",
       {}},
  };
  // Every report that parses gives a configured answer with no warnings. Validity follows from
  // whether any error remains after filtering.
  for (const Case& c : cases) {
    LevelAnswer answer = en16931_answer_from_report(report(c.body));
    EXPECT_TRUE(answer.configured) << c.what;
    EXPECT_EQ(answer.is_valid, c.errors.empty()) << c.what;
    EXPECT_EQ(answer.errors, c.errors) << c.what;
    EXPECT_TRUE(answer.warnings.empty()) << c.what;
  }
  // Text that is not XML throws xml::XmlError instead of returning an answer.
  EXPECT_THROW(en16931_answer_from_report("Error: no report"), xml::XmlError);
}

// Asserts a configured, invalid answer and returns its single error. If there are zero or several
// errors it returns an empty string, so the caller's comparison fails.
std::string failure_of(const LevelAnswer& answer) {
  EXPECT_TRUE(answer.configured);
  EXPECT_EQ(answer.is_valid, false);
  return answer.errors.size() == 1 ? answer.errors[0] : "";
}

// With the shipped stylesheet the export passes. Lowering PayableAmount from 121.00 to 120.00 must
// give exactly one error, starting with the BR-CO-16 text as the report states it.
TEST(En16931LevelTest, ShippedStylesheetPassesTheExportAndNamesAWrongPayableAmount) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  const ValidationOptions options = testing::shipped_rules();
  LevelAnswer good = validate_en16931_schematron(testing::invoice_xml(), options);
  EXPECT_EQ(good.is_valid, true) << (good.errors.empty() ? "" : good.errors[0]);

  std::string wrong = edited(testing::invoice_xml(),
                             "<cbc:PayableAmount currencyID=\"EUR\">121.00</cbc:PayableAmount>",
                             "<cbc:PayableAmount currencyID=\"EUR\">120.00</cbc:PayableAmount>");
  LevelAnswer bad = validate_en16931_schematron(wrong, options);
  EXPECT_EQ(bad.is_valid, false);
  ASSERT_EQ(bad.errors.size(), 1u);
  EXPECT_EQ(bad.errors[0].rfind("[BR-CO-16]-Amount due for payment (BT-115)", 0), 0u)
      << bad.errors[0];
}

// A stylesheet that answers every document with `svrl`.
fs::path fixed_report_stylesheet(const std::string& svrl) {
  // The stylesheet ignores its input and always writes the given SVRL inside a schematron-output
  // root.
  const fs::path path = tarvelo::testing::fresh_test_dir("fixed") / "fixed.xslt";
  std::ofstream(path) << "<xsl:stylesheet version='2.0' xmlns:xsl='http://www.w3.org/1999/XSL/"
                         "Transform' xmlns:svrl='http://purl.oclc.org/dsdl/svrl'><xsl:template "
                         "match='/'><svrl:schematron-output>"
                      << svrl << "</svrl:schematron-output></xsl:template></xsl:stylesheet>";
  return path;
}

// Uses only the written stylesheet, not the shipped rule files. A report holding just the
// non-blocking UBL-CR-652 assertion must count as valid with no errors.
TEST(En16931LevelTest, ReportWithOnlyTheNonBlockingRuleIsValid) {
  ValidationOptions options = testing::absent_rules();
  options.rule_files.en16931_xslt =
      fixed_report_stylesheet(failed("UBL-CR-652", "[UBL-CR-652]-A document should not"));
  LevelAnswer answer = validate_en16931_schematron(testing::invoice_xml(), options);
  EXPECT_TRUE(answer.configured);
  EXPECT_EQ(answer.is_valid, true);
  EXPECT_TRUE(answer.errors.empty());
}

TEST(En16931LevelTest, StylesheetThatNeverFinishesIsStoppedAndReported) {
  const fs::path path = tarvelo::testing::fresh_test_dir("spin") / "spin.xslt";
  // f:spin counts n up from 0 and returns only when n is negative, so the transform does not
  // finish on its own.
  std::ofstream(path)
      << "<xsl:stylesheet version='2.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
         "xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:f='urn:f'>"
         "<xsl:function name='f:spin' as='xs:integer'><xsl:param name='n' as='xs:integer'/>"
         "<xsl:sequence select='if ($n lt 0) then $n else f:spin($n + 1)'/></xsl:function>"
         "<xsl:template match='/'><x><xsl:value-of select='f:spin(0)'/></x></xsl:template>"
         "</xsl:stylesheet>";
  ValidationOptions options = testing::absent_rules();
  options.rule_files.en16931_xslt = path;
  // The limit appears in the expected message as 1500 ms, so changing one requires changing the
  // other.
  options.xslt.time_limit = std::chrono::milliseconds(1500);
  EXPECT_EQ(failure_of(validate_en16931_schematron(testing::invoice_xml(), options)),
            "EN16931 Schematron validācija neizdevās: the XSLT processor did not finish within "
            "1500 ms and was stopped");
}

// Each failure must come back as a configured, invalid answer with one message under the shared
// prefix.
TEST(En16931LevelTest, FailuresBeforeTheProcessorRunsAreReported) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  ValidationOptions options = testing::absent_rules();
  LevelAnswer off = validate_en16931_schematron(testing::invoice_xml(), options);
  EXPECT_FALSE(off.configured);
  EXPECT_EQ(off.is_valid, std::nullopt);
  EXPECT_EQ(off.warnings,
            std::vector<std::string>{"EN16931 Schematron validācija nav konfigurēta."});

  options.rule_files.en16931_xslt = testing::shipped_rules().rule_files.en16931_xslt;
  options.xslt.java = "/nonexistent/java";  // never reached for the first two
  const std::string prefix = "EN16931 Schematron validācija neizdevās: ";
  // The document declares an external entity. Any document type declaration is refused before the
  // processor runs.
  EXPECT_EQ(failure_of(validate_en16931_schematron(
                "<!DOCTYPE a [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><a>&x;</a>", options)),
            prefix + "XML document type declarations are not accepted");
  // Byte 0xFF cannot occur in UTF-8 text, so this input fails the encoding check before the
  // processor starts.
  EXPECT_EQ(failure_of(validate_en16931_schematron("<a>\xff</a>", options)),
            prefix + "the document is not UTF-8 text");
  // Only this document gets past the input checks. It fails when the nonexistent java path is
  // started, and the text after the prefix varies, so only the prefix is compared.
  EXPECT_EQ(failure_of(validate_en16931_schematron(testing::invoice_xml(), options))
                .rfind(prefix + "the XSLT processor could not be started: ", 0),
            0u);
}

}  // namespace
}  // namespace tarvelo::validation
