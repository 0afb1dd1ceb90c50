/*
 * Tests check_ubl_structure, which lists required UBL elements absent from an invoice or credit
 * note, and validate_xml_syntax, whose parse error it reuses. Missing elements are reported in a
 * fixed order, not in the order they were removed. Unparsable input, or a root that is not a UBL
 * Invoice or CreditNote, gives a single error instead of a list.
 */
#include "validation/structure_check.h"

#include <gtest/gtest.h>

#include "validation/syntax_validator.h"
#include "validation_fixture.h"

namespace tarvelo::validation {
namespace {
using testing::edited;

TEST(StructureCheckTest, ExportedShapesAreComplete) {
  EXPECT_TRUE(check_ubl_structure(testing::invoice_xml()).empty());
  EXPECT_TRUE(check_ubl_structure(testing::credit_note_xml()).empty());
}

// DueDate is removed before BuyerReference yet listed after it, and the emptied InvoiceTypeCode is
// not listed at all. For a credit note, replacing the billing reference ID reports the full path
// under BillingReference.
TEST(StructureCheckTest, MissingElementsAreNamedInOrderAndEmptyOnesCount) {
  std::string invoice = edited(testing::invoice_xml(), "<cbc:DueDate>2025-03-15</cbc:DueDate>", "");
  invoice = edited(invoice, "<cbc:BuyerReference>INV-250301/1</cbc:BuyerReference>", "");
  invoice =
      edited(invoice, "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>", "<cbc:InvoiceTypeCode/>");
  EXPECT_EQ(check_ubl_structure(invoice),
            (std::vector<std::string>{"XML struktūrā trūkst elements: cbc:BuyerReference.",
                                      "XML struktūrā trūkst elements: cbc:DueDate."}));

  std::string credit =
      edited(testing::credit_note_xml(), "<cbc:ID>INV-250301/1</cbc:ID>", "<cbc:UUID>x</cbc:UUID>");
  EXPECT_EQ(
      check_ubl_structure(credit),
      (std::vector<std::string>{"XML struktūrā trūkst elements: "
                                "cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID."}));
}

// Unparsable input gives exactly the error validate_xml_syntax gives. A well-formed root with no
// UBL namespace, or with the Order namespace, gives the one unsupported-root message.
TEST(StructureCheckTest, BrokenOrForeignDocumentsGiveOneError) {
  std::vector<std::string> broken = check_ubl_structure("<Invoice>");
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].rfind("XML sintakses kļūda: ", 0), 0u);
  EXPECT_EQ(broken, validate_xml_syntax("<Invoice>").errors);

  const std::string unsupported =
      "XML saknes elements nav atbalstīts UBL 2.1 Invoice vai CreditNote.";
  EXPECT_EQ(check_ubl_structure("<Invoice/>"), std::vector<std::string>{unsupported});
  EXPECT_EQ(check_ubl_structure(edited(testing::invoice_xml(), "xsd:Invoice-2", "xsd:Order-2")),
            std::vector<std::string>{unsupported});
}

// Empty input, an unclosed element and a document type declaration each count as a syntax failure
// with one prefixed error.
TEST(SyntaxValidatorTest, WellFormedOrTheParserMessage) {
  LevelAnswer good = validate_xml_syntax(testing::invoice_xml());
  EXPECT_TRUE(good.configured);
  EXPECT_EQ(good.is_valid, true);
  EXPECT_TRUE(good.errors.empty());

  for (const char* bad :
       {"", "<a>", "<!DOCTYPE a [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><a>&x;</a>"}) {
    LevelAnswer answer = validate_xml_syntax(bad);
    EXPECT_TRUE(answer.configured);
    EXPECT_EQ(answer.is_valid, false);
    ASSERT_EQ(answer.errors.size(), 1u);
    EXPECT_EQ(answer.errors[0].rfind("XML sintakses kļūda: ", 0), 0u) << answer.errors[0];
  }
}

}  // namespace
}  // namespace tarvelo::validation
