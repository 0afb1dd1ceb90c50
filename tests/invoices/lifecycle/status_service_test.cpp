// Status changes by hand over every state a document can be in: a move is
// taken exactly when the status form offers it, and a refused one stores
// nothing.
#include "invoices/lifecycle/status_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "invoices/invoice_rules_db.h"
#include "invoices/lifecycle/invoice_status.h"
#include "invoices/lifecycle/issued_documents.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

class StatusServiceTest : public testing::InvoiceRulesDb {
 protected:
  static std::string stored(std::int64_t id) {
    const Invoice d = *invoice_model().get(id);
    return d.status + "|" + d.paid_at.value_or("-") + "|" + d.updated_at + "|" +
           std::to_string(d.converted_invoice) + "|" + document_content(d);
  }
  int serial_ = 0;
};

TEST_F(StatusServiceTest, AMoveIsTakenExactlyWhenTheFormOffersIt) {
  const std::vector<std::string> requests = {
      "draft",     "prepared",           "sent",     "paid", "converted",
      "cancelled", "partially_credited", "credited", "",     " sent "};
  for (std::string_view type : {"invoice", "proforma", "credit"}) {
    Invoice probe;
    probe.document_type = std::string(type);
    for (const std::string& status : probe.allowed_status_values()) {
      for (const bool files : {false, true}) {
        for (const std::string& requested : requests) {
          const std::string prefix = type == "proforma" ? "PRO-250131/" : "N-";
          Invoice document = ready_invoice(prefix + std::to_string(++serial_), type, status);
          if (files) {
            document.pdf_file = "exports/2025-01-31/" + std::to_string(serial_) + ".pdf";
            invoice_model().update(document, {"pdf_file"});
          }
          const std::string trace = std::string(type) + " " + status + (files ? " with PDF" : "") +
                                    " -> '" + requested + "'";
          SCOPED_TRACE(trace);
          const std::vector<std::string> moves = allowed_manual_statuses(document);
          const bool offers =
              std::find(moves.begin(), moves.end(), support::trim(requested)) != moves.end();
          const std::string before = stored(document.id);
          const std::size_t documents = invoice_model().count();
          StatusChangeRequest request;
          request.status = requested;
          request.payment_removal_confirmed = true;  // the form's check box, ticked
          const StatusChangeResult result = change_document_status(document.id, request);
          EXPECT_EQ(result.changed, offers);
          if (!result.changed) {
            EXPECT_FALSE(result.refusals.empty());
            EXPECT_EQ(stored(document.id), before);
            EXPECT_EQ(invoice_model().count(), documents);
            continue;
          }
          const Invoice after = *invoice_model().get(document.id);
          if (type == "proforma" && support::trim(requested) == "paid") {
            EXPECT_EQ(after.status, "converted");
            ASSERT_TRUE(result.final_invoice.has_value());
          } else {
            EXPECT_EQ(after.status, support::trim(requested));
          }
        }
      }
    }
  }
}

// An invoice of 0,00 (0,001 x 0,01) owes nothing but, without credits, is
// paid like any other, which takes it out of the unpaid set; the refusal for
// an invoice with nothing left to pay speaks of credits only when it has them.
TEST_F(StatusServiceTest, AnInvoiceOfNothingWithoutCreditsCanBePaid) {
  Invoice nothing = make_invoice("REK-261217/3");
  nothing.status = "sent";
  nothing.due_date = testing::ymd(2025, 2, 14);
  invoice_model().update(nothing, {"status", "due_date"});
  add_line(nothing, "0.001", "0.01", "21.00");
  ASSERT_EQ(invoice_model().get(nothing.id)->total.to_string(), "0.00");
  EXPECT_TRUE(validate_status_transition(nothing, "paid").allowed);
  StatusChangeRequest request;
  request.status = "paid";
  const StatusChangeResult result = change_document_status(nothing.id, request);
  EXPECT_TRUE(result.changed) << ::testing::PrintToString(result.refusals);
  EXPECT_EQ(invoice_model().get(nothing.id)->status, "paid");
}

}  // namespace
}  // namespace tarvelo::invoices
