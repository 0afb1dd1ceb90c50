// Migration 0051: a document not handed out whose parties an earlier rule
// kept when its file was made follows the client and company again, as a
// prepared document of this version does; a credit and an issued document
// keep theirs.
#include "invoices/migrations/unissued_parties_migration.h"

#include <gtest/gtest.h>

#include "invoices/migrations/earlier_documents.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/migrations/party_copy_migration.h"

namespace tarvelo::invoices {
namespace {

class UnissuedPartiesMigrationTest : public testing::EarlierDocumentsTest {
 protected:
  UnissuedPartiesMigrationTest() {
    migrate_to_app_ = "invoices";
    migrate_to_name_ = "0050_kept_line_figures";
  }
  void migrate() {
    db::MigrationRunner(db::connection(), registry_)
        .migrate("invoices", "0051_unissued_documents_follow_records");
  }
  // A document with its PDF and XML made and current, its parties kept then
  // as the earlier rule did.
  Invoice kept(const std::string& number, std::string_view type, const std::string& status) {
    Invoice document = stored_document(number, type, status, true);
    keep_parties_as_recorded(db::connection(), document.id);
    return document;
  }
  static bool has_copy(const Invoice& document) {
    return db::connection()
        .query_one("SELECT 1 FROM invoices_invoiceparties WHERE invoice_id = ?", document.id)
        .has_value();
  }
  static std::string files(const Invoice& document) {
    const Invoice stored = *invoice_model().get(document.id);
    return std::string(stored.pdf_out_of_date ? "pdf out" : "pdf current") +
           (stored.xml_out_of_date ? ", xml out" : ", xml current");
  }
};

TEST_F(UnissuedPartiesMigrationTest, OnlyADocumentNotIssuedDropsItsKeptParties) {
  struct Case {
    const char* number;
    std::string_view type;
    const char* status;
    bool follows;
  };
  const Case cases[] = {
      {"REK-1", "invoice", "prepared", true},
      {"REK-2", "invoice", "draft", true},
      {"PRO-1", "proforma", "sent", true},  // an advance invoice's "sent" hands nothing out
      {"REK-3", "invoice", "sent", false},
      {"REK-4", "invoice", "paid", false},
      {"REK-5", "invoice", "partially_credited", false},
      {"REK-6", "invoice", "cancelled", false},
      {"PRO-2", "proforma", "converted", false},
      {"KRE-1", "credit", "prepared", false},  // names its invoice's parties for good
      {"KRE-2", "credit", "sent", false},
  };
  std::vector<Invoice> documents;
  for (const Case& c : cases) documents.push_back(kept(c.number, c.type, c.status));
  // A recorded payment and an active delivery note hand out a prepared one.
  Invoice paid = kept("REK-7", "invoice", "prepared");
  db::connection().execute(
      "UPDATE invoices_invoice SET paid_at = '2025-02-01 10:00:00' WHERE id = ?", paid.id);
  const Invoice noted = kept("REK-8", "invoice", "prepared");
  db::connection().execute(
      "INSERT INTO delivery_notes_deliverynote (number, date, status, sender_name, "
      "sender_registration_number, sender_legal_address, receiver_name, "
      "receiver_registration_number, receiver_legal_address, related_invoice_number_snapshot, "
      "created_at, updated_at, client_id, company_profile_id, related_invoice_id) "
      "VALUES ('PAV-8', '2025-01-31', 'issued', 'S', '1', 'A', 'R', '2', 'B', 'REK-8', "
      "'2025-01-31 10:00:00', '2025-01-31 10:00:00', ?, ?, ?)",
      noted.client, noted.company_profile, noted.id);

  migrate();

  for (std::size_t i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(cases[i].number);
    EXPECT_EQ(has_copy(documents[i]), !cases[i].follows);
    // The records did not change since the copy: the files print them still.
    EXPECT_EQ(files(documents[i]), "pdf current, xml current");
  }
  EXPECT_TRUE(has_copy(paid));
  EXPECT_TRUE(has_copy(noted));

  // A client fixed now reaches the documents that follow it and marks their
  // files, as it does a prepared document of this version's.
  const Invoice made_now = stored_document("REK-9", "invoice", "prepared", true);
  rename_client("SIA Labotais");
  for (const Invoice& document : {documents[0], documents[2], made_now}) {
    SCOPED_TRACE(document.invoice_number);
    EXPECT_EQ(buyer(document), "SIA Labotais");
    EXPECT_EQ(files(document), "pdf out, xml out");
  }
  for (const Invoice& document : {documents[3], documents[8]}) {
    SCOPED_TRACE(document.invoice_number);
    EXPECT_EQ(buyer(document), "SIA Pircējs");
    EXPECT_EQ(files(document), "pdf current, xml current");
  }
}

TEST_F(UnissuedPartiesMigrationTest, FilesMadeWithPartiesChangedSinceAreMarkedWithWhy) {
  const Invoice changed = kept("REK-1", "invoice", "prepared");
  const Invoice saved_only = kept("REK-2", "invoice", "prepared");
  Invoice stale = kept("REK-3", "invoice", "prepared");
  stale.pdf_out_of_date = stale.xml_out_of_date = true;
  invoice_model().update(stale, {"pdf_out_of_date", "xml_out_of_date"});
  // Fixed while the copies held (the files were not marked then).
  rename_client("SIA Labotais");
  // Kept after that fix, as a save kept it: only the record's times differ.
  db::connection().execute(
      "UPDATE invoices_invoiceparties SET client_data = json_set(client_data, '$.name', "
      "'SIA Labotais', '$.updated_at', '2020-01-01 00:00:00') WHERE invoice_id = ?",
      saved_only.id);

  migrate();

  EXPECT_EQ(buyer(changed), "SIA Labotais");
  EXPECT_EQ(files(changed), "pdf out, xml out");
  EXPECT_EQ(files_out_of_date_notice(*invoice_model().get(changed.id)), RECORDS_CHANGED_NOTICE);
  EXPECT_EQ(files(saved_only), "pdf current, xml current");
  EXPECT_EQ(files_out_of_date_notice(*invoice_model().get(saved_only.id)), "");
  // Already out of date: to be made again anyway, with no other reason.
  EXPECT_EQ(files(stale), "pdf out, xml out");
  EXPECT_EQ(files_out_of_date_notice(*invoice_model().get(stale.id)), "");
  EXPECT_FALSE(has_copy(stale));

  // A second run finds nothing to do.
  db::connection().execute(
      "DELETE FROM db_migrations WHERE name = '0051_unissued_documents_follow_records'");
  db::connection().execute("DELETE FROM invoices_invoicefilenotice");
  migrate();
  EXPECT_EQ(files_out_of_date_notice(*invoice_model().get(changed.id)), "");
}

}  // namespace
}  // namespace tarvelo::invoices
