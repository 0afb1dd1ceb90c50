/*
 * Tests for the invoice validators: required fields, the PDF readiness gate, stored totals against
 * line arithmetic, and the VAT reference, basis and party rules of single lines. Each test builds
 * stored documents through the InvoiceRulesDb fixture helpers (ready_invoice, make_invoice,
 * add_line, lines_of), edits a field, saves it, and compares the exact message list. ElementsAre
 * pins the order in which the checks report. The same rule is reached both unlabelled (PDF gate)
 * and with a "Rinda N: " line label (XML pre-generation checks).
 */
#include "invoices/lifecycle/invoice_validators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "invoices/invoice_rules_db.h"
#include "invoices/lifecycle/invoice_xml_checks.h"

namespace tarvelo::invoices {
namespace {
using testing::dec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds nothing of its own: the helpers and the stored company_ and client_ records come from
// testing::InvoiceRulesDb.
class InvoiceValidatorsTest : public testing::InvoiceRulesDb {};

// The extra line has quantity 1, price 0.00 and rate 0, so its net, VAT and total are all zero.
// Neither check may treat a zero-valued line as missing data.
TEST_F(InvoiceValidatorsTest, CompleteDocumentIsReadyEvenWithFreeZeroRatedLine) {
  Invoice doc = ready_invoice();
  add_line(doc, "1.000", "0.00", "0");
  EXPECT_THAT(validate_invoice_required_fields(doc), IsEmpty());
  EXPECT_THAT(validate_invoice_ready_for_pdf(doc), IsEmpty());
}

TEST_F(InvoiceValidatorsTest, MissingDataIsListedInCheckOrderWithLineLabels) {
  // The validator is handed only the document, so it sees the profile edits only once the copies
  // are saved back.
  companies::CompanyProfile company = *company_;
  company.name = "   ";  // blanks count as present
  company.registration_number.clear();
  company.iban.clear();
  companies::save_company_profile(company);
  clients::Client client = *client_;
  client.registration_number.clear();
  clients::save_client(client);

  // An empty number and no due date make their messages appear. The currency is cleared and saved
  // with an explicit field list.
  Invoice doc = make_invoice("", "invoice");
  doc.currency.clear();
  invoice_model().update(doc, {"currency"});
  // The empty fifth argument leaves the unit blank. The description is cleared afterwards, giving
  // both line messages.
  InvoiceLine line = add_line(doc, "1.000", "5.00", "21.00", "");
  line.description.clear();
  invoice_line_model().update(line, {"description"});

  // Seller data, bank account and buyer come first, then the document header fields, then per-line
  // messages labelled with the 1-based line number. The blank company name yields no message.
  EXPECT_THAT(validate_invoice_required_fields(doc),
              ElementsAre("Trūkst pārdevēja reģistrācijas numura.",
                          "Rēķinam nav norādīts bankas konts / IBAN.",
                          "Trūkst saņēmēja reģ. Nr. / personas koda.", "Trūkst rēķina numura.",
                          "Trūkst rēķina apmaksas termiņa.", "Trūkst rēķina valūtas.",
                          "Rinda 1: trūkst apraksta.", "Rinda 1: trūkst mērvienības."));

  // Contains, not ElementsAre, because this bare document also fails other checks besides having
  // no lines.
  Invoice empty = make_invoice("REK-250131/9");
  EXPECT_THAT(validate_invoice_required_fields(empty),
              ::testing::Contains("Rēķinam nav nevienas rindas."));
}

TEST_F(InvoiceValidatorsTest, PdfGateForDraftGivesOnlyTheDraftMessage) {
  Invoice doc = make_invoice("", "invoice");  // draft, nothing filled in
  // A draft gets the single draft message even though nothing is filled in; the other checks are
  // not reported alongside it.
  EXPECT_THAT(validate_invoice_ready_for_pdf(doc), ElementsAre(std::string(PDF_DRAFT_MESSAGE)));
}

// The exact comparison refuses one cent; the pre-generation checks allow it.
TEST_F(InvoiceValidatorsTest, LineNetOffByOneCentFailsExactTotalsButNotTolerance) {
  // stored_net overwrites the line's net. xml_fails says whether the exact-arithmetic XML line
  // check must report it.
  struct Case {
    const char* stored_net;
    bool xml_fails;
  };
  // Per the comment above, 100.01 is one cent off the line's computed net and 100.02 is two cents
  // off.
  for (const Case c : {Case{"100.01", false}, Case{"100.02", true}}) {
    SCOPED_TRACE(c.stored_net);
    // Appending the stored net to the number gives each loop pass its own document.
    Invoice doc = ready_invoice("REK-250131/" + std::string(c.stored_net));
    InvoiceLine line = lines_of(doc.id).front();
    line.line_subtotal = dec(c.stored_net);
    invoice_line_model().update(line, {"line_subtotal"});

    // The PDF gate reports the mismatch in both cases, the one-cent case included.
    EXPECT_THAT(validate_invoice_ready_for_pdf(doc),
                ::testing::Contains("Rindas summa bez PVN nesakrīt ar aprēķinu."));
    InvoiceRuleResult xml = validate_invoice_for_xml(doc, false);
    const std::string line_message =
        "Rinda 1: rindas summa bez PVN nesakrīt ar aprēķinu quantity * unit_price = "
        "line_extension_amount.";
    // The labelled XML line message appears exactly once for two cents, and not at all for one.
    EXPECT_EQ(std::count(xml.errors.begin(), xml.errors.end(), line_message), c.xml_fails ? 1 : 0);
    // Within the tolerance nothing else fails either: the sums differ by the same cent.
    EXPECT_EQ(xml.is_valid(), !c.xml_fails) << ::testing::PrintToString(xml.errors);
  }
}

// A credit's return of a quantity takes its share of the line's rounding
// (0,5 kg x 0,33 may be 0,16): its net may be a cent off its own, with VAT
// and total of that net; two cents, or a cent on any other line, is refused.
TEST_F(InvoiceValidatorsTest, AReturnsNetMayBeACentOffItsOwn) {
  // correction is stored as the line's credit_correction_type. accepted tells whether
  // validate_invoice_totals must return no messages.
  struct Case {
    const char *type, *correction, *net;
    bool accepted;
  };
  // 0.500 x 0.33 = 0.165, so the line's own net is 0.17. For a credit returning a quantity, 0.16
  // and 0.18 (one cent either way) pass and 0.15 (two cents) fails. A price correction, or a final
  // invoice, is refused at 0.16.
  for (const Case c :
       {Case{"credit", "quantity", "0.16", true}, Case{"credit", "quantity", "0.18", true},
        Case{"credit", "quantity", "0.15", false}, Case{"credit", "price", "0.16", false},
        Case{"invoice", "quantity", "0.16", false}}) {
    SCOPED_TRACE(std::string(c.type) + " " + c.correction + " " + c.net);
    Invoice doc = make_invoice("D-" + std::string(c.type) + c.correction + c.net, c.type);
    InvoiceLine line = add_line(doc, "0.500", "0.33", "21.00", "kg");  // 0,17 of its own
    line.credit_correction_type = c.correction;
    line.line_subtotal = dec(c.net);
    // VAT and total are rebuilt from the stored net, so only the net departs from the line's
    // arithmetic. For example 0.16 x 21 / 100 = 0.0336, rounded half-up to 0.03, giving a total of
    // 0.19.
    line.line_vat = (line.line_subtotal * line.vat_rate)
                        .divide(support::Decimal::from_int(100), 2, support::Rounding::HalfUp);
    line.line_total = line.line_subtotal + line.line_vat;
    invoice_line_model().update(line);
    // Header totals are set to the line sums so that any message can only come from the line
    // check. The document is read back so the validator gets those stored totals.
    testing::store_totals_of_lines(doc);
    const MessageList errors = validate_invoice_totals(*invoice_model().get(doc.id));
    if (c.accepted)
      EXPECT_THAT(errors, IsEmpty());
    else
      EXPECT_THAT(errors, ::testing::Contains("Rindas summa bez PVN nesakrīt ar aprēķinu."));
  }
}

TEST_F(InvoiceValidatorsTest, StoredTotalsThatDisagreeAreNamed) {
  Invoice doc = ready_invoice();
  // ready_invoice already holds one line; this adds a second at 10.00 and 21 %, whose own VAT is
  // 2.10 and total 12.10.
  add_line(doc, "1.000", "10.00", "21.00");
  doc.subtotal = dec("1.00");
  doc.vat_total = dec("2.00");
  doc.total = dec("3.00");
  invoice_model().update(doc, {"subtotal", "vat_total", "total"});
  // The line just added: its stored VAT 2.00 and total 9.99 both disagree with 2.10 and 12.10.
  InvoiceLine second = lines_of(doc.id).back();
  second.line_vat = dec("2.00");
  second.line_total = dec("9.99");
  invoice_line_model().update(second, {"line_vat", "line_total"});

  // Header messages come first (net, VAT, total), then the line VAT and line total messages, each
  // once.
  EXPECT_THAT(validate_invoice_totals(doc),
              ElementsAre("Kopējā rēķina summa bez PVN nesakrīt ar rindu summām.",
                          "Kopējā PVN summa nesakrīt ar rindu PVN summām.",
                          "Kopējā rēķina summa nesakrīt ar rindu summām.",
                          "Rindas PVN summa nesakrīt ar aprēķinu.",
                          "Rindas kopējā summa nesakrīt ar aprēķinu."));
}

TEST_F(InvoiceValidatorsTest, LineVatReferenceRules) {
  struct Case {
    const char* rate;
    const char* category;
    const char* reference;
    std::vector<std::string> expected;
  };
  // Unlabelled because validate_line_vat_reference is called below without a label.
  const std::string structured = "strukturēta PVN atsauce izmantojama tikai 0% PVN rindām.";
  const std::vector<Case> cases = {
      {"21.00", "standard", "", {}},
      {"0.00", "zero", "eu_supply", {}},
      {"0.00", "reverse_charge", "reverse_charge", {}},
      {"21.00", "standard", "eu_supply", {structured}},
      {"0.00", "exempt", "", {"PVN kategorijai E jānorāda PVN atsauce/pamatojums."}},
      {"21.00",
       "standard",
       "Kāds pamatojums",
       {"PVN kategorijai S XML nedrīkst norādīt TaxExemptionReason."}},
  };
  // The cases show the rules: a structured reference such as eu_supply is only allowed on a 0 %
  // line; an exempt line needs a reference; a standard line may not carry a free-text reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " " + c.reference);
    InvoiceLine line;
    line.vat_rate = dec(c.rate);
    line.vat_category = c.category;
    line.vat_reference = c.reference;
    EXPECT_EQ(validate_line_vat_reference(line), c.expected);
    // The printed basis never carries the e-invoice's own rules.
    if (std::string_view(c.reference) == "Kāds pamatojums")
      EXPECT_EQ(validate_line_vat_basis(line), MessageList{});
    else
      EXPECT_EQ(validate_line_vat_basis(line), c.expected);
  }
  InvoiceLine service;
  service.vat_rate = dec("0.00");
  service.vat_category = "reverse_charge";
  service.vat_reference = "service_eu";
  // With a label, each message is prefixed "Rinda 2: ". Only the first message is compared.
  MessageList labelled = validate_line_vat_reference(service, "Rinda 2");
  ASSERT_FALSE(labelled.empty());
  EXPECT_EQ(labelled.front(),
            "Rinda 2: PVN atsauce 'Pakalpojumu sniegšana ES' šajā XML fāzē nav apstiprināta. "
            "Izvēlies reverse charge, citu strukturētu atsauci vai citu pamatojumu ar atbilstošu "
            "PVN kategoriju.");
}

// A structured reference on a 21 % line: unlabelled in the PDF gate, labelled
// in the pre-generation checks.
TEST_F(InvoiceValidatorsTest, PdfGateJoinsVatLogicWithoutLabels) {
  // The ready invoice's first line is at 21 %, so setting eu_supply on it breaks the 0 %-only
  // rule.
  Invoice doc = ready_invoice();
  InvoiceLine line = lines_of(doc.id).front();
  line.vat_reference = "eu_supply";
  invoice_line_model().update(line, {"vat_reference"});
  EXPECT_THAT(validate_invoice_ready_for_pdf(doc),
              ElementsAre("strukturēta PVN atsauce izmantojama tikai 0% PVN rindām."));
  EXPECT_THAT(
      validate_invoice_for_xml(doc, false).errors,
      ::testing::Contains("Rinda 1: strukturēta PVN atsauce izmantojama tikai 0% PVN rindām."));
}

// An intra-EU supply needs both VAT numbers; exempt, reverse-charge and
// export lines the seller's; each fault names its line.
TEST_F(InvoiceValidatorsTest, LineVatPartiesNameTheLineTheExportWouldRefuse) {
  // Builds a bare line carrying only the three VAT fields the party check reads.
  auto line = [](const char* rate, const char* category, const char* reference) {
    InvoiceLine l;
    l.vat_rate = dec(rate);
    l.vat_category = category;
    l.vat_reference = reference;
    return l;
  };
  const std::vector<InvoiceLine> lines = {
      line("21.00", "standard", ""),       line("0.00", "zero", "eu_supply"),
      line("0.00", "exempt", "education"), line("0.00", "reverse_charge", "reverse_charge"),
      line("0.00", "zero", "export"),      line("0.00", "zero", ""),
  };
  EXPECT_EQ(validate_line_vat_parties(lines, "LV40003000001", "DE123456789"), MessageList{});
  EXPECT_THAT(validate_line_vat_parties(lines, "LV40003000001", " "),
              ElementsAre("Rinda 2: ES preču piegādes rindai (0% PVN) klientam jābūt norādītam "
                          "PVN numuram. Bez tā piemēro PVN likmi."));
  EXPECT_THAT(
      validate_line_vat_parties(lines, "", "DE123456789"),
      ElementsAre(
          "Rinda 2: ES preču piegādes rindai uzņēmuma rekvizītos jānorāda pārdevēja PVN numurs.",
          "Rinda 3: no PVN atbrīvotai rindai uzņēmuma rekvizītos jānorāda pārdevēja PVN numurs.",
          "Rinda 4: apgrieztās maksāšanas rindai uzņēmuma rekvizītos jānorāda pārdevēja PVN "
          "numurs.",
          "Rinda 5: preču eksporta rindai uzņēmuma rekvizītos jānorāda pārdevēja PVN numurs."));
}

}  // namespace
}  // namespace tarvelo::invoices
