/*
 * Tests the status rules of invoices, advance (proforma) invoices and credits. They cover the
 * automatic status a save would set from whether the required data are complete, the messages and
 * warnings after a save, and the gate on manual status changes. Each case builds a fresh stored
 * document through the fixture's document helper, which leaves it ready or strips its due date.
 * The case then asks the status functions for the result. The automatic status is computed from
 * load_rule_context of the stored document; the manual gate takes the document, the requested
 * status and an optional confirmation flag.
 */
#include "invoices/lifecycle/invoice_status.h"

#include <gtest/gtest.h>

#include "invoices/invoice_rules_db.h"

namespace tarvelo::invoices {
namespace {

// Builds on InvoiceRulesDb, whose ready_invoice, client_ and save helpers the tests use, and
// numbers each document "N-1", "N-2" and so on.
class InvoiceStatusTest : public testing::InvoiceRulesDb {
 protected:
  // A document of `type` in `status`, ready or lacking its due date.
  Invoice document(std::string_view type, std::string_view status, bool ready) {
    Invoice doc = ready_invoice("N-" + std::to_string(++serial_), type, status);
    // A document is made not ready only by clearing its due date and storing that, so readiness
    // fails on that one field.
    if (!ready) {
      doc.due_date.reset();
      invoice_model().update(doc, {"due_date"});
    }
    return doc;
  }
  // The serial starts at 0 in each test, because gtest builds a fresh fixture per test.
  int serial_ = 0;
};

TEST_F(InvoiceStatusTest, AutomaticStatusFollowsReadiness) {
  struct Case {
    const char* type;
    const char* before;
    bool ready;
    const char* after;
  };
  // When ready, draft-like statuses move forward: invoices and credits to prepared, advances to
  // sent. Losing readiness drops a sent advance back to draft, while paid, cancelled and issued
  // statuses stay.
  const Case cases[] = {
      {"credit", "sent", false, "sent"},
      {"credit", "draft", true, "prepared"},
      {"credit", "sent", true, "sent"},
      {"proforma", "sent", false, "draft"},
      {"proforma", "paid", false, "paid"},
      {"proforma", "cancelled", false, "cancelled"},
      {"proforma", "draft", true, "sent"},
      {"proforma", "prepared", true, "sent"},
      {"proforma", "paid", true, "paid"},
      {"invoice", "prepared", false, "draft"},
      {"invoice", "draft", true, "prepared"},
      {"invoice", "converted", true, "prepared"},
      {"invoice", "sent", true, "sent"},
      // An issued invoice keeps its status when it loses required data.
      {"invoice", "sent", false, "sent"},
      {"invoice", "paid", false, "paid"},
      {"invoice", "partially_credited", false, "partially_credited"},
      {"invoice", "credited", false, "credited"},
      {"invoice", "cancelled", false, "cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.before + (c.ready ? " ready" : " not ready"));
    const Invoice doc = document(c.type, c.before, c.ready);
    // The status is derived from the loaded rule context, so what counts is the stored data.
    EXPECT_EQ(automatic_preparation_status(load_rule_context(doc)), c.after);
  }
}

// The status a save would set, on the document in memory.
std::string take_automatic_status(Invoice& doc) {
  // Assigns the computed status to doc.status in memory only and returns it; nothing is saved.
  return doc.status = automatic_preparation_status(load_rule_context(doc));
}

TEST_F(InvoiceStatusTest, SaveMessageNamesOldAndNewStatusWithTheReason) {
  Invoice fresh = document("invoice", "draft", true);
  take_automatic_status(fresh);
  // The second argument is the status before the save, compared with doc.status to choose the
  // message.
  EXPECT_EQ(invoice_save_status_message(fresh, "draft"),
            "Statuss automātiski mainīts no “Melnraksts” uz “Sagatavots”, jo obligātie dati ir "
            "aizpildīti.");

  Invoice incomplete = document("invoice", "draft", false);
  take_automatic_status(incomplete);
  EXPECT_EQ(invoice_save_status_message(incomplete, "draft"),
            "Pašreizējais statuss: “Melnraksts”.");

  // A paid invoice whose buyer lost its registration number stays paid, and
  // the save warns about what is missing.
  Invoice paid = document("invoice", "paid", true);
  // While the client is still complete, the ready paid invoice has no warning, given as an empty
  // string.
  EXPECT_EQ(invoice_status_warning(paid), "");
  clients::Client client = *client_;
  client.registration_number.clear();
  // Saving the client changes the buyer data that every later rule context of this test loads.
  clients::save_client(client);
  EXPECT_EQ(take_automatic_status(paid), "paid");
  EXPECT_EQ(invoice_save_status_message(paid, "paid"), "Pašreizējais statuss: “Apmaksāts”.");
  EXPECT_EQ(invoice_status_warning(paid),
            "Statuss “Apmaksāts” netika mainīts, lai gan dokumentam nav aizpildīti visi "
            "obligātie dati: Trūkst saņēmēja reģ. Nr. / personas koda. Papildini trūkstošos "
            "datus.");
  // A prepared one that is not issued yet falls back without a warning.
  Invoice prepared = document("invoice", "prepared", true);
  // This document was built after the client lost its registration number, so it is not ready and
  // drops to draft.
  EXPECT_EQ(take_automatic_status(prepared), "draft");
  EXPECT_EQ(invoice_status_warning(prepared), "");
}

TEST_F(InvoiceStatusTest, ManualGate) {
  struct Case {
    const char* type;
    const char* current;
    bool ready;
    const char* requested;
    const char* refusal;  // "" when allowed
  };
  // Each row gives a type, current status, readiness and requested status, with the exact refusal
  // text or "" when the change is allowed.
  const Case cases[] = {
      {"credit", "prepared", true, "paid", "Nederīgs kredītrēķina statuss."},
      {"credit", "prepared", false, "sent",
       "Statusu nevar mainīt, kamēr nav aizpildīti obligātie kredītrēķina dati."},
      {"credit", "prepared", false, "prepared", ""},
      {"credit", "sent", true, "prepared",
       "Nosūtītu kredītrēķinu nevar atgriezt statusā “Sagatavots”."},
      // A credit nobody received may go, ready or not; one the buyer holds stays.
      {"credit", "prepared", false, "cancelled", ""},
      {"credit", "sent", true, "cancelled",
       "Nosūtītu kredītrēķinu nevar atcelt: pircējam tas jau ir nodots. Ja tas kreditē par maz, "
       "izveido jaunu kredītrēķinu par atlikušo summu."},
      {"proforma", "sent", true, "prepared", "Nederīgs avansa rēķina statuss."},
      {"proforma", "converted", true, "converted",
       "Konvertētu avansa rēķinu nedrīkst atkārtoti konvertēt."},
      {"proforma", "converted", true, "cancelled",
       "Konvertēta avansa rēķina statusu nevar mainīt."},
      {"proforma", "paid", true, "converted",
       "Avansa rēķins tiek konvertēts automātiski pēc apmaksas."},
      {"proforma", "cancelled", true, "paid", "Atceltu avansa rēķinu nedrīkst apmaksāt."},
      {"proforma", "cancelled", true, "sent", "Atcelta avansa rēķina statusu nevar mainīt."},
      {"proforma", "sent", false, "paid",
       "Statusu nevar mainīt, kamēr nav aizpildīti obligātie avansa rēķina dati."},
      {"proforma", "sent", false, "cancelled", ""},
      {"proforma", "sent", true, "draft", ""},
      {"invoice", "paid", true, "credited", "Nederīgs rēķina statuss."},
      {"invoice", "draft", false, "sent",
       "Statusu nevar mainīt, kamēr nav aizpildīti obligātie rēķina dati."},
      {"invoice", "draft", false, "cancelled", ""},
      {"invoice", "prepared", true, "prepared", ""},
      // Back to prepared would unlock an issued invoice's figures.
      {"invoice", "sent", true, "prepared",
       "Izrakstītu rēķinu nevar atgriezt statusā “Sagatavots”. Lai to koriģētu, izveido "
       "kredītrēķinu."},
      {"invoice", "partially_credited", true, "prepared",
       "Izrakstītu rēķinu nevar atgriezt statusā “Sagatavots”. Lai to koriģētu, izveido "
       "kredītrēķinu."},
      // Sent takes the payment fact back: only once that is confirmed.
      {"invoice", "paid", true, "sent",
       "Atgriežot apmaksātu rēķinu statusā “Nosūtīts”, tā apmaksas fakts tiek dzēsts. "
       "Apstiprini to, atzīmējot “Dzēst apmaksas faktu”."},
      {"invoice", "cancelled", true, "sent", "Atcelta rēķina statusu nevar mainīt."},
      {"credit", "cancelled", true, "prepared", "Atcelta kredītrēķina statusu nevar mainīt."},
      {"invoice", "cancelled", true, "paid", "Atcelta rēķina statusu nevar mainīt."},
      {"invoice", "cancelled", false, "cancelled", ""},
      {"invoice", "partially_credited", true, "sent",
       "Kreditēta rēķina statusu nosaka tā kredītrēķini: to nevar mainīt uz “Nosūtīts”."},
      {"invoice", "credited", true, "sent",
       "Kreditēta rēķina statusu nosaka tā kredītrēķini: to nevar mainīt uz “Nosūtīts”."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.current + " -> " + c.requested);
    Invoice doc = document(c.type, c.current, c.ready);
    StatusTransition answer = validate_status_transition(doc, c.requested);
    // A change is allowed exactly when no refusal is expected, and the message must match,
    // including empty when allowed.
    EXPECT_EQ(answer.allowed, std::string(c.refusal).empty());
    EXPECT_EQ(answer.message, c.refusal);
  }
  Invoice paid = document("invoice", "paid", true);
  // The third argument confirms deleting the payment fact, so the paid-to-sent change the table
  // refuses now passes.
  EXPECT_TRUE(validate_status_transition(paid, "sent", true).allowed);
}

}  // namespace
}  // namespace tarvelo::invoices
