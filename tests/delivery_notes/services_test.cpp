// Creating notes from invoices and moving them through their statuses.
#include "delivery_notes/services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db/database.h"
#include "delivery_notes/delivery_note_db.h"

namespace tarvelo::delivery_notes {
namespace {

using testing::dec;

class DeliveryNoteServicesTest : public testing::DeliveryNoteDb {
 protected:
  // The exact message is checked. A different exception type escapes this catch and fails the
  // test.
  void expect_refused(const invoices::Invoice& invoice, std::string_view message) {
    try {
      create_delivery_note_from_invoice(invoice);
      ADD_FAILURE() << "created for " << invoice.invoice_number;
    } catch (const DeliveryNoteCreationError& e) {
      EXPECT_EQ(e.what(), std::string(message));
    }
  }
};

TEST_F(DeliveryNoteServicesTest, CopiesOnlyGoodsLinesWithSnapshotsAndWarnings) {
  set_now("2025-03-15 09:00:00");
  // Lines of an earlier invoice first, so that ids and places differ.
  auto earlier = make_final("REK-250314/6");
  for (int i = 0; i < 3; ++i) make_item_line(earlier.id, goods_item().id, "Vecs");
  auto invoice = make_final("REK-250314/7");
  // The service line is skipped as not goods. The line with item id 0 is skipped as having no
  // catalogue item.
  auto service = make_item("Montāža", "service");
  auto service_line = make_item_line(invoice.id, service.id, "Montāža");
  make_item_line(invoice.id, goods_item().id, "Dēļi", "10.00", "2.10");
  auto loose = make_item_line(invoice.id, 0, "Bez kataloga");
  make_item_line(invoice.id, goods_item().id, "Skrūves", "5.50", "1.16");

  auto result = create_delivery_note_from_invoice(invoice);
  // Warnings number lines by their place in the invoice (1 and 3), while the two copied lines are
  // renumbered 1 and 2.
  EXPECT_EQ(result.copied_lines_count, 2);
  EXPECT_EQ(result.skipped_lines_count, 2);
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{
                "Rinda 1 (Montāža) netika kopēta: rinda nav prece.",
                "Rinda 3 (Bez kataloga) netika kopēta: nav piesaistīta prece no kataloga."}));
  EXPECT_GT(loose.id, 3);

  const DeliveryNote& note = result.delivery_note;
  // A new note starts as a priced draft dated on the invoice's issue date.
  EXPECT_EQ(note.status, "draft");
  EXPECT_EQ(note.pdf_variant, "priced");
  EXPECT_EQ(note.date, invoice.issue_date);
  EXPECT_EQ(note.business_description, "Preču piegāde klientam");
  EXPECT_EQ(note.sender_name, "SIA Tarvelo");
  // The sender address is joined from the company's fields. The place of issue defaults to it.
  EXPECT_EQ(note.sender_legal_address, "Brīvības iela 1, Rīga, LV-1010, Latvija");
  EXPECT_EQ(note.issue_place_address, note.sender_legal_address);
  EXPECT_EQ(note.issued_by_name, "Jānis Bērziņš");
  // The client's address fills both the legal address and the delivery address.
  EXPECT_EQ(note.receiver_legal_address, "Tirgus iela 5, Valmiera");
  EXPECT_EQ(note.delivery_address, "Tirgus iela 5, Valmiera");
  EXPECT_EQ(note.receiver_email, "pircejs@example.lv");
  EXPECT_EQ(note.related_invoice_number_snapshot, "REK-250314/7");
  EXPECT_FALSE(note.issued_at || note.signed_at || note.cancelled_at);

  auto lines = lines_of_note(note.id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line_number, 1);
  EXPECT_EQ(lines[0].sort_order, 1);
  EXPECT_EQ(lines[0].description, "Dēļi");
  EXPECT_EQ(lines[1].line_number, 2);
  // Amounts are copied as the invoice line stored them, not recalculated.
  EXPECT_EQ(lines[1].line_total, dec("5.50"));
  EXPECT_EQ(lines[1].line_vat, dec("1.16"));
  EXPECT_EQ(lines[1].quantity, dec("2.000"));
  // The item's code and type are kept as snapshots on the line.
  EXPECT_EQ(lines[1].product_service_code_snapshot, "D-01");
  EXPECT_EQ(lines[1].product_service_type_snapshot, "goods");
  EXPECT_EQ(lines[1].display_unit(), "gab.");  // the name, not the code H87
}

TEST_F(DeliveryNoteServicesTest, RefusesWhatIsNoIssuedFinalInvoiceWithGoods) {
  // A proforma is refused as not final, even when sent and carrying goods.
  auto proforma = make_invoice("PRO-250314/1", "proforma");
  proforma.status = "sent";
  invoices::invoice_model().update(proforma, {"status"});
  make_item_line(proforma.id, goods_item().id);
  expect_refused(proforma, NOT_FINAL_INVOICE_ERROR);

  auto original = make_final("REK-250314/2");
  // A credit invoice is also refused as not final.
  auto credit = make_invoice("KRE-250314/2-1", "credit");
  credit.original_invoice = original.id;
  invoices::invoice_model().update(credit, {"original_invoice"});
  expect_refused(credit, NOT_FINAL_INVOICE_ERROR);

  auto draft = make_final("REK-250314/3", "draft");
  make_item_line(draft.id, goods_item().id);
  expect_refused(draft, DRAFT_INVOICE_ERROR);

  auto cancelled = make_final("REK-250314/5", "cancelled");
  make_item_line(cancelled.id, goods_item().id);
  expect_refused(cancelled, CANCELLED_INVOICE_ERROR);

  // Credited in full, its goods are taken back; credited in part, some remain.
  auto credited = make_final("REK-250314/6", "credited");
  make_item_line(credited.id, goods_item().id);
  expect_refused(credited, CREDITED_INVOICE_ERROR);

  auto services_only = make_final("REK-250314/4");
  make_item_line(services_only.id, make_item("Darbs", "service").id);
  expect_refused(services_only, NO_GOODS_LINES_ERROR);
  // The goods check agrees with the refusal, and none of the refusals stored a note.
  EXPECT_FALSE(invoice_has_goods_lines(services_only));
  EXPECT_EQ(delivery_note_model().count(), 0u);

  // A partially credited invoice may still get a note.
  auto in_part = make_final("REK-250314/8", "partially_credited");
  make_item_line(in_part.id, goods_item().id);
  EXPECT_EQ(create_delivery_note_from_invoice(in_part).copied_lines_count, 1);
}

TEST_F(DeliveryNoteServicesTest, OneActiveNotePerInvoiceUntilItIsCancelled) {
  DeliveryNote note = make_note("REK-250314/7");
  auto invoice = *invoices::invoice_model().get(note.related_invoice);
  EXPECT_TRUE(invoice_has_goods_lines(invoice));
  // Draft, issued and signed all count as active. The note starts as a draft, so only the later
  // two are set.
  for (const char* status : {"draft", "issued", "signed"}) {
    if (std::string(status) != "draft") note = update_delivery_note_status(note, status);
    EXPECT_TRUE(invoice_has_active_delivery_note(invoice)) << status;
    expect_refused(invoice, ACTIVE_NOTE_EXISTS_ERROR);
  }
  // A signed note is final; a new invoice's issued note can still be cancelled.
  DeliveryNote other = make_note("REK-250314/8");
  // This note is cancelled straight from draft.
  other = update_delivery_note_status(other, "cancelled");
  auto other_invoice = *invoices::invoice_model().get(other.related_invoice);
  EXPECT_FALSE(invoice_has_active_delivery_note(other_invoice));
  // Once the only note is cancelled, a new one can be created, and only that one is active.
  EXPECT_EQ(create_delivery_note_from_invoice(other_invoice).delivery_note.status, "draft");
  EXPECT_EQ(active_delivery_notes_for_invoice(other_invoice).size(), 1u);
}

TEST_F(DeliveryNoteServicesTest, ValidationFailureSavesNothing) {
  auto company = *companies::company_profile_model().get(company_id());
  // With the company's address fields emptied, the note fails model validation. Neither a note nor
  // any line is left behind.
  company.address_line1.clear();
  company.city.clear();
  company.legal_address.clear();
  companies::save_company_profile(company);
  auto invoice = make_final("REK-250314/7");
  make_item_line(invoice.id, goods_item().id);
  EXPECT_THROW(create_delivery_note_from_invoice(invoice), framework::ModelValidationError);
  EXPECT_EQ(delivery_note_model().count(), 0u);
  EXPECT_EQ(delivery_note_line_model().count(), 0u);
}

TEST_F(DeliveryNoteServicesTest, TakesTheAdvanceInvoiceOfAConversion) {
  auto invoice = make_final("REK-250314/7");
  make_item_line(invoice.id, goods_item().id);
  auto proforma = make_invoice("PRO-250301/1", "proforma");
  proforma.status = "converted";
  proforma.converted_invoice = invoice.id;
  invoices::invoice_model().update(proforma, {"status", "converted_invoice"});
  DeliveryNote note = create_delivery_note_from_invoice(invoice).delivery_note;
  // The proforma converted into this invoice becomes the note's advance invoice.
  EXPECT_EQ(note.related_proforma, proforma.id);
  EXPECT_EQ(note.related_proforma_display_number(), "PRO-250301/1");
  // The snapshot keeps the number of the creation time.
  invoice.invoice_number = "REK-250314/70";
  invoices::invoice_model().update(invoice, {"invoice_number"});
  EXPECT_EQ(note.related_invoice_display_number(), "REK-250314/7");
  note.related_invoice_number_snapshot.clear();
  EXPECT_EQ(note.related_invoice_display_number(), "REK-250314/70");
}

TEST_F(DeliveryNoteServicesTest, StatusMachineAndItsStamps) {
  set_now("2025-03-15 09:00:00");
  DeliveryNote note = make_note("REK-250314/7");
  // From draft, a note can only be issued or cancelled.
  EXPECT_EQ(allowed_delivery_note_statuses(note), (std::set<std::string>{"issued", "cancelled"}));

  // An empty or unknown target gets the unknown-status message. A known status that cannot follow
  // draft, including draft itself, gets the transition message.
  struct Refused {
    std::string from, to, message;
  } refused[] = {
      {"draft", "signed", std::string(TRANSITION_NOT_ALLOWED_ERROR)},
      {"draft", "draft", std::string(TRANSITION_NOT_ALLOWED_ERROR)},
      {"draft", "", std::string(UNKNOWN_STATUS_ERROR)},
      {"draft", "paid", std::string(UNKNOWN_STATUS_ERROR)},
  };
  for (const Refused& r : refused) {
    try {
      update_delivery_note_status(note, r.to);
      ADD_FAILURE() << r.from << " -> " << r.to;
    } catch (const DeliveryNoteStatusTransitionError& e) {
      EXPECT_EQ(e.what(), r.message) << r.from << " -> " << r.to;
    }
  }

  // Issuing stamps issued_at with the clock time. Issuing again is refused.
  note = update_delivery_note_status(note, "issued");
  EXPECT_EQ(note.issued_at, "2025-03-15 09:00:00");
  EXPECT_THROW(update_delivery_note_status(note, "issued"), DeliveryNoteStatusTransitionError);
  set_now("2025-03-16 10:00:00");
  // Cancelling keeps issued_at and adds cancelled_at. A cancelled note allows no further status.
  note = update_delivery_note_status(note, "cancelled");
  EXPECT_EQ(note.issued_at, "2025-03-15 09:00:00");
  EXPECT_EQ(note.cancelled_at, "2025-03-16 10:00:00");
  EXPECT_FALSE(note.signed_at);
  EXPECT_TRUE(allowed_delivery_note_statuses(note).empty());
  EXPECT_THROW(update_delivery_note_status(note, "draft"), DeliveryNoteStatusTransitionError);

  DeliveryNote other = make_note("REK-250314/8");
  // A note cancelled from draft was never issued, so it has no issued_at.
  other = update_delivery_note_status(other, "cancelled");
  EXPECT_FALSE(other.issued_at);
  EXPECT_TRUE(other.cancelled_at);

  DeliveryNote signed_note = make_note("REK-250314/9");
  // Signing goes through issued first and stamps signed_at. A signed note cannot be cancelled.
  signed_note =
      update_delivery_note_status(update_delivery_note_status(signed_note, "issued"), "signed");
  EXPECT_TRUE(signed_note.signed_at);
  EXPECT_THROW(update_delivery_note_status(signed_note, "cancelled"),
               DeliveryNoteStatusTransitionError);
  // A status outside the known set allows no moves.
  DeliveryNote unknown = signed_note;
  unknown.status = "lost";
  EXPECT_TRUE(allowed_delivery_note_statuses(unknown).empty());
}

TEST_F(DeliveryNoteServicesTest, InvalidatingClearsTheStoredPdfOnly) {
  DeliveryNote note = make_note("REK-250314/7");
  note.pdf_file = "exports/2025-03-14/PAV-250314-7_LV.pdf";
  note.pdf_generated_at = "2025-03-15 09:00:00";
  delivery_note_model().update(note, {"pdf_file", "pdf_generated_at"});
  // Only the stored PDF path and its time are cleared. The variant stays.
  invalidate_delivery_note_pdf(note);
  auto stored = *delivery_note_model().get(note.id);
  EXPECT_EQ(stored.pdf_file, "");
  EXPECT_FALSE(stored.pdf_generated_at);
  EXPECT_EQ(stored.pdf_variant, "priced");
}

TEST_F(DeliveryNoteServicesTest, TwoCreationsAtOnceMakeOneNote) {
  auto invoice = make_final("REK-250314/7");
  make_item_line(invoice.id, goods_item().id);
  // Atomic counters, because both threads increment them.
  std::atomic<int> created = 0, refused = 0;
  auto attempt = [&] {
    try {
      create_delivery_note_from_invoice(invoice);
      ++created;
    } catch (const DeliveryNoteCreationError&) {
      ++refused;
    }
    // Each attempt ends by closing its thread's database connection.
    db::close_thread_connection();
  };
  std::thread a(attempt), b(attempt);
  a.join();
  b.join();
  // Exactly one attempt creates a note. The other is refused with the creation error, and only one
  // note row exists.
  EXPECT_EQ(created, 1);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(delivery_note_model().count(), 1u);
}

}  // namespace
}  // namespace tarvelo::delivery_notes
