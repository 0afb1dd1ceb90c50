// Every VAT category the application offers, and credit notes, built from
// stored records and exported by the command: each passes the UBL 2.1 schema,
// the EN 16931 stylesheet and the Peppol pre-check (with only its standing
// warning).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/document_storage.h"
#include "documents/export_fixture.h"
#include "documents/external_xml_validator.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/money/credit_vat.h"
#include "invoices/money/line_vat_allocation.h"
#include "invoices/stored_totals.h"
#include "invoices/xml/validate_invoice_xml_command.h"
#include "shared_data.h"
#include "validation/peppol_precheck.h"
#include "validation/validation_result_json.h"

namespace tarvelo::documents {
namespace {

using testing::LineSpec;

// One parameter of the rules test. The name labels the instance and its printout, country is the
// buyer's country code, line is the line under test, and credit makes the exported document a
// credit note of the invoice built from that line.
struct Case {
  const char* name;
  const char* country;  // the buyer's
  LineSpec line;
  bool credit = false;
};

// gtest prints a parameter through this overload in failure messages, so a failing instance shows
// only its case name instead of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Adds gtest's parameter interface to the export fixture, so each entry of kCases runs
// PassesTheShippedRules once against a fresh database and data home.
class XmlBuilderRulesTest : public testing::ExportDb, public ::testing::WithParamInterface<Case> {};

// Builds seller, buyer and document from stored records and runs the validate-XML command with the
// EN 16931 stylesheet enabled. It then checks the command's printed report, that exactly one run
// was stored for the exported document, and that the stored result is valid with only the two
// standing warnings.
TEST_P(XmlBuilderRulesTest, PassesTheShippedRules) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  const Case& c = GetParam();
  seller();
  buyer(company_->id, c.country);
  // c.country is a const char*, so comparing it with a std::string compares the text; comparing it
  // with the literal would compare pointers.
  if (c.country == std::string("NO")) {
    // Outside the EU: no VAT number, the endpoint by organisation number.
    client_->vat_number = "";
    client_->endpoint_id = "987654321";
    client_->endpoint_scheme = "0192";
    // The edits to client_ are made in memory, so saving them is what lets the export, which is
    // built from stored records, see the Norwegian buyer's endpoint.
    clients::save_client(*client_);
  }
  // For the standard case this invoice is two standard lines: the case's line and a default line
  // of quantity 1.
  invoices::Invoice invoice = final_invoice({c.line, LineSpec().qty("1.000")});
  // For every other category the two-line invoice stays stored under the default number, and a
  // second invoice under its own number, holding only the case's line, becomes the one exported.
  if (c.line.category != "standard") {
    // Most categories allow no other category beside them.
    invoice = final_invoice({c.line}, "INV-250301/2");
  }
  // The credit cases export a credit note that credits the case's line against the invoice above;
  // the other cases export the invoice itself.
  const invoices::Invoice exported = c.credit ? credit_invoice(invoice, {c.line}) : invoice;
  std::ostringstream out;
  // export_settings(true) keeps the shipped EN 16931 stylesheet path, so the EN16931 level really
  // runs here; the command has to return 0.
  ASSERT_EQ(invoices::run_validate_invoice_xml(exported.id, out, export_settings(true)), 0);
  EXPECT_NE(out.str().find("- [OK] EN16931: OK\n"), std::string::npos) << out.str();
  // The report has to end with the downloadable-file line followed by a blank line and the
  // prepared-e-invoice line, in that order.
  EXPECT_NE(out.str().find("Fails ir lejupielādējams: Jā\n\nXML e-rēķins ir sagatavots"),
            std::string::npos);
  const auto runs = runs_of(exported);
  // Exactly one stored run is expected: the export stores one run per attempt, and this document
  // has had only one.
  ASSERT_EQ(runs.size(), 1u);
  // The run keeps its result as serialized text, so it is parsed back before its fields are
  // checked.
  const validation::ValidationResult r =
      validation::parse_validation_result(runs[0].validation_result);
  // On failure, the errors and the stored XML are printed; the run keeps a relative path, which
  // resolve_stored_document_path turns into a readable file.
  EXPECT_TRUE(r.overall_valid) << ::testing::PrintToString(r.errors) << "\n"
                               << tarvelo::testing::read_file(
                                      core::resolve_stored_document_path(runs[0].xml_file));
  // The warnings have to match exactly and in this order: the Peppol pre-check's standing warning,
  // then the skipped external validation. Any other warning fails the case.
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{std::string(validation::PEPPOL_PRECHECK_WARNING),
                                      std::string(EXTERNAL_VALIDATION_SKIPPED_MESSAGE)}));
}

// Each row gives a rate, a category and, where needed, a reason to vat(). The intra-EU rows buy
// from DE, and the export row buys from NO, which takes the Norwegian branch in the test.
// credit_note credits two of the default line.
const Case kCases[] = {
    {"standard", "LV", LineSpec()},
    {"reduced", "LV", LineSpec().vat("12.00", "reduced")},
    {"zero", "LV", LineSpec().vat("0.00", "zero")},
    {"exempt", "LV", LineSpec().vat("0.00", "exempt", "education")},
    {"reverse_charge", "LV", LineSpec().vat("0.00", "reverse_charge", "reverse_charge")},
    {"intra_eu_supply", "DE", LineSpec().vat("0.00", "zero", "eu_supply")},
    {"export", "NO", LineSpec().vat("0.00", "zero", "export")},
    {"not_subject", "LV",
     LineSpec().vat("0.00", "non_taxable", "custom", "Nav PVN apliekams darījums")},
    {"credit_note", "LV", LineSpec().qty("2.000"), true},
    {"credit_note_intra_eu", "DE", LineSpec().vat("0.00", "zero", "eu_supply"), true},
};

// The fourth argument names each instance after Case::name, so names have to stay unique and use
// only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Categories, XmlBuilderRulesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Documents of several categories, paid documents and many small lines: each
// exported by the command passes the official rules; the XML is returned.
class XmlDocumentRulesTest : public testing::ExportDb {
 protected:
  void SetUp() override {
    TARVELO_SKIP_WITHOUT_RULE_FILES();
    ExportDb::SetUp();
  }
  // Runs the command with EN 16931 on and reads the XML named by the newest stored run. It uses
  // EXPECT rather than ASSERT, so the calling test continues after a failure. When no run was
  // stored it returns an empty string, so the callers' has() checks fail instead of reading
  // runs[0].
  std::string exported_passing(const invoices::Invoice& invoice) {
    std::ostringstream out;
    EXPECT_EQ(invoices::run_validate_invoice_xml(invoice.id, out, export_settings(true)), 0)
        << out.str();
    EXPECT_NE(out.str().find("- [OK] EN16931: OK\n"), std::string::npos) << out.str();
    const auto runs = runs_of(invoice);
    if (runs.empty()) return {};
    const std::string xml =
        tarvelo::testing::read_file(core::resolve_stored_document_path(runs[0].xml_file));
    const validation::ValidationResult r =
        validation::parse_validation_result(runs[0].validation_result);
    EXPECT_TRUE(r.overall_valid) << ::testing::PrintToString(r.errors) << "\n" << xml;
    return xml;
  }
  // A plain substring search, not an XML query, so the expected text has to match the builder's
  // exact attribute order and spacing.
  static bool has(const std::string& xml, const std::string& text) {
    return xml.find(text) != std::string::npos;
  }
  // Credits `quantity` of the original line `line` with the net and VAT
  // given, as the credit page would post them; the saved credit.
  static invoices::Invoice credit_return(const invoices::InvoiceLine& line,
                                         const support::Decimal& quantity,
                                         const support::Decimal& net, const support::Decimal& vat) {
    // Copying the original line carries over description, price, unit, category and rate. id 0
    // makes it a new record, original_line ties it to the credited line, and net, VAT and total
    // come from the caller, who therefore decides the rounding; for example, net 2.50 and VAT 0.53
    // give a total of 3.03.
    invoices::InvoiceLine returned = line;
    returned.id = 0;
    returned.original_line = line.id;
    returned.quantity = quantity;
    returned.credit_return_quantity = quantity;
    returned.line_subtotal = net;
    returned.line_vat = vat;
    returned.line_total = net + vat;
    invoices::DocumentDraft draft;
    draft.header.issue_date = tarvelo::testing::ymd(2025, 3, 2);
    draft.header.credit_reason = "return";
    draft.lines.kept = {returned};
    // Saves the credit against the original invoice (line.invoice). A refusal is recorded, but the
    // document is still returned, so callers check that its id is not 0.
    const invoices::DocumentSaveResult saved =
        invoices::credit_document(line.invoice, std::move(draft));
    EXPECT_TRUE(saved.saved) << ::testing::PrintToString(saved.refusals);
    return saved.document;
  }
};

// A Norwegian buyer with no VAT number, billed for a zero-rated export line and an exempt course
// line on one invoice. Both UNCL 5305 categories, G and E, have to appear and the whole invoice
// has to pass.
TEST_F(XmlDocumentRulesTest, AnExportOfGoodsStandsBesideAnExemptCourse) {
  seller();
  buyer(company_->id, "NO");
  client_->vat_number = "";
  client_->endpoint_id = "987654321";
  client_->endpoint_scheme = "0192";
  clients::save_client(*client_);
  invoices::Invoice invoice =
      final_invoice({LineSpec().named("Dators").vat("0.00", "zero", "export"),
                     LineSpec().named("Kurss").vat("0.00", "exempt", "education")});
  const std::string xml = exported_passing(invoice);
  EXPECT_TRUE(has(xml, "<cbc:ID>G</cbc:ID>")) << xml;
  EXPECT_TRUE(has(xml, "<cbc:ID>E</cbc:ID>"));
  // The seller's VAT number stays: an export is zero-rated, not out of scope.
  EXPECT_TRUE(has(xml, "<cbc:CompanyID schemeID=\"VAT\">LV40003000001</cbc:CompanyID>"));
}

// A German buyer billed for an intra-EU supply (K) and a reverse-charge service (AE). The test
// also checks the delivery date and that the delivery location names the buyer's country.
TEST_F(XmlDocumentRulesTest, GoodsAndServicesToAnEuBusiness) {
  seller();
  buyer(company_->id, "DE");
  invoices::Invoice invoice = final_invoice(
      {LineSpec().named("Dators").vat("0.00", "zero", "eu_supply"),
       LineSpec().named("Uzstādīšana").vat("0.00", "reverse_charge", "reverse_charge")});
  const std::string xml = exported_passing(invoice);
  EXPECT_TRUE(has(xml, "<cbc:ID>K</cbc:ID>")) << xml;
  EXPECT_TRUE(has(xml, "<cbc:ID>AE</cbc:ID>"));
  EXPECT_TRUE(has(xml, "<cbc:ActualDeliveryDate>2025-03-01</cbc:ActualDeliveryDate>"));
  const auto location = xml.find("<cac:DeliveryLocation>");
  ASSERT_NE(location, std::string::npos);
  // Cuts the text from DeliveryLocation up to the closing Delivery tag, so the DE check cannot be
  // met by the buyer's own address elsewhere in the document.
  const std::string delivery = xml.substr(location, xml.find("</cac:Delivery>") - location);
  EXPECT_TRUE(has(delivery, "<cbc:IdentificationCode>DE</cbc:IdentificationCode>")) << delivery;
}

// The final invoice is stored as paid, and a proforma under its own number is stored as converted
// into it. The default line is 100.00 net plus 21 % VAT, so 121.00 is prepaid, 0.00 is payable,
// the advance is named in a note, and no pay-by note is written.
TEST_F(XmlDocumentRulesTest, AFinalInvoiceFromAPaidAdvanceAsksForNothing) {
  invoices::Invoice invoice = final_invoice({LineSpec()});
  invoice.status = "paid";
  invoice.paid_at = "2025-03-01 10:00:00";
  // The field list makes update write only these columns, so the rest of the stored invoice stays
  // as final_invoice left it.
  invoices::invoice_model().update(invoice, {"status", "paid_at"});
  invoices::Invoice advance = final_invoice({LineSpec()}, "PRO-250301/1");
  advance.document_type = "proforma";
  advance.status = "converted";
  advance.converted_invoice = invoice.id;
  invoices::invoice_model().update(advance, {"document_type", "status", "converted_invoice"});
  const std::string xml = exported_passing(invoice);
  EXPECT_TRUE(has(xml, "<cbc:PrepaidAmount currencyID=\"EUR\">121.00</cbc:PrepaidAmount>")) << xml;
  EXPECT_TRUE(has(xml, "<cbc:PayableAmount currencyID=\"EUR\">0.00</cbc:PayableAmount>"));
  EXPECT_TRUE(has(xml, "Apmaksāts ar avansa rēķinu PRO-250301/1."));
  EXPECT_FALSE(has(xml, "Samaksa līdz"));
}

TEST_F(XmlDocumentRulesTest, ACreditNoteSaysWhatIsRefundedNotWhenToPay) {
  const invoices::Invoice original = final_invoice({LineSpec()});
  const std::string xml = exported_passing(credit_invoice(original, {LineSpec().qty("2.000")}));
  EXPECT_FALSE(has(xml, "Samaksa līdz")) << xml;
  EXPECT_TRUE(has(xml, "<cbc:Note>Atmaksājamā vai ieskaitāmā summa: 24.20 EUR.</cbc:Note>"));
}

TEST_F(XmlDocumentRulesTest, ManySmallLinesKeepTheVatOfTheirRate) {
  std::vector<LineSpec> lines(200, LineSpec().qty("1.000").costs("0.10").vat("5.00", "reduced"));
  invoices::Invoice invoice = final_invoice(lines);
  // The totals checked next are read from invoice, so this call has set them from its 200 stored
  // lines; 200 × 0.10 gives the 20.00 subtotal.
  testing::store_totals_of_lines(invoice);
  // Each line's VAT rounds 0.005 up; the rate's VAT is taken from 20.00.
  EXPECT_EQ(invoice.subtotal.to_string(), "20.00");
  EXPECT_EQ(invoice.vat_total.to_string(), "1.00");
  EXPECT_EQ(invoice.total.to_string(), "21.00");
  const std::string xml = exported_passing(invoice);
  EXPECT_TRUE(has(xml, "<cbc:TaxAmount currencyID=\"EUR\">1.00</cbc:TaxAmount>")) << xml;
  EXPECT_TRUE(has(xml, "<cbc:PayableAmount currencyID=\"EUR\">21.00</cbc:PayableAmount>"));
}

// 2 x 2,50 at 21 % (6,05) credited line by line: the second credit takes
// what is left of the rate's VAT, 0,52 of 2,50, which the rate's rounding
// allows (a cent from its own 0,53).
TEST_F(XmlDocumentRulesTest, TheLastOfTwoHalfCentCreditsTakesWhatIsLeftOfTheVat) {
  // Each line alone is 2.50 × 21 % = 0.525. allocate_line_vat splits the rate's VAT of 1.05 (21 %
  // of 5.00) between the two lines, and updating each line stores that split before the totals are
  // recomputed.
  invoices::Invoice original =
      final_invoice({LineSpec().qty("1.000").costs("2.50"), LineSpec().qty("1.000").costs("2.50")});
  std::vector<invoices::InvoiceLine> lines = invoices::lines_of(original.id);
  invoices::allocate_line_vat(lines);
  for (invoices::InvoiceLine& line : lines) invoices::invoice_line_model().update(line);
  testing::store_totals_of_lines(original);
  ASSERT_EQ(original.total.to_string(), "6.05");
  // After the loop this holds the second credit. The first credit took 0.53 of the 1.05, so its
  // export shows the 0.52 that is left, and 2.50 + 0.52 = 3.02 payable.
  invoices::Invoice last;
  for (const invoices::InvoiceLine& line : lines) {
    last =
        credit_return(line, line.quantity, line.line_subtotal, support::Decimal::from_minor(53, 2));
    ASSERT_NE(last.id, 0);
  }
  // With both lines fully credited, the original's status has to have moved to credited.
  EXPECT_EQ(invoices::invoice_model().get(original.id)->status, "credited");
  const std::string xml = exported_passing(last);
  const auto at = xml.find("<cac:TaxSubtotal>");
  ASSERT_NE(at, std::string::npos) << xml;
  const std::string subtotal = xml.substr(at, xml.find("</cac:TaxSubtotal>") - at);
  EXPECT_TRUE(has(subtotal, "<cbc:TaxableAmount currencyID=\"EUR\">2.50</cbc:TaxableAmount>"))
      << subtotal;
  EXPECT_TRUE(has(subtotal, "<cbc:TaxAmount currencyID=\"EUR\">0.52</cbc:TaxAmount>"));
  EXPECT_TRUE(has(xml, "<cbc:PayableAmount currencyID=\"EUR\">3.02</cbc:PayableAmount>"));
}

// 1,5 kg x 0,33 (0,50) returned in three credits of 0,5 kg: each return's
// net is its share of the line's rounding (0,17, 0,16, 0,17), half a cent
// off PriceAmount x CreditedQuantity, which the rules allow.
TEST_F(XmlDocumentRulesTest, ReturnsOfAFractionalQuantityTakeTheirShareOfTheLine) {
  // 1.5 × 0.33 = 0.495, which the line rounds to a net of 0.50. Each pass returns 0.5 kg, having
  // already returned n × 0.5 kg: 0 for n = 0, 0.5 for n = 1 and 1.0 for n = 2.
  invoices::Invoice original =
      final_invoice({LineSpec().qty("1.500").costs("0.33").in_unit("kg", "KGM")});
  const invoices::InvoiceLine line = invoices::lines_of(original.id).front();
  const support::Decimal part = tarvelo::testing::dec("0.500");
  std::vector<std::string> nets;
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const support::Decimal returned_net =
        invoices::quantity_return_net(line, part * support::Decimal::from_int(n), part);
    // The VAT is the net times the line's rate, divided by 100 and rounded half up to cents: 0.17
    // at 21 % is 0.0357, which rounds to 0.04, and 0.16 at 21 % is 0.0336, which rounds to 0.03.
    const invoices::Invoice saved =
        credit_return(line, part, returned_net,
                      (returned_net * line.vat_rate)
                          .divide(support::Decimal::from_int(100), 2, support::Rounding::HalfUp));
    ASSERT_NE(saved.id, 0);
    const std::string xml = exported_passing(saved);
    const std::string net = returned_net.to_string(2);
    // Only the start of the element is matched, so the amount has to begin with the return's
    // two-decimal net.
    EXPECT_TRUE(has(xml, "<cbc:LineExtensionAmount currencyID=\"EUR\">" + net)) << xml;
    EXPECT_TRUE(has(xml, "<cbc:PriceAmount currencyID=\"EUR\">0.33</cbc:PriceAmount>")) << xml;
    nets.push_back(net);
  }
  // The three nets add up to exactly the line's 0.50: 0.17 + 0.16 + 0.17.
  EXPECT_THAT(nets, ::testing::ElementsAre("0.17", "0.16", "0.17"));
  EXPECT_EQ(invoices::invoice_model().get(original.id)->status, "credited");
}

}  // namespace
}  // namespace tarvelo::documents
