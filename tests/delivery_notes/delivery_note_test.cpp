// The note's record rules, derived values and the deletions its references
// refuse or follow.
#include "delivery_notes/delivery_note.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "delivery_notes/delivery_note_db.h"
#include "delivery_notes/delivery_note_line.h"
#include "delivery_notes/services.h"
#include "delivery_notes/validators.h"
#include "framework/model_query.h"
#include "invoices/lifecycle/issued_documents.h"

namespace tarvelo::delivery_notes {
namespace {

class DeliveryNoteModelTest : public testing::DeliveryNoteDb {
 protected:
  // Runs the model's full_clean on the given copy and turns a ModelValidationError into its
  // (field, message) pairs. An empty vector means the note passed, and an empty field name marks
  // an error tied to no single field.
  std::vector<std::pair<std::string, std::string>> errors_of(DeliveryNote note) {
    try {
      delivery_note_model().full_clean(note);
      return {};
    } catch (const framework::ModelValidationError& e) {
      return e.errors().entries();
    }
  }
};

// Each block starts from a valid note and breaks one reference. n is reset from note between
// blocks, so a change made in one block cannot trip a rule checked in the next.
TEST_F(DeliveryNoteModelTest, RecordRulesReportTheFirstFailure) {
  DeliveryNote note = make_note("REK-250314/7");
  auto invoice = *invoices::invoice_model().get(note.related_invoice);
  auto proforma = make_invoice("PRO-250301/1", "proforma");
  auto other_company = make_company("SIA Cits");
  auto other_client = make_client(company_id(), "SIA Cits pircējs", "40003888888");
  auto foreign_proforma =
      make_invoice("PRO-250301/2", "proforma", other_company.id, make_client(other_company.id).id);
  // Meant to fail only the client rule: its client belongs to the note's own company, and the
  // expectation below shows the company rule passes.
  auto other_client_proforma = make_invoice("PRO-250301/3", "proforma", 0, other_client.id);

  using Errors = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(errors_of(note), Errors{});

  DeliveryNote n = note;
  n.related_invoice = proforma.id;
  EXPECT_EQ(errors_of(n), (Errors{{"", "Pavadzīmi var piesaistīt tikai gala rēķinam."}}));
  n = note;
  // Company and client both mismatch here, yet only the company error comes back, so the company
  // check runs before the client check.
  n.company_profile = other_company.id;
  n.client = other_client.id;  // only the first rule is reported
  EXPECT_EQ(errors_of(n),
            (Errors{{"company_profile", "Pavadzīmes uzņēmumam jāsakrīt ar rēķinu."}}));
  n = note;
  n.client = other_client.id;
  EXPECT_EQ(errors_of(n), (Errors{{"client", "Pavadzīmes klientam jāsakrīt ar rēķinu."}}));
  n = note;
  // Using the note's own final invoice as its proforma fails the document type rule, which is
  // reported under the empty field name.
  n.related_proforma = invoice.id;
  EXPECT_EQ(errors_of(n), (Errors{{"", "Saistītajam avansa rēķinam jābūt avansa rēķinam."}}));
  // n is not reset here and only related_proforma changes, so these three steps isolate the
  // proforma rules one at a time: type, then company, then client.
  n.related_proforma = foreign_proforma.id;
  EXPECT_EQ(errors_of(n),
            (Errors{{"related_proforma", "Avansa rēķinam jāsakrīt ar gala rēķina uzņēmumu."}}));
  n.related_proforma = other_client_proforma.id;
  EXPECT_EQ(errors_of(n),
            (Errors{{"related_proforma", "Avansa rēķinam jāsakrīt ar gala rēķina klientu."}}));
  // Field rules are reported together.
  n = note;
  // Three independent field rules are broken at once: a blank receiver name, an email without the
  // address form and a 65-character number. Unlike the record rules above, all three errors come
  // back.
  n.receiver_name.clear();
  n.sender_email = "nav-epasts";
  n.number = std::string(65, '7');
  EXPECT_EQ(errors_of(n).size(), 3u);
}

// clean_delivery_note_line adds to the ValidationErrors it is given instead of throwing, so each
// check uses its own collector.
TEST_F(DeliveryNoteModelTest, LineRules) {
  DeliveryNote note = make_note("REK-250314/7");
  DeliveryNoteLine line = lines_of_note(note.id).at(0);
  framework::ValidationErrors errors;
  // A zero quantity written with three decimals is still refused, because the rule wants strictly
  // more than zero.
  line.quantity = testing::dec("0.000");
  clean_delivery_note_line(line, errors);
  EXPECT_EQ(errors.messages("quantity"),
            std::vector<std::string>{"Daudzumam jābūt lielākam par 0."});

  auto other = make_final("REK-250314/8");
  // The line is read again so the zero quantity set above does not add a second error to this
  // check.
  line = lines_of_note(note.id).at(0);
  line.source_invoice_line = make_item_line(other.id, goods_item().id).id;
  framework::ValidationErrors foreign;
  clean_delivery_note_line(line, foreign);
  EXPECT_EQ(foreign.messages("source_invoice_line"),
            std::vector<std::string>{"Pavadzīmes rindai jābūt no saistītā gala rēķina."});
  // The line's display text is the note number, then a hyphen, then the line's text. The number
  // PAV-250314/7 is made from invoice REK-250314/7.
  EXPECT_EQ(delivery_note_line_model().descriptor().display_text(
                delivery_note_line_model().to_row(lines_of_note(note.id).at(0))),
            "PAV-250314/7 - Dēļi");
}

TEST_F(DeliveryNoteModelTest, DerivedValues) {
  DeliveryNote note;
  struct Case {
    std::string status, label, badge;
  } cases[] = {{"draft", "Sagatave", "badge-draft"},
               {"issued", "Izsniegta", "badge-sent"},
               {"signed", "Parakstīta", "badge-paid"},
               {"cancelled", "Atcelta", "badge-cancelled"},
               {"odd", "odd", "badge-draft"}};
  // A status outside the four known ones, such as odd, is shown as itself with the draft badge
  // class.
  for (const Case& c : cases) {
    note.status = c.status;
    EXPECT_EQ(note.status_badge_label(), c.label);
    EXPECT_EQ(note.status_badge_class(), c.badge);
  }
  EXPECT_EQ(note.related_proforma_display_number(), "");
}

TEST_F(DeliveryNoteModelTest, ReferencesRefuseDeletionButTheCatalogueItemEmpties) {
  DeliveryNote note = make_note("REK-250314/7");
  DeliveryNoteLine line = lines_of_note(note.id).at(0);
  EXPECT_THROW(invoices::invoice_model().remove(note.related_invoice), framework::ProtectedError);
  EXPECT_THROW(clients::client_model().remove(note.client), framework::ProtectedError);
  EXPECT_THROW(invoices::invoice_line_model().remove(line.source_invoice_line),
               framework::ProtectedError);
  // The database refuses them as well, where the model is bypassed.
  EXPECT_ANY_THROW(db::connection().execute("DELETE FROM invoices_invoiceline WHERE id = ?",
                                            line.source_invoice_line));

  // Removing the catalogue item is not refused. The line's product_service drops to 0, while its
  // code and type snapshots keep what the item carried.
  products::product_service_model().remove(goods_item().id);
  DeliveryNoteLine kept = lines_of_note(note.id).at(0);
  EXPECT_EQ(kept.product_service, 0);
  EXPECT_EQ(kept.product_service_code_snapshot, "D-01");
  EXPECT_EQ(kept.product_service_type_snapshot, "goods");

  // The company removal comes last because it takes every note and every line with it.
  companies::company_profile_model().remove(note.company_profile);
  EXPECT_EQ(delivery_note_model().count(), 0u);
  EXPECT_EQ(delivery_note_line_model().count(), 0u);
}

// The evidence row is inserted and the note deleted through SQL, so only the schema's rules act.
// The note reference becomes NULL while the invoice reference stays.
TEST_F(DeliveryNoteModelTest, VatEvidenceLosesOnlyItsReferenceWhenTheNoteGoes) {
  DeliveryNote note = make_note("REK-250314/7");
  db::connection().execute(
      "INSERT INTO clients_vatvalidationevidence (vat_number, country_code, validation_status, "
      "checked_at, created_at, client_id, delivery_note_id, invoice_id) VALUES ('DE1', 'DE', "
      "'valid', '2025-03-14 08:00:00', '2025-03-14 08:00:00', ?, ?, ?)",
      note.client, note.id, note.related_invoice);
  db::connection().execute("DELETE FROM delivery_notes_deliverynote WHERE id = ?", note.id);
  auto row = db::connection().query_one(
      "SELECT delivery_note_id, invoice_id FROM clients_vatvalidationevidence");
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->is_null(0));
  EXPECT_EQ(row->get_int(1), note.related_invoice);
  // Pointing the reference at 999, an id no note in this test has, throws, so the column still
  // refuses references to notes that do not exist.
  EXPECT_ANY_THROW(
      db::connection().execute("UPDATE clients_vatvalidationevidence SET delivery_note_id = 999"));
}

TEST_F(DeliveryNoteModelTest, DatabaseAllowsOneNoteThatIsNotCancelledPerInvoice) {
  DeliveryNote note = make_note("REK-250314/7");
  // copy keeps the note's invoice but gets id 0 and its own number, so no number clash explains
  // the refusal. Once cancelled, the same copy is stored.
  DeliveryNote copy = note;
  copy.id = 0;
  copy.number = "PAV-250314/7-9";
  EXPECT_ANY_THROW(delivery_note_model().insert(copy));
  copy.status = "cancelled";
  delivery_note_model().insert(copy);
  EXPECT_EQ(delivery_note_model().count(), 2u);
}

// Whether a note counts as its invoice's delivery note has one answer in
// every status, whoever asks: the note, the invoice's questions, the
// handed-out lock and its SQL form.
TEST_F(DeliveryNoteModelTest, EveryReaderCountsTheSameNotes) {
  // n gives each status a note on its own invoice, so no earlier note counts toward the current
  // one.
  int n = 0;
  for (const framework::Choice& status : STATUS_CHOICES()) {
    SCOPED_TRACE(status.value);
    DeliveryNote note = make_note("REK-250314/" + std::to_string(++n));
    note.status = status.value;
    delivery_note_model().update(note, {"status"});
    // Prepared: nothing but the note can have handed it out.
    const invoices::Invoice invoice = *invoices::invoice_model().get(note.related_invoice);
    // Only the cancelled status is inactive; every other entry of STATUS_CHOICES must count with
    // every reader.
    const bool active = status.value != STATUS_CANCELLED;
    EXPECT_EQ(note.is_active(), active);
    EXPECT_EQ(ACTIVE_DELIVERY_NOTE_STATUSES().count(status.value), active ? 1u : 0u);
    EXPECT_EQ(invoice_has_active_delivery_note(invoice), active);
    EXPECT_EQ(active_delivery_notes_for_invoice(invoice).size(), active ? 1u : 0u);
    EXPECT_EQ(invoices::is_handed_out(invoice), active);
    // ISSUED_DOCUMENT_SQL is an SQL expression over the alias i, evaluated here for this one
    // invoice, giving 1 or 0.
    EXPECT_EQ(db::connection()
                  .query_one(std::string("SELECT ") + invoices::ISSUED_DOCUMENT_SQL +
                                 " FROM invoices_invoice i WHERE i.id = ?",
                             invoice.id)
                  ->get_int(0),
              active ? 1 : 0);
  }
}

}  // namespace
}  // namespace tarvelo::delivery_notes
