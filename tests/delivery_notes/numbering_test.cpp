// Delivery note numbers: the base and seed from the invoice number, the
// version after a cancellation and the free number of the day.
#include "delivery_notes/numbering.h"

#include <gtest/gtest.h>

#include "delivery_notes/delivery_note_db.h"

namespace tarvelo::delivery_notes {
namespace {

using testing::ymd;

invoices::Invoice invoice_numbered(const std::string& number, std::int64_t id = 42) {
  invoices::Invoice invoice;
  invoice.id = id;
  invoice.invoice_number = number;
  invoice.issue_date = ymd(2025, 3, 14);
  return invoice;
}

TEST(DeliveryNoteNumberBase, FromTheInvoiceNumberOrItsDateAndId) {
  struct Case {
    std::string invoice_number;
    std::string base;
    std::string seed_date;
    std::int64_t seed;
  } cases[] = {
      {"REK-250314/7", "PAV-250314/7", "250314", 7},
      {"REK-250314/007", "PAV-250314/007", "250314", 7},
      {"REK-250314/7B", "PAV-250314/7B", "250314", 7},
      {"PRO-240101/12-x", "PAV-240101/12-x", "240101", 12},
      {"A-B-250314/7", "PAV-250314/42", "250314", 42},  // a prefix with a hyphen
      {"REK-25031/7", "PAV-250314/42", "250314", 42},
      {"REK-250314/", "PAV-250314/42", "250314", 42},
      {"", "PAV-250314/42", "250314", 42},
  };
  for (const Case& c : cases) {
    auto invoice = invoice_numbered(c.invoice_number);
    EXPECT_EQ(delivery_note_number_base(invoice), c.base) << c.invoice_number;
    auto seed = delivery_note_number_seed(invoice);
    EXPECT_EQ(seed.date_part, c.seed_date) << c.invoice_number;
    EXPECT_EQ(seed.number, c.seed) << c.invoice_number;
  }
  EXPECT_EQ(delivery_note_number_base(invoice_numbered("X", 0)), "PAV-250314/1");
}

TEST(DeliveryNoteNumberVersion, SmallestFreeVersionOfTheBase) {
  const std::string base = "PAV-250314/7";
  EXPECT_FALSE(next_version_from(base, {}, {"PAV-250314/7"}));
  EXPECT_EQ(next_version_from(base, {base}, {base}), "PAV-250314/7-1");
  EXPECT_EQ(next_version_from(base, {base, "PAV-250314/7-1"}, {base, "PAV-250314/7-1"}),
            "PAV-250314/7-2");
  // Gaps are filled; numbers of another shape are ignored.
  EXPECT_EQ(next_version_from(base, {base, "PAV-250314/7-2", "PAV-250314/7-x"}, {}),
            "PAV-250314/7-1");
  // A version another invoice's note already carries is skipped.
  EXPECT_EQ(next_version_from(base, {"PAV-250314/8"}, {"PAV-250314/8", "PAV-250314/7-1"}),
            "PAV-250314/7-2");
}

TEST(DeliveryNoteNumberFirst, BaseOrTheNextFreeNumberOfTheDay) {
  NumberSeed seed{"250314", 7};
  EXPECT_EQ(first_number_from("PAV-250314/7", seed, {"PAV-250314/8"}), "PAV-250314/7");
  EXPECT_EQ(first_number_from("PAV-250314/7", seed, {"PAV-250314/7", "PAV-250314/8"}),
            "PAV-250314/9");
  // Leading zeros count as the number they write; the result has none.
  EXPECT_EQ(first_number_from("PAV-250314/007", seed, {"PAV-250314/007"}), "PAV-250314/8");
  // A suffixed base falls back to plain numbers, skipping suffixed ones too.
  EXPECT_EQ(first_number_from("PAV-250314/7B", seed, {"PAV-250314/7B", "PAV-250314/8-1"}),
            "PAV-250314/9");
  // Other days do not count.
  EXPECT_EQ(first_number_from("PAV-250314/7", seed, {"PAV-250314/7", "PAV-250315/8"}),
            "PAV-250314/8");
}

class DeliveryNoteNumberingTest : public testing::DeliveryNoteDb {};

TEST_F(DeliveryNoteNumberingTest, VersionsAfterEachCancellation) {
  DeliveryNote first = make_note("REK-250314/7");
  EXPECT_EQ(first.number, "PAV-250314/7");
  auto invoice = *invoices::invoice_model().get(first.related_invoice);
  update_delivery_note_status(first, "cancelled");
  DeliveryNote second = create_delivery_note_from_invoice(invoice).delivery_note;
  EXPECT_EQ(second.number, "PAV-250314/7-1");
  update_delivery_note_status(second, "cancelled");
  EXPECT_EQ(create_delivery_note_from_invoice(invoice).delivery_note.number, "PAV-250314/7-2");
}

TEST_F(DeliveryNoteNumberingTest, BaseOfAnotherInvoiceGivesTheNextFreeNumber) {
  make_note("REK-250314/007");  // PAV-250314/007 counts 7 as used
  auto other = make_invoice("OTR-250314/7");
  other.issue_date = ymd(2025, 3, 14);
  other.status = "prepared";
  invoices::invoice_model().update(other, {"issue_date", "status"});
  DeliveryNote taken = make_note("REK-250314/7");  // base PAV-250314/7 is free
  EXPECT_EQ(taken.number, "PAV-250314/7");
  EXPECT_EQ(next_delivery_note_number(other), "PAV-250314/8");
}

}  // namespace
}  // namespace tarvelo::delivery_notes
