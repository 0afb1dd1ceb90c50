// Migration 0046: stored documents whose line VAT did not add up to their VAT
// total take the line shares, unless the buyer may hold them; their totals
// stay, and documents that fit neither rounding are left as they are.
#include "invoices/migrations/line_vat_share_migration.h"

#include <gtest/gtest.h>

#include "invoices/invoice_db.h"
#include "invoices/migrations/untouched_lines_repair_migration.h"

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
                   const std::vector<const char*>& nets, const char* vat,
                   const std::string& status = "prepared", bool files = false) {
    Invoice invoice = stored_document(number, type, status, files);
    support::Decimal subtotal = support::Decimal::from_minor(0, 2);
    for (const char* net : nets) {
      const support::Decimal own =
          (dec(net) * dec("21.00"))
              .divide(support::Decimal::from_int(100), 2, support::Rounding::HalfUp);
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
            "15.00 3.15 18.15 | 2.50 0.52 3.02 | 2.50 0.53 3.03 | 10.00 2.10 12.10");
  EXPECT_EQ(figures(old), old_before);
  EXPECT_EQ(figures(odd), odd_before);
}

TEST_F(LineVatShareMigrationTest, ADocumentTheBuyerMayHoldKeepsTheLineVatItPrinted) {
  struct Case {
    const char* number;
    std::string_view type;
    const char* status;
    bool files;
    bool shared;
  };
  const Case cases[] = {
      {"REK-1", "invoice", "draft", false, true},
      {"REK-2", "invoice", "prepared", false, true},
      {"REK-3", "invoice", "prepared", true, false},
      {"REK-4", "invoice", "sent", false, false},
      {"REK-5", "invoice", "paid", false, false},
      {"REK-6", "invoice", "partially_credited", false, false},
      {"REK-7", "invoice", "credited", false, false},
      {"REK-8", "invoice", "cancelled", false, false},
      {"PRO-1", "proforma", "sent", false, true},
      {"PRO-2", "proforma", "sent", true, false},
      {"PRO-3", "proforma", "converted", false, false},
      {"KRE-1", "credit", "prepared", true, false},
      {"KRE-2", "credit", "sent", false, false},
  };
  std::vector<Invoice> documents;
  std::vector<std::string> before;
  for (const Case& c : cases) {
    documents.push_back(document(c.number, c.type, {"2.50", "2.50"}, "1.05", c.status, c.files));
    before.push_back(figures(documents.back()));
  }
  // A prepared credit without a file returns lines of an invoice the buyer
  // holds; a prepared invoice with a delivery note had its lines copied.
  const Invoice sent = documents[3];
  Invoice of_sent = document("KRE-4-1", "credit", {"2.50", "2.50"}, "1.05");
  of_sent.original_invoice = sent.id;
  invoice_model().update(of_sent, {"original_invoice"});
  const Invoice noted = document("REK-9", "invoice", {"2.50", "2.50"}, "1.05");
  db::connection().execute(
      "INSERT INTO delivery_notes_deliverynote (number, date, status, sender_name, "
      "sender_registration_number, sender_legal_address, receiver_name, "
      "receiver_registration_number, receiver_legal_address, related_invoice_number_snapshot, "
      "created_at, updated_at, client_id, company_profile_id, related_invoice_id) "
      "VALUES ('PAV-9', '2025-01-31', 'issued', 'S', '1', 'A', 'R', '2', 'B', 'REK-9', "
      "'2025-01-31 10:00:00', '2025-01-31 10:00:00', ?, ?, ?)",
      noted.client, noted.company_profile, noted.id);
  const std::string of_sent_before = figures(of_sent), noted_before = figures(noted);

  migrate();

  for (std::size_t i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(cases[i].number);
    if (cases[i].shared)
      EXPECT_EQ(figures(documents[i]), "5.00 1.05 6.05 | 2.50 0.52 3.02 | 2.50 0.53 3.03");
    else
      EXPECT_EQ(figures(documents[i]), before[i]);
  }
  EXPECT_EQ(figures(of_sent), of_sent_before);
  EXPECT_EQ(figures(noted), noted_before);
}

// The rule of the documents the buyer may hold, as the line-VAT steps read
// it, is kept twice: in C++ (0046, 0048) and in SQL (0049). Case by case the
// two say the same of every document whose files lie where its row names
// them.
TEST_F(LineVatShareMigrationTest, TheBuyersDocumentsReadTheSameInCppAndInSql) {
  struct Case {
    const char* number;
    std::string_view type;
    const char* status;
    bool files;
    const char* original;  // the status of a credit's invoice, or none
  };
  const Case cases[] = {
      {"REK-1", "invoice", "draft", false, nullptr},
      {"REK-2", "invoice", "prepared", false, nullptr},
      {"REK-3", "invoice", "prepared", true, nullptr},
      {"REK-4", "invoice", "sent", false, nullptr},
      {"REK-5", "invoice", "paid", false, nullptr},
      {"REK-6", "invoice", "partially_credited", false, nullptr},
      {"REK-7", "invoice", "credited", false, nullptr},
      {"REK-8", "invoice", "cancelled", false, nullptr},
      {"PRO-1", "proforma", "draft", false, nullptr},
      {"PRO-2", "proforma", "sent", false, nullptr},
      {"PRO-3", "proforma", "sent", true, nullptr},
      {"PRO-4", "proforma", "converted", false, nullptr},
      {"PRO-5", "proforma", "cancelled", false, nullptr},
      {"KRE-1", "credit", "prepared", false, nullptr},
      {"KRE-2", "credit", "prepared", true, nullptr},
      {"KRE-3", "credit", "sent", false, nullptr},
      {"KRE-4", "credit", "cancelled", false, nullptr},
      {"KRE-5", "credit", "prepared", false, "prepared"},
      {"KRE-6", "credit", "prepared", false, "sent"},
      {"KRE-7", "credit", "prepared", false, "partially_credited"},
      {"KRE-8", "credit", "cancelled", false, "cancelled"},
  };
  db::Connection& conn = db::connection();
  const auto in_sql = [&](std::int64_t id, bool notes) {
    return conn
        .query_one(
            "SELECT 1 FROM invoices_invoice d WHERE d.id = ?2 AND " + held_document_sql(notes),
            "2025-02-02 10:00:00", id)
        .has_value();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Invoice document = stored_document(c.number, c.type, c.status, c.files);
    if (c.original) {
      const Invoice original =
          stored_document(std::string(c.number) + "-O", "invoice", c.original, false);
      document.original_invoice = original.id;
      invoice_model().update(document, {"original_invoice"});
    }
    EXPECT_EQ(line_vat_kept_as_stored(conn, document.id), in_sql(document.id, true));
    EXPECT_EQ(in_sql(document.id, true), in_sql(document.id, false));
  }
  // A recorded payment; an active delivery note (made before the step ran).
  Invoice paid = stored_document("REK-9", "invoice", "prepared", false);
  conn.execute("UPDATE invoices_invoice SET paid_at = '2025-02-01 10:00:00' WHERE id = ?", paid.id);
  EXPECT_TRUE(line_vat_kept_as_stored(conn, paid.id));
  EXPECT_TRUE(in_sql(paid.id, true));
  for (const char* status : {"issued", "cancelled"}) {
    SCOPED_TRACE(status);
    const Invoice noted =
        stored_document(std::string("REK-10-") + status, "invoice", "prepared", false);
    conn.execute(
        "INSERT INTO delivery_notes_deliverynote (number, date, status, sender_name, "
        "sender_registration_number, sender_legal_address, receiver_name, "
        "receiver_registration_number, receiver_legal_address, related_invoice_number_snapshot, "
        "created_at, updated_at, client_id, company_profile_id, related_invoice_id) "
        "VALUES (?, '2025-01-31', ?, 'S', '1', 'A', 'R', '2', 'B', 'REK-10', "
        "'2025-01-31 10:00:00', '2025-01-31 10:00:00', ?, ?, ?)",
        std::string("PAV-10-") + status, status, noted.client, noted.company_profile, noted.id);
    EXPECT_EQ(line_vat_kept_as_stored(conn, noted.id), in_sql(noted.id, true));
  }
}

}  // namespace
}  // namespace tarvelo::invoices
