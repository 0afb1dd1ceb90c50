/*
 * Exercises the XML builder on its own, with no export, files or validation runs. Invoices and
 * credit notes are built from records the EinvoiceDb fixture stores, and the output is compared
 * byte for byte with the example documents or read back through XPath over the UBL namespaces.
 * Faults are expected to surface as XmlBuildError messages, which build_error returns as plain
 * strings.
 */
#include "documents/xml_builder.h"

#include <gtest/gtest.h>

#include "documents/einvoice_db.h"
#include "validation/peppol_precheck.h"
#include "validation/services.h"
#include "validation/ubl_document.h"

namespace tarvelo::documents {
namespace {

using testing::LineSpec;

class XmlBuilderTest : public testing::EinvoiceDb {
 protected:
  // The texts an expression selects in `xml`.
  static std::vector<std::string> at(const std::string& xml, const std::string& expression) {
    // Parses with the same parser and namespace map the validation uses, then returns the text of
    // each selected node in document order, or an empty list when nothing matches.
    xml::Document doc = validation::parse_document(xml);
    return xml::XPath(doc, validation::ubl_namespaces()).texts(expression);
  }
  using Texts = std::vector<std::string>;

  // Picks the credit-note or invoice builder from is_credit_note and returns the XmlBuildError
  // message. A successful build returns "(built)", so a test expecting a fault shows that string;
  // any other exception type passes through.
  static std::string build_error(const invoices::Invoice& invoice, XmlBuildOptions options = {}) {
    try {
      if (invoice.is_credit_note()) {
        build_credit_note_xml(invoice, options);
      } else {
        build_invoice_xml(invoice, options);
      }
    } catch (const XmlBuildError& e) {
      return e.what();
    }
    return "(built)";
  }
};

// Byte-for-byte equality with the examples, so any change in element order, formatting or
// whitespace fails here. The credit note built from its stored line raises no unit warnings.
TEST_F(XmlBuilderTest, InvoiceAndCreditNoteAreWrittenAsTheExamples) {
  invoices::Invoice invoice = final_invoice({LineSpec()});
  EXPECT_EQ(build_invoice_xml(invoice).bytes, validation::testing::invoice_xml());

  invoices::Invoice credit = credit_invoice(invoice, {LineSpec().qty("2.000")});
  BuiltXml built = build_credit_note_xml(credit);
  EXPECT_EQ(built.bytes, validation::testing::credit_note_xml());
  EXPECT_TRUE(built.unit_warnings.empty());
}

// The buyer's VAT number is given with spaces, lower case and padding, and has to come out as
// LV40003000002. An empty first address line makes the postal address's cbc children the street
// and city parts of the legal address. The quotes, ampersand and angle brackets in the name have
// to read back unchanged.
TEST_F(XmlBuilderTest, ValuesReferencesAndParties) {
  seller();
  clients::Client client = buyer(company_->id);
  client.vat_number = " lv 4000 3000002 ";
  client.address_line1 = "";
  client.legal_address = "Lāčplēša iela 2, Rīga, Latvija";
  client.email = "";
  client.name = "SIA \"A&B\" <Pircējs>";
  clients::save_client(client);
  invoices::Invoice invoice =
      final_invoice({LineSpec().qty("10.000"), LineSpec().qty("2.500").costs("4.00"),
                     LineSpec().qty("0.125").costs("8.00")});
  std::string xml = build_invoice_xml(invoice).bytes;
  // Quantities lose their trailing zeros. The lines are 10 × 10.00, 2.5 × 4.00 and 0.125 × 8.00,
  // giving 111.00 net; adding 23.31 of VAT at 21 % gives 134.31 payable.
  EXPECT_EQ(at(xml, "//cbc:InvoicedQuantity"), (Texts{"10", "2.5", "0.125"}));
  EXPECT_EQ(at(xml, "//cac:InvoiceLine/cbc:ID"), (Texts{"1", "2", "3"}));
  // With no reference stored, BuyerReference falls back to the invoice number.
  EXPECT_EQ(at(xml, "/*/cbc:BuyerReference"), Texts{"INV-250301/1"});
  EXPECT_EQ(at(xml, "//cac:AccountingCustomerParty//cac:PartyTaxScheme/cbc:CompanyID"),
            Texts{"LV40003000002"});
  EXPECT_EQ(at(xml, "//cac:AccountingCustomerParty//cac:PostalAddress/cbc:*"),
            (Texts{"Lāčplēša iela 2", "Rīga"}));
  EXPECT_EQ(at(xml, "//cac:AccountingCustomerParty//cbc:RegistrationName"), Texts{client.name});
  EXPECT_EQ(at(xml, "//cac:AccountingCustomerParty//cac:Contact"), Texts{});
  EXPECT_EQ(at(xml, "/*/cac:LegalMonetaryTotal/cbc:PayableAmount"), Texts{"134.31"});
  EXPECT_EQ(at(xml, "/*/cac:LegalMonetaryTotal/cbc:PayableAmount/@currencyID"), Texts{"EUR"});

  // The buyer reference is trimmed to PO-17 and replaces the invoice-number fallback. The
  // accounting cost is written, and the empty order reference leaves no order, contract or project
  // element.
  set_references(invoice, testing::references(" PO-17 ", "", "4410"));
  xml = build_invoice_xml(invoice).bytes;
  EXPECT_EQ(at(xml, "/*/cbc:BuyerReference"), Texts{"PO-17"});
  EXPECT_EQ(at(xml, "/*/cbc:AccountingCost"), Texts{"4410"});
  EXPECT_EQ(at(xml,
               "/*/cac:OrderReference | /*/cac:ContractDocumentReference | "
               "/*/cac:ProjectReference"),
            Texts{});

  client.vat_number = "";
  clients::save_client(client);
  // Built with the option off and no buyer VAT number, the buyer gets no tax scheme and no
  // EndpointID is written anywhere, while the seller's VAT CompanyID stays.
  xml = build_invoice_xml(invoice, XmlBuildOptions{false}).bytes;
  EXPECT_EQ(at(xml, "//cac:AccountingCustomerParty//cac:PartyTaxScheme"), Texts{});
  EXPECT_EQ(at(xml, "//cbc:EndpointID"), Texts{});
  EXPECT_EQ(at(xml, "//cac:AccountingSupplierParty//cbc:CompanyID[@schemeID='VAT']"),
            Texts{"LV40003000001"});
}

TEST_F(XmlBuilderTest, TaxBreakdownIsGroupedInFirstLineOrder) {
  invoices::Invoice invoice =
      final_invoice({LineSpec(), LineSpec().vat("0.00", "zero", "eu_supply"),
                     LineSpec().costs("5.00"), LineSpec().vat("0.00", "exempt", "custom", "A"),
                     LineSpec().vat("0.00", "exempt", "custom", "B")});
  const std::string xml = build_invoice_xml(invoice).bytes;
  const std::string subtotal = "/*/cac:TaxTotal/cac:TaxSubtotal";
  EXPECT_EQ(at(xml, subtotal + "/cac:TaxCategory/cbc:ID"), (Texts{"S", "K", "E", "E"}));
  EXPECT_EQ(at(xml, subtotal + "/cbc:TaxableAmount"),
            (Texts{"150.00", "100.00", "100.00", "100.00"}));
  EXPECT_EQ(at(xml, subtotal + "/cbc:TaxAmount"), (Texts{"31.50", "0.00", "0.00", "0.00"}));
  // The second group is the intra-EU supply (K), written at a 0.00 percent.
  EXPECT_EQ(at(xml, subtotal + "[2]/cac:TaxCategory/cbc:Percent"), Texts{"0.00"});
  const auto reasons = at(xml, subtotal + "/cac:TaxCategory/cbc:TaxExemptionReason");
  ASSERT_EQ(reasons.size(), 3u);
  EXPECT_NE(reasons[0].find("138. panta"), std::string::npos);
  EXPECT_EQ(reasons[1], "A");
  EXPECT_EQ(reasons[2], "B");
  // The reason stays in the breakdown; the intra-EU supply names its delivery.
  EXPECT_EQ(at(xml, "//cac:ClassifiedTaxCategory/cbc:TaxExemptionReason"), Texts{});
  EXPECT_EQ(at(xml, "/*/cac:Delivery/cbc:ActualDeliveryDate"), Texts{"2025-03-01"});
  EXPECT_EQ(at(xml, "/*/cac:Delivery//cbc:IdentificationCode"), Texts{"LV"});
}

// The credit starts with no lines and gets one line in the "korekcija" unit with no code of its
// own, tied to the original line. The return reason becomes the note, the buyer and order
// references and the billing reference come from the original, and the credited quantity is
// written with the original line's H87 code.
TEST_F(XmlBuilderTest, CreditNoteWritesAbsoluteValuesAndTheOriginalsUnitAndReference) {
  invoices::Invoice original = final_invoice({LineSpec()});
  set_references(original, testing::references("PO-17", "ORD-1"));
  invoices::InvoiceLine original_line = invoices::lines_of(original.id).front();
  invoices::Invoice credit = credit_invoice(original, {});
  credit.credit_reason = "return";
  // Stores the reason on the credit before the build, which works from the stored credit.
  invoices::invoice_model().update(credit);
  add_line(credit, LineSpec().qty("2.000").in_unit("korekcija", ""), original_line.id);
  const std::string xml = build_credit_note_xml(credit).bytes;
  EXPECT_EQ(at(xml, "/*/cbc:Note"), Texts{"Preces atgriešana"});
  EXPECT_EQ(at(xml, "/*/cbc:BuyerReference"), Texts{"PO-17"});
  EXPECT_EQ(at(xml, "/*/cac:OrderReference/cbc:ID"), Texts{"ORD-1"});
  EXPECT_EQ(at(xml, "/*/cac:BillingReference/cac:InvoiceDocumentReference/cbc:*"),
            (Texts{"INV-250301/1", "2025-03-01"}));
  EXPECT_EQ(at(xml, "//cbc:CreditedQuantity"), Texts{"2"});
  EXPECT_EQ(at(xml, "//cbc:CreditedQuantity/@unitCode"), Texts{"H87"});
  // Two of the default line: 20.00 net, 4.20 VAT at 21 % and 24.20 payable.
  EXPECT_EQ(at(xml, "/*/cac:TaxTotal/cbc:TaxAmount"), Texts{"4.20"});
  EXPECT_EQ(at(xml, "//cac:TaxSubtotal/cbc:TaxableAmount"), Texts{"20.00"});
  EXPECT_EQ(at(xml, "/*/cac:LegalMonetaryTotal/cbc:PayableAmount"), Texts{"24.20"});
  EXPECT_EQ(at(xml, "//cac:CreditNoteLine/cbc:LineExtensionAmount"), Texts{"20.00"});
}

TEST_F(XmlBuilderTest, FaultsStopTheBuildWithTheirMessages) {
  invoices::Invoice invoice = final_invoice({LineSpec()});
  // The due date is cleared only on this copy; the stored invoice keeps it, which is why the
  // endpoint checks below reload the invoice to get past this fault.
  invoice.due_date.reset();
  EXPECT_EQ(build_error(invoice), "Nav norādīts apmaksas termiņš.");

  invoices::Invoice exempt =
      final_invoice({LineSpec().named("Kurss").vat("0.00", "exempt")}, "INV-250301/2");
  EXPECT_EQ(build_error(exempt),
            "PVN kategorijai E rindā 'Kurss' jānorāda PVN atsauce/pamatojums.");

  invoices::Invoice unit = final_invoice({LineSpec().in_unit("spainis", "")}, "INV-250301/3");
  EXPECT_NE(build_error(unit).find("spainis"), std::string::npos);

  invoices::Invoice orphan = credit_invoice(invoice, {LineSpec()});
  // original_invoice is cleared only in memory, on a credit that otherwise builds.
  orphan.original_invoice = 0;
  EXPECT_EQ(build_error(orphan), "Kredītrēķinam nav piesaistīts oriģinālais rēķins.");

  client_->registration_number = "";
  client_->endpoint_scheme = "0218";  // the registration number scheme
  clients::save_client(*client_);
  // First shows that the resolver itself rejects this client, so the equality below cannot pass by
  // comparing two empty messages.
  EXPECT_FALSE(
      invoices::resolve_endpoint_identifier(invoices::endpoint_party_of(*client_)).error.empty());
  // With scheme 0218 and no registration number, the build fails with the same text that the
  // resolver gives for the buyer role.
  EXPECT_EQ(build_error(invoices::invoice_model().get(invoice.id).value()),
            invoices::resolve_endpoint_identifier(invoices::endpoint_party_of(*client_),
                                                  invoices::EndpointRole::buyer)
                .error);
  // With the option off the endpoint is not resolved, so the empty identifier reaches the generic
  // empty-cbc:ID check instead.
  EXPECT_EQ(build_error(invoices::invoice_model().get(invoice.id).value(), XmlBuildOptions{false}),
            "XML elements cbc:ID nedrīkst būt tukšs.");
}

TEST_F(XmlBuilderTest, AStoredTextXmlCannotCarryNamesItsFieldAndRecord) {
  invoices::Invoice invoice = final_invoice({LineSpec().named("Darbs")});
  // The name carries escape and bell bytes; the message quotes the name without them and names
  // both the field and the client.
  client_->name = "SIA \x1b[31mA\x07";
  clients::save_client(*client_);
  EXPECT_EQ(build_error(invoice),
            "Klients “SIA [31mA”: laukā “Nosaukums” ir rakstzīme, ko e-rēķinā nevar ierakstīt. "
            "Izlabojiet šo lauku.");
  // Restoring the name means the next fault can only come from the line.
  client_->name = "SIA A";
  clients::save_client(*client_);

  auto line = invoices::lines_of(invoice.id).front();
  line.description = "Darbs\xEF\xBF\xBF";
  invoices::invoice_line_model().update(line, {"description"});
  // Line faults are reported by invoice number and 1-based line position.
  EXPECT_EQ(build_error(invoice), "Rēķins " + invoice.invoice_number +
                                      ", 1. rinda: laukā “Apraksts” ir rakstzīme, ko e-rēķinā "
                                      "nevar ierakstīt. Izlabojiet šo lauku.");
}

}  // namespace
}  // namespace tarvelo::documents
