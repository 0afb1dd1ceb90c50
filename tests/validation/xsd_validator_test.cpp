/*
 * Checks validate_ubl_xsd against the shipped rule files. The shipped examples and the test
 * invoice and credit note must pass, and a date written in words must produce a listed schema
 * error. Missing or broken schemas must leave the level unconfigured with one warning, and text
 * that is not XML must fail with the syntax-check error. Tests that need the shipped rules skip
 * when those files are absent.
 */
#include "validation/xsd_validator.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shared_data.h"
#include "validation_fixture.h"

namespace tarvelo::validation {
namespace {
namespace fs = std::filesystem;
using testing::edited;

TEST(XsdValidatorTest, PublishedExamplesAndExportedShapesPass) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  const RuleFiles files = testing::shipped_rules().rule_files;
  int examples = 0;
  // Every file in the Peppol examples folder is validated, and the message shows the file and its
  // first error so a failing example can be found.
  for (const auto& entry : fs::directory_iterator(testing::kRules / "examples/peppol")) {
    LevelAnswer answer = validate_ubl_xsd(tarvelo::testing::read_file(entry.path()), files);
    EXPECT_TRUE(answer.configured);
    EXPECT_EQ(answer.is_valid, true)
        << entry.path() << ": " << (answer.errors.empty() ? "" : answer.errors[0]);
    ++examples;
  }
  // Keeps an empty or misplaced folder from letting the loop pass without checking anything: at
  // least nine examples must have been validated.
  EXPECT_GE(examples, 9);
  EXPECT_EQ(validate_ubl_xsd(testing::invoice_xml(), files).is_valid, true);
  // A credit note is held to the CreditNote schema, which the Invoice schema is not.
  EXPECT_EQ(validate_ubl_xsd(testing::credit_note_xml(), files).is_valid, true);
  // Swapping the two schema paths shows that the validator picks the schema through the RuleFiles
  // field for the document's kind, so the credit note now meets the Invoice schema and must fail.
  RuleFiles swapped = files;
  std::swap(swapped.invoice_xsd, swapped.credit_note_xsd);
  EXPECT_EQ(validate_ubl_xsd(testing::credit_note_xml(), swapped).is_valid, false);
}

TEST(XsdValidatorTest, SchemaFaultsAreListed) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  // The words are not a valid date, so the document stays well-formed and only the schema check
  // rejects it.
  std::string doc = edited(testing::invoice_xml(), "<cbc:IssueDate>2025-03-01</cbc:IssueDate>",
                           "<cbc:IssueDate>1. marts</cbc:IssueDate>");
  LevelAnswer answer = validate_ubl_xsd(doc, testing::shipped_rules().rule_files);
  EXPECT_TRUE(answer.configured);
  EXPECT_EQ(answer.is_valid, false);
  ASSERT_FALSE(answer.errors.empty());
  // Only a substring is matched, because the message starts with a location prefix before the
  // error code.
  EXPECT_NE(
      answer.errors[0].find(":ERROR:SCHEMASV:SCHEMAV_CVC_DATATYPE_VALID_1_2_1: Element "
                            "'{urn:oasis:names:specification:ubl:schema:xsd:"
                            "CommonBasicComponents-2}IssueDate': '1. marts' is not a valid value"),
      std::string::npos)
      << answer.errors[0];
}

TEST(XsdValidatorTest, MissingOrUnreadableSchemasAreNotConfigured) {
  // No skip guard is needed here: this test uses absent_rules and a schema it writes itself, so it
  // runs without the shipped files.
  LevelAnswer missing =
      validate_ubl_xsd(testing::invoice_xml(), testing::absent_rules().rule_files);
  EXPECT_FALSE(missing.configured);
  // An unconfigured level gives no verdict (nullopt) rather than false, and it carries exactly one
  // fixed warning.
  EXPECT_EQ(missing.is_valid, std::nullopt);
  EXPECT_EQ(missing.warnings, std::vector<std::string>{"UBL 2.1 XSD validācija nav konfigurēta."});

  const fs::path dir = tarvelo::testing::fresh_test_dir("broken-schema");
  // The unclosed schema element makes this file unreadable as a schema.
  std::ofstream(dir / "invoice.xsd") << "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>";
  RuleFiles broken = testing::absent_rules().rule_files;
  broken.invoice_xsd = dir / "invoice.xsd";
  LevelAnswer unreadable = validate_ubl_xsd(testing::invoice_xml(), broken);
  EXPECT_FALSE(unreadable.configured);
  ASSERT_EQ(unreadable.warnings.size(), 1u);
  EXPECT_EQ(unreadable.warnings[0].rfind("UBL 2.1 XSD shēmu neizdevās ielādēt: ", 0), 0u);
  // The warning must carry the loader's reason after the fixed prefix, so it has to be longer than
  // the prefix alone.
  EXPECT_GT(unreadable.warnings[0].size(),
            std::string("UBL 2.1 XSD shēmu neizdevās ielādēt: ").size());
}

TEST(XsdValidatorTest, DocumentThatIsNotWellFormedAnswersAsTheSyntaxCheck) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  // The schemas load, so the level counts as configured, and the document's own syntax error
  // becomes its single error.
  LevelAnswer answer = validate_ubl_xsd("<Invoice", testing::shipped_rules().rule_files);
  EXPECT_TRUE(answer.configured);
  EXPECT_EQ(answer.is_valid, false);
  ASSERT_EQ(answer.errors.size(), 1u);
  EXPECT_EQ(answer.errors[0].rfind("XML sintakses kļūda: ", 0), 0u);
}

}  // namespace
}  // namespace tarvelo::validation
