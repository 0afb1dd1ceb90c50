// The business rules, mandatory fields, buyer reference and pre-generation
// checks of the e-invoice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "invoices/invoice_einvoice_metadata.h"
#include "invoices/invoice_rules_db.h"
#include "invoices/lifecycle/business_validator.h"
#include "invoices/lifecycle/einvoice_mandatory_fields.h"
#include "invoices/lifecycle/invoice_xml_checks.h"

namespace tarvelo::invoices {
namespace {
using ::testing::Contains;
using testing::dec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

class EinvoiceRulesTest : public testing::InvoiceRulesDb {
 protected:
  static long count(const std::vector<std::string>& list, const std::string& message) {
    return std::count(list.begin(), list.end(), message);
  }
  static std::vector<std::string> names(const InvoiceRuleResult& result) {
    std::vector<std::string> out;
    for (const auto& c : result.checks) out.push_back(c.name + "=" + c.status);
    return out;
  }
};

// ready_invoice is expected to give a document with no business-rule errors or warnings, no
// mandatory-field errors and a passing pre-generation XML check, so every later test that breaks
// one piece starts from this clean state.
TEST_F(EinvoiceRulesTest, CompleteDocumentPassesEveryLevel) {
  Invoice doc = ready_invoice();
  InvoiceRuleResult rules = validate_invoice_business_rules(doc);
  EXPECT_THAT(rules.errors, IsEmpty());
  EXPECT_THAT(rules.warnings, IsEmpty());
  EXPECT_THAT(validate_mandatory_invoice_fields(doc).errors, IsEmpty());

  InvoiceRuleResult xml = validate_invoice_for_xml(doc);
  EXPECT_TRUE(xml.is_valid()) << ::testing::PrintToString(xml.errors);
  // The XML checks run in a fixed order: header, seller, buyer, bank account, both e-invoice
  // identifiers, a lines check, one check per line ("Rinda 1" for the single line) and the
  // arithmetic check last. Adding a line or a check shifts every later index.
  EXPECT_THAT(
      names(xml),
      ElementsAre(
          "Rēķina numurs=success", "Izrakstīšanas datums=success", "Apmaksas termiņš=success",
          "Valūta=success", "Pārdevēja nosaukums=success", "Pārdevēja reģistrācijas numurs=success",
          "Pārdevēja adrese=success", "Pārdevēja valsts kods=success", "Pircēja nosaukums=success",
          "Pircēja reģistrācijas numurs=success", "Pircēja adrese=success",
          "Pircēja valsts kods=success", "Bankas konts / IBAN=success",
          "Pārdevēja e-rēķina identifikators=success", "Pircēja e-rēķina identifikators=success",
          "Rēķina rindas=success", "Rinda 1=success", "Matemātiskā pārbaude=success"));
  // Index 15 is the lines check, the sixteenth entry above; its message states the line count of
  // the ready invoice, here 1.
  EXPECT_EQ(xml.checks[15].message, "Rēķinam ir 1 rinda(s).");
}

// Without an IBAN anywhere the business rules say so twice (readiness and
// their own check); the pre-generation checks once.
TEST_F(EinvoiceRulesTest, MissingIbanTwiceInBusinessRulesOnceInPreGeneration) {
  // The profile is copied, changed and saved, so ready_invoice reads the changed seller from the
  // database.
  companies::CompanyProfile company = *company_;
  company.iban.clear();
  companies::save_company_profile(company);
  Invoice doc = ready_invoice();
  const std::string iban = "Rēķinam nav norādīts bankas konts / IBAN.";
  // count is used rather than Contains so the duplicate itself is pinned: 2 entries from the
  // business rules, 1 from the XML checks.
  EXPECT_EQ(count(validate_invoice_business_rules(doc).errors, iban), 2);
  EXPECT_EQ(count(validate_invoice_for_xml(doc).errors, iban), 1);
}

TEST_F(EinvoiceRulesTest, DraftAndEndpointErrorsAndTheEndpointSwitch) {
  clients::Client client = *client_;
  // With the VAT number gone, the registration number is the only source left for the buyer's
  // endpoint.
  client.vat_number.clear();
  client.registration_number = "x";  // resolves to no electronic address
  clients::save_client(client);
  Invoice doc = ready_invoice("REK-250131/1", "invoice", "draft");

  // The second argument switches the e-invoice endpoint checks. With true, the buyer's missing
  // endpoint is both an error and a failed check; the second half of the test covers false.
  InvoiceRuleResult on = validate_invoice_business_rules(doc, true);
  ASSERT_FALSE(on.errors.empty());
  // The draft error must come first, before any field error.
  EXPECT_EQ(on.errors.front(),
            "XML nevar ģenerēt, kamēr rēķins ir melnraksts. Aizpildi obligātos rēķina datus.");
  // The expected message follows the client model: its own resolution error when
  // endpoint_resolution_error returns one, the generic missing-identifier message when that is
  // empty.
  const std::string buyer_error = client.endpoint_resolution_error().empty()
                                      ? "Pircējam trūkst e-rēķina identifikatora."
                                      : client.endpoint_resolution_error();
  EXPECT_THAT(on.errors, Contains(buyer_error));
  EXPECT_THAT(names(validate_invoice_for_xml(doc, true)),
              Contains("Pircēja e-rēķina identifikators=error"));

  InvoiceRuleResult off = validate_invoice_business_rules(doc, false);
  EXPECT_THAT(off.errors, Not(Contains(buyer_error)));
  // With the switch off, no check name may mention the identifiers at all, so both identifier
  // checks are dropped rather than passed.
  for (const auto& name : names(validate_invoice_for_xml(doc, false)))
    EXPECT_EQ(name.find("e-rēķina identifikators"), std::string::npos) << name;
}

TEST_F(EinvoiceRulesTest, WarningsForAnOldVatCheckAndRatesOffTheClientDefault) {
  // The clock is fixed at noon on 2025-03-01, which puts the 30-day limit of the VAT-check age at
  // exactly 2025-01-30 12:00:00.
  set_now("2025-03-01 12:00:00");
  Invoice doc = ready_invoice();
  add_line(doc, "1.000", "10.00", "12.00");
  const std::string rate_warning =
      "Rindas PVN likme atšķiras no klienta kartītes noklusējuma PVN loģikas.";
  const std::string old_check = "PVN pārbaude ir vecāka par 30 dienām.";

  // Never checked: no age warning; the 12 % line is off the domestic 21 %.
  EXPECT_THAT(validate_invoice_business_rules(doc).warnings, ElementsAre(rate_warning));

  clients::Client client = *client_;
  // A boundary pair: one second older than the limit warns, exactly at the limit does not, so the
  // rule is strictly older than 30 days.
  for (const auto& [checked_at, warned] : std::vector<std::pair<std::string, bool>>{
           {"2025-01-30 11:59:59", true}, {"2025-01-30 12:00:00", false}}) {
    SCOPED_TRACE(checked_at);
    client.vat_validation_checked_at = checked_at;
    // update writes only the listed column, leaving the rest of the stored client as it is.
    clients::client_model().update(client, {"vat_validation_checked_at"});
    EXPECT_EQ(count(validate_invoice_business_rules(doc).warnings, old_check), warned ? 1 : 0);
  }

  // A manual client's lines are not compared with its defaults.
  client.transaction_vat_type = "manual";
  // Only this column is written. The stored checked_at keeps the last loop value, which raised no
  // age warning.
  clients::client_model().update(client, {"transaction_vat_type"});
  EXPECT_EQ(count(validate_invoice_business_rules(doc).warnings, rate_warning), 0);
}

// With a 21 % line and a seller without a VAT number, the business rules must report the
// VAT-number error exactly once and name the unknown unit. The mandatory-field check reports only
// the VAT-number error, so unit codes are not part of it.
TEST_F(EinvoiceRulesTest, SellerWithoutVatNumberAndUnknownUnit) {
  companies::CompanyProfile company = *company_;
  company.vat_number.clear();
  companies::save_company_profile(company);
  Invoice doc = ready_invoice();
  add_line(doc, "1.000", "1.00", "21.00", "spainis");
  // false keeps endpoint errors out of the list so the count below sees only the rules under test.
  InvoiceRuleResult rules = validate_invoice_business_rules(doc, false);
  const std::string no_vat = "PVN likme ir lielāka par 0%, bet pārdevējam nav norādīts PVN numurs.";
  EXPECT_EQ(count(rules.errors, no_vat), 1);
  EXPECT_THAT(rules.errors, Contains(::testing::HasSubstr("'spainis'")));
  EXPECT_THAT(validate_mandatory_invoice_fields(doc).errors, ElementsAre(no_vat));
}

TEST_F(EinvoiceRulesTest, StoredTotalOffGivesBothAmountMessagesInOneCheck) {
  Invoice doc = ready_invoice();
  // Only the stored total changes; the lines stay as they were, so the total recalculated from
  // them disagrees.
  doc.total = dec("999.00");
  invoice_model().update(doc, {"total"});
  InvoiceRuleResult xml = validate_invoice_for_xml(doc);
  EXPECT_THAT(xml.errors,
              ElementsAre("Summa ar PVN nesakrīt ar aprēķinu (TaxInclusiveAmount).",
                          "Apmaksājamā summa nesakrīt ar summu ar PVN (PayableAmount)."));
  // The arithmetic check is last. It joins both messages, separated by a space, into one check
  // message, while errors keeps them as two separate entries.
  EXPECT_EQ(xml.checks.back(),
            error_check("Matemātiskā pārbaude",
                        "Summa ar PVN nesakrīt ar aprēķinu (TaxInclusiveAmount). Apmaksājamā "
                        "summa nesakrīt ar summu ar PVN (PayableAmount)."));
}

TEST_F(EinvoiceRulesTest, DocumentWithoutLinesFailsLinesAndAmounts) {
  Invoice doc = make_invoice("REK-250131/1");
  InvoiceRuleResult xml = validate_invoice_for_xml(doc, false);
  EXPECT_THAT(names(xml), Contains("Rēķina rindas=error"));
  // Without lines the final check is the totals check instead of the arithmetic one, and it fails
  // because there is nothing to sum.
  EXPECT_EQ(xml.checks.back(),
            error_check("Kopējās summas", "Kopējās summas nevar pārbaudīt bez rēķina rindām."));
}

TEST_F(EinvoiceRulesTest, CreditInvoiceInheritsBuyerReferenceAndUnitCode) {
  Invoice original = ready_invoice();
  InvoiceEinvoiceMetadata metadata;
  metadata.invoice = original.id;
  metadata.buyer_reference = " PO-17 ";
  invoice_einvoice_metadata_model().insert(metadata);
  // The stored reference " PO-17 " comes back with its surrounding spaces trimmed.
  EXPECT_EQ(resolved_buyer_reference(original), "PO-17");

  Invoice credit = make_invoice("KRE-250131/1-1", "credit");
  credit.original_invoice = original.id;
  // A due date is copied because a credit without one fails the mandatory fields, as
  // MandatoryFieldsOfDocumentTypes shows.
  credit.due_date = original.due_date;
  invoice_model().update(credit, {"original_invoice", "due_date"});
  // The correction line carries a negative price and its own unit "korekcija"; the test expects it
  // to take the XML unit code HUR through its original_line link.
  InvoiceLine correction = add_line(credit, "1.000", "-10.00", "21.00", "korekcija");
  correction.original_line = lines_of(original.id).front().id;
  invoice_line_model().update(correction, {"original_line"});

  EXPECT_EQ(resolved_buyer_reference(credit), "PO-17");
  EXPECT_EQ(line_unit_code_for_xml(correction).unit_code, "HUR");
  InvoiceRuleResult xml = validate_invoice_for_xml(credit);
  EXPECT_TRUE(xml.is_valid()) << ::testing::PrintToString(xml.errors);
  EXPECT_THAT(names(xml), Contains("Oriģinālā rēķina datums=success"));

  Invoice plain = ready_invoice("REK-250131/2");
  // An invoice with no metadata and no original falls back to its own number as the buyer
  // reference.
  EXPECT_EQ(resolved_buyer_reference(plain), "REK-250131/2");
}

TEST_F(EinvoiceRulesTest, MandatoryFieldsOfDocumentTypes) {
  Invoice advance = ready_invoice("PRO-250131/3", "proforma", "sent");
  EXPECT_THAT(validate_mandatory_invoice_fields(advance).errors,
              ElementsAre("XML e-rēķina eksports avansa rēķinam nav pieejams."));
  Invoice credit = make_invoice("KRE-1-1", "credit");
  // A bare credit reports the missing original, the missing due date and the missing lines, in
  // exactly that order.
  EXPECT_THAT(validate_mandatory_invoice_fields(credit).errors,
              ElementsAre("Kredītrēķinam nav piesaistīts oriģinālais rēķins.",
                          "Nav norādīts apmaksas termiņš.", "Rēķinam nav nevienas rindas."));
}

}  // namespace
}  // namespace tarvelo::invoices
