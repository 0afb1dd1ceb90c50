/*
 * Tests validate_peppol_bis, the Peppol BIS Billing pre-check, by running the exported invoice and
 * credit note, or small edits of them, through the shipped rule files and comparing the exact
 * errors, validity and warnings. check builds options from testing::shipped_rules and toggles
 * include_endpoint_id. errors turns rule ids into the messages peppol_error renders, so
 * expectations follow the checker's wording. Each table case also expects the standing
 * PEPPOL_PRECHECK_WARNING, whether the document passes or fails. Later tests cover removed blocks,
 * the endpoint switch, the unconfigured and unparsable cases, and the country code and rule
 * message lookups.
 */
#include "validation/peppol_precheck.h"

#include <gtest/gtest.h>

#include "shared_data.h"
#include "validation_fixture.h"

namespace tarvelo::validation {
namespace {
using testing::edited;

// The warnings list these tests expect from a configured pre-check: exactly one entry, the
// standing warning, present even when the document is valid.
const std::vector<std::string> kStandingWarning = {std::string(PEPPOL_PRECHECK_WARNING)};

// Uses the shipped rule files. include_endpoint_id defaults to true, so the endpoint rules apply
// unless a test passes false.
LevelAnswer check(const std::string& document, bool include_endpoint_id = true) {
  ValidationOptions options = testing::shipped_rules();
  options.include_endpoint_id = include_endpoint_id;
  return validate_peppol_bis(document, options);
}

// Keeps the given order because tests compare whole vectors. The checker must therefore report
// faults in the order listed, e.g. R008 before PEPPOL-INVOICE-LINE.
std::vector<std::string> errors(std::initializer_list<const char*> rules) {
  std::vector<std::string> out;
  for (const char* rule : rules) out.push_back(peppol_error(rule));
  return out;
}

// A clean result here means configured, is_valid true, an empty error list and only the standing
// warning.
TEST(PeppolPrecheckTest, ExportedShapesPassWithOnlyTheStandingWarning) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  for (const std::string& document : {testing::invoice_xml(), testing::credit_note_xml()}) {
    LevelAnswer answer = check(document);
    EXPECT_TRUE(answer.configured);
    EXPECT_EQ(answer.is_valid, true);
    EXPECT_EQ(answer.errors, std::vector<std::string>{});
    EXPECT_EQ(answer.warnings, kStandingWarning);
  }
}

// Each row is one or two edits of an exported document, paired with the exact error list it must
// produce. An empty list means the edited document is still accepted.
TEST(PeppolPrecheckTest, EachRuleNamesItsFault) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  const std::string invoice = testing::invoice_xml();
  const std::string credit = testing::credit_note_xml();
  // Named once because one case removes it and two others replace it. edited fails the test if
  // this text is not found verbatim.
  const std::string supplier_endpoint =
      "<cbc:EndpointID schemeID=\"9939\">LV40003000001</cbc:EndpointID>";
  // Ends at the buyer's VAT number LV40003000002, which is also the buyer endpoint value. This
  // makes the first match, the one edited replaces, the buyer's country code and not an earlier
  // LV.
  const std::string buyer_country =
      "<cbc:IdentificationCode>LV</cbc:IdentificationCode>\n        </cac:Country>\n      "
      "</cac:PostalAddress>\n      <cac:PartyTaxScheme>\n        <cbc:CompanyID "
      "schemeID=\"VAT\">LV40003000002";
  // what is streamed on each failing expectation so the failing row can be told apart.
  struct Case {
    const char* what;
    std::string document;
    std::vector<std::string> errors;
  };
  // Some rows pin deduplication: two empty elements give one R008, and two USD amounts give one
  // R051. Other rows pin acceptance: the lower-case jp buyer and an O-category line with no rate
  // or reason both expect no error. Where a row expects several errors, their order is part of the
  // expectation.
  const Case cases[] = {
      {"profile id of another process",
       edited(invoice, "billing:01:1.0</cbc:ProfileID>", "billing:02:1.0</cbc:ProfileID>"),
       errors({"PEPPOL-EN16931-R007"})},
      {"profile id of the wrong form",
       edited(invoice, "billing:01:1.0</cbc:ProfileID>", "billing:1:1.0</cbc:ProfileID>"),
       errors({"PEPPOL-EN16931-R007"})},
      {"no profile id",
       edited(invoice, "<cbc:ProfileID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0</cbc:ProfileID>",
              ""),
       errors({"PEPPOL-EN16931-R001"})},
      {"customization id of another profile",
       edited(invoice, "#compliant#urn:fdc:peppol.eu", "#compliant#urn:other"),
       errors({"PEPPOL-EN16931-R004"})},
      {"two empty elements give one error",
       edited(edited(invoice, "<cbc:Name>Konsultācija</cbc:Name>", "<cbc:Name> </cbc:Name>"),
              "<cbc:PostalZone>LV-1010</cbc:PostalZone>", "<cbc:PostalZone/>"),
       errors({"PEPPOL-EN16931-R008", "PEPPOL-INVOICE-LINE"})},
      {"no buyer reference",
       edited(invoice, "<cbc:BuyerReference>INV-250301/1</cbc:BuyerReference>", ""),
       errors({"PEPPOL-EN16931-R003"})},
      {"type code", edited(invoice, ">380<", ">381<"), errors({"PEPPOL-EN16931-P0100"})},
      {"credit note type code and billing reference",
       edited(edited(credit, ">381<", ">380<"),
              "<cbc:ID>INV-250301/1</cbc:ID>\n      <cbc:IssueDate>", "<cbc:IssueDate>"),
       errors({"PEPPOL-EN16931-P0101", "PEPPOL-BILLING-REFERENCE"})},
      {"document currency in lower case",
       edited(invoice, "<cbc:DocumentCurrencyCode>EUR", "<cbc:DocumentCurrencyCode>eur"),
       errors({"PEPPOL-EN16931-CL007", "PEPPOL-EN16931-R051"})},
      {"two amounts in another currency give one error",
       edited(edited(invoice, "<cbc:PayableAmount currencyID=\"EUR\">",
                     "<cbc:PayableAmount currencyID=\"USD\">"),
              "<cbc:PriceAmount currencyID=\"EUR\">", "<cbc:PriceAmount currencyID=\"USD\">"),
       errors({"PEPPOL-EN16931-R051"})},
      {"amount without currency",
       edited(invoice, "<cbc:PriceAmount currencyID=\"EUR\">", "<cbc:PriceAmount>"),
       errors({"PEPPOL-EN16931-CL007"})},
      {"supplier endpoint scheme not accepted",
       edited(invoice, supplier_endpoint,
              "<cbc:EndpointID schemeID=\"9999\">LV40003000001</cbc:EndpointID>"),
       errors({"PEPPOL-EN16931-CL008"})},
      {"supplier endpoint without scheme",
       edited(invoice, supplier_endpoint, "<cbc:EndpointID>LV40003000001</cbc:EndpointID>"),
       errors({"PEPPOL-ENDPOINT-SCHEME"})},
      {"no supplier endpoint", edited(invoice, supplier_endpoint, ""),
       errors({"PEPPOL-EN16931-R020"})},
      {"no buyer endpoint",
       edited(invoice, "<cbc:EndpointID schemeID=\"9939\">LV40003000002</cbc:EndpointID>", ""),
       errors({"PEPPOL-EN16931-R010"})},
      {"buyer in Japan",
       edited(invoice, buyer_country,
              "<cbc:IdentificationCode>jp</cbc:IdentificationCode>\n        </cac:Country>\n      "
              "</cac:PostalAddress>\n      <cac:PartyTaxScheme>\n        <cbc:CompanyID "
              "schemeID=\"VAT\">LV40003000002"),
       {}},
      {"buyer country that is no ISO code",
       edited(invoice, buyer_country,
              "<cbc:IdentificationCode>XK</cbc:IdentificationCode>\n        </cac:Country>\n      "
              "</cac:PostalAddress>\n      <cac:PartyTaxScheme>\n        <cbc:CompanyID "
              "schemeID=\"VAT\">LV40003000002"),
       errors({"PEPPOL-COUNTRY-CODE"})},
      {"no account and no terms",
       edited(edited(invoice, "<cbc:ID>LV80BANK0000435195001</cbc:ID>", "<cbc:ID> </cbc:ID>"),
              "<cac:PaymentTerms>\n    <cbc:Note>Samaksa līdz 2025-03-15</cbc:Note>\n  "
              "</cac:PaymentTerms>",
              ""),
       errors({"PEPPOL-EN16931-R008", "PEPPOL-PAYMENT-IBAN", "PEPPOL-PAYMENT-TERMS"})},
      {"subtotal of category K without a reason",
       edited(invoice, "<cac:TaxCategory>\n        <cbc:ID>S</cbc:ID>",
              "<cac:TaxCategory>\n        <cbc:ID>K</cbc:ID>"),
       errors({"PEPPOL-TAX-EXEMPTION-REASON"})},
      {"line of category O without a rate or reason",
       edited(invoice,
              "<cac:ClassifiedTaxCategory>\n        <cbc:ID>S</cbc:ID>\n        "
              "<cbc:Percent>21.00</cbc:Percent>",
              "<cac:ClassifiedTaxCategory>\n        <cbc:ID>O</cbc:ID>"),
       {}},
      {"line of category Z with a reason",
       edited(invoice, "<cac:ClassifiedTaxCategory>\n        <cbc:ID>S</cbc:ID>",
              "<cac:ClassifiedTaxCategory>\n        "
              "<cbc:ID>Z</cbc:ID><cbc:TaxExemptionReason>x</cbc:TaxExemptionReason>"),
       errors({"PEPPOL-TAX-EXEMPTION-FORBIDDEN"})},
      {"subtotal tax scheme not VAT",
       edited(invoice, "<cbc:ID>VAT</cbc:ID>\n        </cac:TaxScheme>\n      </cac:TaxCategory>",
              "<cbc:ID>GST</cbc:ID>\n        </cac:TaxScheme>\n      </cac:TaxCategory>"),
       errors({"PEPPOL-TAX-TOTAL"})},
      {"no monetary totals",
       edited(
           edited(invoice, "<cbc:PayableAmount currencyID=\"EUR\">121.00</cbc:PayableAmount>", ""),
           "<cbc:TaxInclusiveAmount currencyID=\"EUR\">121.00</cbc:TaxInclusiveAmount>", ""),
       errors({"PEPPOL-MONETARY-TOTAL"})},
      {"line unit code not accepted", edited(invoice, "unitCode=\"H87\"", "unitCode=\"GAB\""),
       errors({"PEPPOL-LINE-UNIT-CODE"})},
      {"line without price",
       edited(invoice, "<cbc:PriceAmount currencyID=\"EUR\">10.00</cbc:PriceAmount>", ""),
       errors({"PEPPOL-EN16931-R008", "PEPPOL-LINE-PRICE"})},
      {"credit line unit code", edited(credit, "unitCode=\"H87\"", "unitCode=\"\""),
       errors({"PEPPOL-CREDIT-LINE-UNIT-CODE"})},
  };
  // Validity must equal "no expected errors". The standing warning must stay the single warning
  // whatever errors appear.
  for (const Case& c : cases) {
    LevelAnswer answer = check(c.document);
    EXPECT_EQ(answer.is_valid, c.errors.empty()) << c.what;
    EXPECT_EQ(answer.errors, c.errors) << c.what;
    EXPECT_EQ(answer.warnings, kStandingWarning) << c.what;
  }
}

// Removing a whole block must produce only that block's own error, not further errors from rules
// that look inside it.
TEST(PeppolPrecheckTest, MissingBlocksEndTheirChecks) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  std::string invoice = testing::invoice_xml();
  // Cuts from the first open tag through the end of the first close tag. Both tags must be
  // present, with the open tag first, or the erase range is meaningless.
  auto without = [](std::string text, const std::string& open, const std::string& close) {
    std::size_t from = text.find(open);
    std::size_t to = text.find(close) + close.size();
    return text.erase(from, to - from);
  };
  EXPECT_EQ(check(without(invoice, "<cac:TaxTotal>", "</cac:TaxTotal>")).errors,
            errors({"PEPPOL-TAX-TOTAL"}));
  EXPECT_EQ(check(without(invoice, "<cac:InvoiceLine>", "</cac:InvoiceLine>")).errors,
            errors({"PEPPOL-INVOICE-LINE"}));
  // Without the line's ClassifiedTaxCategory, only PEPPOL-LINE-TAX is raised, not the exemption or
  // rate rules for that category.
  EXPECT_EQ(
      check(without(invoice, "<cac:ClassifiedTaxCategory>", "</cac:ClassifiedTaxCategory>")).errors,
      errors({"PEPPOL-LINE-TAX"}));
  EXPECT_EQ(
      check(without(testing::credit_note_xml(), "<cac:CreditNoteLine>", "</cac:CreditNoteLine>"))
          .errors,
      errors({"PEPPOL-CREDIT-NOTE-LINE"}));
  // Changing the root namespace from Invoice-2 to Order-2 makes the document type rule the only
  // error.
  EXPECT_EQ(check(edited(invoice, "xsd:Invoice-2\"", "xsd:Order-2\"")).errors,
            errors({"PEPPOL-DOCUMENT-TYPE"}));
}

// The supplier endpoint is removed and the buyer endpoint gets the unaccepted scheme 9999. With
// include_endpoint_id false the document is valid. With it true, both R020 and CL008 appear,
// supplier fault first.
TEST(PeppolPrecheckTest, EndpointsAreNotAskedForWhileTheyAreLeftOut) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  std::string invoice =
      edited(testing::invoice_xml(),
             "<cbc:EndpointID schemeID=\"9939\">LV40003000001</cbc:EndpointID>", "");
  invoice = edited(invoice, "<cbc:EndpointID schemeID=\"9939\">LV40003000002</cbc:EndpointID>",
                   "<cbc:EndpointID schemeID=\"9999\">LV40003000002</cbc:EndpointID>");
  EXPECT_EQ(check(invoice, false).is_valid, true);
  EXPECT_EQ(check(invoice, true).errors, errors({"PEPPOL-EN16931-R020", "PEPPOL-EN16931-CL008"}));
}

// With absent rule files the level is unconfigured, is_valid stays nullopt and only the
// not-configured warning is given, even for unparsable text. With shipped rules the same text
// gives one error. Only that error's fixed prefix is checked, via rfind at position 0, so the
// parser's own message may vary.
TEST(PeppolPrecheckTest, RuleFileSwitchesTheLevelAndBrokenXmlIsReported) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  ValidationOptions options = testing::absent_rules();
  LevelAnswer off = validate_peppol_bis("<broken", options);
  EXPECT_FALSE(off.configured);
  EXPECT_EQ(off.is_valid, std::nullopt);
  EXPECT_EQ(off.warnings,
            std::vector<std::string>{"Peppol BIS Billing 3.0 pre-check nav konfigurēts."});

  LevelAnswer broken = check("<broken");
  EXPECT_TRUE(broken.configured);
  EXPECT_EQ(broken.is_valid, false);
  ASSERT_EQ(broken.errors.size(), 1u);
  EXPECT_EQ(
      broken.errors[0].rfind("PEPPOL validāciju nevar izpildīt, jo XML syntax nav derīgs: ", 0),
      0u);
}

// Accepted codes here are two upper-case letters. Rejected are the empty string, one or three
// letters, lower case, and the listed two-letter upper-case codes XK, EA, IC, DG, EU and ZZ.
TEST(PeppolPrecheckTest, CountryCodesAreTheIsoOnes) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  for (const char* code : {"LV", "UA", "JP", "AU", "US", "GB", "CH"})
    EXPECT_TRUE(is_iso_country_code(code)) << code;
  for (const char* code : {"", "L", "lv", "LVA", "XK", "EA", "IC", "DG", "EU", "ZZ"}) {
    EXPECT_FALSE(is_iso_country_code(code)) << code;
  }
  // peppol_rule_message returns the pre-check's own rule texts. An EN16931 id such as BR-01 gives
  // nullopt.
  EXPECT_EQ(peppol_rule_message("PEPPOL-LINE-TAX"),
            "Rindas Item jānorāda ClassifiedTaxCategory un TaxScheme VAT.");
  EXPECT_EQ(peppol_rule_message("BR-01"), std::nullopt);
}

}  // namespace
}  // namespace tarvelo::validation
