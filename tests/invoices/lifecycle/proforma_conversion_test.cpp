/*
 * Tests converting a paid proforma into a final invoice, and the refusals of that conversion.
 * validate_proforma_for_conversion returns every refusal reason as a list.
 * convert_paid_proforma_to_invoice stores the final document, marks the proforma converted both in
 * the database and in the passed object, and otherwise throws ProformaConversionError without
 * changing anything. invoice_model().count() checks that refused conversions create no documents.
 */
#include "invoices/lifecycle/proforma_conversion.h"

#include <gtest/gtest.h>

#include "invoices/invoice_rules_db.h"

namespace tarvelo::invoices {
namespace {
using testing::dec;

class ProformaConversionTest : public testing::InvoiceRulesDb {
 protected:
  // Adds a 0 % line (3 x 1.50 = 4.50) to a ready proforma and sets notes and a template, so the
  // test can check that these are carried over.
  Invoice advance(std::string_view status = "sent") {
    Invoice doc = ready_invoice("PRO-250131/2", "proforma", status);
    add_line(doc, "3.000", "1.50", "0");
    doc.notes = "Avanss";
    doc.selected_template = "modern";
    invoice_model().update(doc, {"notes", "selected_template"});
    return doc;
  }
  // Flattens each line's text and amounts into one string, so the two documents' lines compare as
  // plain vectors.
  static std::vector<std::string> line_texts(std::int64_t id) {
    std::vector<std::string> out;
    for (const auto& l : lines_of(id))
      out.push_back(l.description + "|" + l.quantity.to_string() + "|" + l.unit + "|" +
                    l.unit_price.to_string() + "|" + l.vat_rate.to_string() + "|" +
                    l.line_subtotal.to_string() + "|" + l.line_vat.to_string() + "|" +
                    l.line_total.to_string());
    return out;
  }
};

TEST_F(ProformaConversionTest, PayingCreatesThePaidFinalInvoiceAndMarksTheAdvanceConverted) {
  Invoice pro = advance();
  Invoice final_invoice = convert_paid_proforma_to_invoice(pro, true);

  // The final number is derived from the proforma's: PRO-250131/2 becomes REK-250131/2.
  EXPECT_EQ(final_invoice.invoice_number, "REK-250131/2");
  Invoice stored = *invoice_model().get(final_invoice.id);
  EXPECT_EQ(stored.document_type, "invoice");
  EXPECT_EQ(stored.status, "paid");
  EXPECT_EQ(stored.issue_date, pro.issue_date);
  EXPECT_EQ(stored.due_date, pro.due_date);
  EXPECT_EQ(stored.client, pro.client);
  EXPECT_EQ(stored.notes, "Avanss");
  EXPECT_EQ(stored.selected_template, "modern");
  EXPECT_EQ(stored.subtotal, pro.subtotal);
  EXPECT_EQ(stored.vat_total, pro.vat_total);
  // Equals the proforma's total: its ready line comes to 121.00, plus the 4.50 zero-rated line.
  EXPECT_EQ(stored.total, dec("125.50"));
  // No XML status is carried over; the final invoice starts as not generated.
  EXPECT_EQ(stored.xml_validation_status, "not_generated");
  EXPECT_EQ(line_texts(stored.id), line_texts(pro.id));

  // The passed proforma object is updated in place as well as in the database.
  EXPECT_EQ(pro.status, "converted");
  EXPECT_EQ(pro.converted_invoice, stored.id);
  EXPECT_EQ(invoice_model().get(pro.id)->status, "converted");

  // A second conversion finds it converted.
  try {
    convert_paid_proforma_to_invoice(pro, true);
    FAIL() << "converted twice";
  } catch (const ProformaConversionError& e) {
    EXPECT_EQ(std::string(e.what()), "Avansa rēķins jau ir konvertēts par rēķinu.");
  }
  // Only the proforma and its one final invoice exist; the refused second call added nothing.
  EXPECT_EQ(invoice_model().count(), 2u);
}

TEST_F(ProformaConversionTest, TakenFinalNumberRefusesAndChangesNothing) {
  Invoice pro = advance();
  // Occupies the number the conversion would derive.
  make_invoice("REK-250131/2");
  try {
    convert_paid_proforma_to_invoice(pro, true);
    FAIL() << "converted onto a taken number";
  } catch (const ProformaConversionError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Šo avansa rēķinu nevar konvertēt, jo gala rēķina numurs REK-250131/2 jau ir "
              "izmantots citam dokumentam.");
  }
  // The refusal leaves the stored and in-memory status at "sent", and the count of two is the
  // proforma plus the blocking invoice.
  EXPECT_EQ(invoice_model().get(pro.id)->status, "sent");
  EXPECT_EQ(pro.status, "sent");
  EXPECT_EQ(invoice_model().count(), 2u);
}

TEST_F(ProformaConversionTest, RefusalsJoinEveryReasonOnce) {
  Invoice pro = advance();
  InvoiceLine line = lines_of(pro.id).front();
  line.line_total = dec("1.00");
  invoice_line_model().update(line, {"line_total"});
  // Without the second argument the still-"sent" proforma is also refused as unpaid. Both reasons
  // are listed, each once.
  EXPECT_EQ(validate_proforma_for_conversion(pro),
            (std::vector<std::string>{"Pirms konvertēšanas avansa rēķinam jābūt apmaksātam.",
                                      "Rindas kopējā summa nesakrīt ar aprēķinu."}));
  try {
    convert_paid_proforma_to_invoice(pro, true);
    FAIL() << "converted with a wrong line total";
  } catch (const ProformaConversionError& e) {
    // With true, as passed here, only the wrong line total is reported.
    EXPECT_EQ(std::string(e.what()), "Rindas kopējā summa nesakrīt ar aprēķinu.");
  }

  Invoice cancelled = ready_invoice("PRO-250131/5", "proforma", "cancelled");
  // A cancelled proforma is refused even with true.
  EXPECT_EQ(validate_proforma_for_conversion(cancelled, true),
            (std::vector<std::string>{"Atceltu avansa rēķinu nedrīkst apmaksāt un konvertēt."}));
  Invoice final_invoice = ready_invoice("REK-250131/7");
  // A final invoice is refused first for not being a proforma.
  EXPECT_EQ(validate_proforma_for_conversion(final_invoice, true).front(),
            "Konvertēt var tikai avansa rēķinu.");
  // The count of three is the three documents made here; none of the refusals created a document.
  EXPECT_EQ(invoice_model().count(), 3u);
}

}  // namespace
}  // namespace tarvelo::invoices
