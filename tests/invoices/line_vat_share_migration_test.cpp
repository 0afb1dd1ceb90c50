// Migration 0046: stored documents whose line VAT did not add up to their VAT
// total take the line shares; their totals stay, and documents that fit
// neither rounding are left as they are.
#include "invoices/line_vat_share_migration.h"

#include <gtest/gtest.h>

#include "invoices/invoice_db.h"

namespace tarvelo::invoices {
namespace {

using testing::dec;

class LineVatShareMigrationTest : public testing::InvoiceDb {
 protected:
  LineVatShareMigrationTest() {
    migrate_to_app_ = "invoices";
    migrate_to_name_ = "0045_invoice_client_year_figures";
  }
  void migrate() {
    db::MigrationRunner(db::connection(), registry_)
        .migrate("invoices", "0046_line_vat_shares_of_group_vat");
  }
  // A document whose stored totals are `vat` over lines of `nets` at 21 %,
  // each line with its own rounded VAT.
  Invoice document(const std::string& number, std::string_view type,
                   const std::vector<const char*>& nets, const char* vat) {
    Invoice invoice = stored_document(number, type, "sent", true);
    support::Decimal subtotal = support::Decimal::from_minor(0, 2);
    for (const char* net : nets) {
      const support::Decimal own = (dec(net) * dec("21.00"))
                                       .divide(support::Decimal::from_int(100), 2,
                                               support::Rounding::HalfUp);
      make_line(invoice.id, "1.000", net, own.to_string().c_str());
      subtotal += dec(net);
    }
    invoice.subtotal = subtotal;
    invoice.vat_total = dec(vat);
    invoice.total = subtotal + dec(vat);
    invoice.pdf_out_of_date = false;
    invoice_model().update(invoice, {"subtotal", "vat_total", "total", "pdf_out_of_date"});
    return invoice;
  }
  static std::string figures(const Invoice& invoice) {
    const Invoice stored = *invoice_model().get(invoice.id);
    std::string text = stored.subtotal.to_string() + " " + stored.vat_total.to_string() + " " +
                       stored.total.to_string() + (stored.pdf_out_of_date ? " pdf out" : "");
    for (const InvoiceLine& line : lines_of(invoice.id))
      text += " | " + line.line_subtotal.to_string() + " " + line.line_vat.to_string() + " " +
              line.line_total.to_string();
    return text;
  }
};

TEST_F(LineVatShareMigrationTest, LinesOfADocumentRoundedOncePerRateAddUpToItsVat) {
  // A credit of 2,50 + 2,50 + 10,00 at 21 % as the last round stored it:
  // VAT 3,15 of 15,00 while the lines print 0,53 + 0,53 + 2,10.
  const Invoice credit = document("KRE-261210/1-1", "credit", {"2.50", "2.50", "10.00"}, "3.15");
  // Rounded per line, as before the rate was rounded once: already adds up.
  const Invoice old = document("REK-240101/1", "invoice", {"2.50", "2.50"}, "1.06");
  // Neither rounding gives its stored VAT: left as it is.
  const Invoice odd = document("REK-240101/2", "invoice", {"2.50", "2.50"}, "1.20");
  const std::string old_before = figures(old), odd_before = figures(odd);

  migrate();

  EXPECT_EQ(figures(credit),
            "15.00 3.15 18.15 pdf out | 2.50 0.52 3.02 | 2.50 0.53 3.03 | 10.00 2.10 12.10");
  EXPECT_EQ(figures(old), old_before);
  EXPECT_EQ(figures(odd), odd_before);
}

}  // namespace
}  // namespace tarvelo::invoices
