// Migrations 0049 and 0050 in a data home where the earlier line-VAT step
// re-shared the lines of documents the buyer holds and the earlier release's
// user then went on using them (a status move, a PDF made again, an edit):
// each document whose lines nobody changed since gets the line VAT its PDF
// printed back, and the reports count every line at a figure that adds up to
// its document's stored totals.
#include "invoices/migrations/untouched_lines_repair_migration.h"

#include <gtest/gtest.h>

#include "invoices/migrations/earlier_documents.h"
#include "invoices/migrations/line_figure_migration.h"

namespace tarvelo::invoices {
namespace {

using testing::dec;

class UntouchedLinesRepairMigrationTest : public testing::EarlierDocumentsTest {
 protected:
  UntouchedLinesRepairMigrationTest() {
    migrate_to_app_ = "invoices";
    migrate_to_name_ = "0048_handed_out_documents_as_handed_out";
  }
  void SetUp() override {
    EarlierDocumentsTest::SetUp();
    set_now("2025-02-01 10:00:00");
  }
  // The earlier line-VAT step ran at 2025-02-02 10:00; what follows happens after.
  void upgrade_ran() {
    db::connection().execute(
        "UPDATE db_migrations SET applied_at = '2025-02-02 10:00:00.000' "
        "WHERE name = '0046_line_vat_shares_of_group_vat'");
    set_now("2025-02-03 10:00:00");
  }
  void migrate(const char* name) {
    db::MigrationRunner(db::connection(), registry_).migrate("invoices", name);
  }
  static std::string figures(const Invoice& invoice) {
    std::string text;
    for (const db::Row& row : db::connection().query(
             "SELECT COALESCE(figure_total, line_total) FROM invoices_invoiceline "
             "WHERE invoice_id = ? ORDER BY id",
             invoice.id))
      text += (text.empty() ? "" : " ") + std::to_string(row.get_int(0));
    return text;
  }
};

TEST_F(UntouchedLinesRepairMigrationTest, LinesNobodyChangedSinceGetBackTheVatTheirPdfPrinted) {
  const Invoice paid_since = shared_document("REK-1", "sent", true);
  const Invoice made_again = shared_document("REK-2", "sent", true);
  const Invoice edited = shared_document("REK-3", "sent", true);
  const Invoice prepared = shared_document("REK-4", "prepared", false);
  upgrade_ran();
  // Used after the upgrade: a payment (the document changes, its lines not),
  // a PDF made again of the shared lines, an edit that wrote the lines.
  Invoice paid = *invoice_model().get(paid_since.id);
  paid.status = "paid";
  paid.paid_at = "2025-02-03 10:00:00";
  invoice_model().update(paid);
  Invoice remade = *invoice_model().get(made_again.id);
  remade.pdf_out_of_date = false;
  invoice_model().update(remade);
  for (InvoiceLine line : lines_of(edited.id)) invoice_line_model().update(line);

  migrate("0049_untouched_lines_as_handed_out");

  EXPECT_EQ(line_vat(paid_since), "current 0.53/3.03 0.53/3.03");
  // Its PDF, made since, prints the shares: they stay, as does the edit's.
  EXPECT_EQ(line_vat(made_again), "current 0.52/3.02 0.53/3.03");
  EXPECT_EQ(line_vat(edited), "pdf out 0.52/3.02 0.53/3.03");
  EXPECT_EQ(line_vat(prepared), "current 0.52/3.02 0.53/3.03");  // nobody holds it
  // Once more changes nothing.
  restore_untouched_line_vat(db::connection());
  EXPECT_EQ(line_vat(paid_since), "current 0.53/3.03 0.53/3.03");
  EXPECT_EQ(line_vat(made_again), "current 0.52/3.02 0.53/3.03");

  // The reports count the restored lines at their shares of the stored 6,05;
  // every other document at its line totals.
  migrate("0050_kept_line_figures");
  EXPECT_EQ(figures(paid_since), "302 303");
  EXPECT_EQ(figures(made_again), "302 303");
  keep_stored_line_figures(db::connection());
  EXPECT_EQ(figures(paid_since), "302 303");
  EXPECT_EQ(db::connection()
                .query_one("SELECT SUM(amount) FROM invoices_invoicelinefigure WHERE paid = 1")
                ->get_int(0),
            605);
  // An edit that changes the lines stores figures that add up: the kept ones go.
  forget_kept_line_figures(paid_since.id);
  EXPECT_EQ(figures(paid_since), "303 303");
}

TEST_F(UntouchedLinesRepairMigrationTest, APdfMarkOfAChangedClientStays) {
  const Invoice sent = shared_document("REK-1", "sent", true);
  upgrade_ran();
  auto client = clients::client_model().get(client_id()).value();
  client.name = "SIA Jaunais";
  clients::client_model().update(client);

  migrate("0049_untouched_lines_as_handed_out");

  // The lines are as printed again; the PDF names the earlier client.
  EXPECT_EQ(line_vat(sent), "pdf out 0.53/3.03 0.53/3.03");
}

}  // namespace
}  // namespace tarvelo::invoices
