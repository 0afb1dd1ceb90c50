// The one rule of what counts as handed out, over every kind of document
// and state, and its SQL form giving the same answer.
#include "invoices/lifecycle/issued_documents.h"

#include <gtest/gtest.h>

#include "invoices/invoice_db.h"

namespace tarvelo::invoices {
namespace {

class IssuedDocumentsTest : public testing::InvoiceDb {
 protected:
  bool issued_in_sql(const Invoice& document) {
    return db::connection()
               .query_one(std::string("SELECT ") + ISSUED_DOCUMENT_SQL +
                              " FROM invoices_invoice i WHERE i.id = ?",
                          document.id)
               ->get_int(0) == 1;
  }
};

TEST_F(IssuedDocumentsTest, EveryKindAndStateByOneRule) {
  struct Case {
    std::string_view type;
    const char* status;
    bool files;
    bool handed_out;
    bool issued;
  };
  // Files: the row names a PDF and an XML. A file made hands nothing out:
  // the user's "Nosūtīts" or the money does.
  const Case cases[] = {
      {"invoice", "draft", false, false, false},
      {"invoice", "prepared", false, false, false},
      {"invoice", "prepared", true, false, false},
      {"invoice", "sent", false, true, true},
      {"invoice", "paid", false, true, true},
      {"invoice", "partially_credited", false, true, true},
      {"invoice", "credited", false, true, true},
      {"invoice", "cancelled", false, false, true},
      {"proforma", "draft", false, false, false},
      {"proforma", "sent", false, false, false},  // sent as soon as it is ready
      {"proforma", "sent", true, false, false},
      {"proforma", "paid", false, true, true},
      {"proforma", "converted", false, true, true},
      {"proforma", "cancelled", false, false, true},
      {"credit", "prepared", false, false, false},
      {"credit", "prepared", true, false, false},
      {"credit", "sent", false, true, true},
      {"credit", "sent", true, true, true},
      {"credit", "cancelled", false, false, true},  // cancelled with its invoice
  };
  int n = 0;
  for (const Case& c : cases) {
    const Invoice document =
        stored_document("DOC-" + std::to_string(++n), c.type, c.status, c.files);
    SCOPED_TRACE(std::string(c.type) + " " + c.status + (c.files ? " with files" : ""));
    EXPECT_EQ(is_handed_out(document), c.handed_out);
    EXPECT_EQ(is_issued_document(document), c.issued);
    EXPECT_EQ(issued_in_sql(document), c.issued);
    EXPECT_EQ(files_made_not_handed_out(document), c.files && !c.issued);
  }

  // A delivery note hands its invoice out until it is cancelled.
  const Invoice delivered = stored_document("DOC-DN", "invoice", "prepared", false);
  db::connection().execute(
      "INSERT INTO delivery_notes_deliverynote (number, date, status, sender_name, "
      "sender_registration_number, sender_legal_address, receiver_name, "
      "receiver_registration_number, receiver_legal_address, related_invoice_number_snapshot, "
      "created_at, updated_at, client_id, company_profile_id, related_invoice_id) "
      "VALUES ('PAV-1', '2025-01-31', 'issued', 'S', '1', 'A', 'R', '2', 'B', 'DOC-DN', "
      "'2025-01-31 10:00:00', '2025-01-31 10:00:00', ?, ?, ?)",
      delivered.client, delivered.company_profile, delivered.id);
  EXPECT_TRUE(is_handed_out(delivered));
  EXPECT_TRUE(issued_in_sql(delivered));
  db::connection().execute("UPDATE delivery_notes_deliverynote SET status = 'cancelled'");
  EXPECT_FALSE(is_handed_out(delivered));
  EXPECT_FALSE(issued_in_sql(delivered));
  // A recorded payment hands a final invoice out whatever its status.
  Invoice paid_back = stored_document("DOC-PAID", "invoice", "prepared", false);
  paid_back.paid_at = "2025-02-01 10:00:00";
  invoice_model().update(paid_back, {"paid_at"});
  EXPECT_TRUE(is_handed_out(paid_back));
  EXPECT_TRUE(issued_in_sql(paid_back));
}

}  // namespace
}  // namespace tarvelo::invoices
