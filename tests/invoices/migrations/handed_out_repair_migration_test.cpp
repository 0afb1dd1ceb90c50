// Migration 0048 in a data home where the earlier line-VAT and credit-party
// steps already ran as they once did: what they changed of documents the
// buyer may hold is put back where the database can tell, and nothing else.
#include "invoices/migrations/handed_out_repair_migration.h"

#include <gtest/gtest.h>

#include "invoices/migrations/earlier_documents.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/lifecycle/issued_parties.h"

namespace tarvelo::invoices {
namespace {

using testing::dec;

class HandedOutRepairMigrationTest : public testing::EarlierDocumentsTest {
 protected:
  HandedOutRepairMigrationTest() {
    migrate_to_app_ = "invoices";
    migrate_to_name_ = "0047_credit_invoice_parties";
  }
  void SetUp() override {
    EarlierDocumentsTest::SetUp();
    set_now("2025-02-01 10:00:00");
  }
  // The earlier steps ran at 2025-02-02 10:00; what follows happens after.
  void upgrade_ran() {
    db::connection().execute(
        "UPDATE db_migrations SET applied_at = '2025-02-02 10:00:00.000' "
        "WHERE name IN ('0046_line_vat_shares_of_group_vat', '0047_credit_invoice_parties')");
    set_now("2025-02-03 10:00:00");
  }
  void migrate() {
    db::MigrationRunner(db::connection(), registry_)
        .migrate("invoices", "0048_handed_out_documents_as_handed_out");
  }
  static void made_files(const Invoice& document) {
    Invoice stored = *invoice_model().get(document.id);
    stored.pdf_file = "exports/2025-01-31/" + stored.invoice_number + ".pdf";
    stored.xml_file = "exports/2025-01-31/" + stored.invoice_number + ".xml";
    invoice_model().update(stored, {"pdf_file", "xml_file"});
  }
};

TEST_F(HandedOutRepairMigrationTest, AHandedOutDocumentGetsBackTheLineVatItsPdfPrints) {
  const Invoice sent = shared_document("REK-1", "sent", true);
  const Invoice prepared = shared_document("REK-2", "prepared", false);
  const Invoice touched = shared_document("REK-3", "sent", true);
  upgrade_ran();
  // Changed after the upgrade: what the earlier step left is no longer all.
  Invoice later = *invoice_model().get(touched.id);
  later.notes = "Mainīts";
  invoice_model().update(later);

  migrate();

  EXPECT_EQ(line_vat(sent), "current 0.53/3.03 0.53/3.03");
  EXPECT_EQ(line_vat(prepared), "current 0.52/3.02 0.53/3.03");  // its shares stand
  EXPECT_EQ(line_vat(touched), "pdf out 0.52/3.02 0.53/3.03");
}

TEST_F(HandedOutRepairMigrationTest, ACreditNamesTheBuyerItsFilesWereMadeWith) {
  Invoice original = stored_document("REK-1", "invoice", "sent", false);
  keep_issued_parties(original);
  const auto credit_of = [&](const std::string& number) {
    Invoice credit = stored_document(number, "credit", "prepared", false);
    credit.original_invoice = original.id;
    invoice_model().update(credit, {"original_invoice"});
    return credit;
  };
  const Invoice unchanged_since = credit_of("KRE-1-1");
  const Invoice without_files = credit_of("KRE-1-2");
  rename_client("SIA Jaunais");  // before the credit's files were made
  made_files(unchanged_since);
  // As the earlier step did: every credit took its original's copy.
  db::connection().execute(
      "INSERT INTO invoices_invoiceparties (invoice_id, company_data, client_data, taken_at) "
      "SELECT c.id, p.company_data, p.client_data, p.taken_at FROM invoices_invoice c "
      "JOIN invoices_invoiceparties p ON p.invoice_id = c.original_invoice_id "
      "WHERE c.document_type = 'credit'");
  upgrade_ran();

  migrate();

  EXPECT_EQ(buyer(unchanged_since), "SIA Jaunais");
  EXPECT_FALSE(invoice_model().get(unchanged_since.id)->pdf_out_of_date);
  EXPECT_EQ(buyer(without_files), "SIA Pircējs");  // nothing printed: as its invoice
  EXPECT_EQ(files_out_of_date_notice(unchanged_since), "");
}

TEST_F(HandedOutRepairMigrationTest, ACreditWhoseBuyerChangedSinceIsMarkedWithWhy) {
  Invoice original = stored_document("REK-1", "invoice", "sent", false);
  keep_issued_parties(original);
  Invoice credit = stored_document("KRE-1-1", "credit", "prepared", false);
  credit.original_invoice = original.id;
  invoice_model().update(credit, {"original_invoice"});
  rename_client("SIA Jaunais");
  made_files(credit);
  keep_credit_parties(credit, original);
  upgrade_ran();
  rename_client("SIA Vēl jaunāks");  // after the upgrade: the files' buyer is unknown

  migrate();

  const Invoice stored = *invoice_model().get(credit.id);
  EXPECT_TRUE(stored.pdf_out_of_date);
  EXPECT_TRUE(stored.xml_out_of_date);
  EXPECT_EQ(files_out_of_date_notice(stored), PARTIES_CHANGED_NOTICE);
  EXPECT_EQ(buyer(stored), "SIA Pircējs");
  // An edit is then the reason.
  Invoice edited = stored;
  mark_document_files_out_of_date(edited);
  EXPECT_EQ(files_out_of_date_notice(edited), "");
}

}  // namespace
}  // namespace tarvelo::invoices
