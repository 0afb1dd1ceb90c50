// Migration 0052: an earlier release's document whose lines do not carry the
// VAT it states per group counts each line at a figure that follows what its
// credits returned, so a line returned in full nets 0,00, also once a later
// credit takes what is left.
#include "invoices/migrations/line_figure_migration.h"

#include <gtest/gtest.h>

#include <map>

#include "invoices/invoice_rules_db.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/money/credit_vat.h"
#include "invoices/money/line_vat_allocation.h"

namespace tarvelo::invoices {
namespace {

using support::Decimal;
using testing::dec;
using testing::ymd;

class ReturnedLineFigureMigrationTest : public testing::InvoiceRulesDb {
 protected:
  ReturnedLineFigureMigrationTest() {
    migrate_to_app_ = "invoices";
    migrate_to_name_ = "0051_unissued_documents_follow_records";
  }
  void migrate() {
    db::MigrationRunner(db::connection(), registry_)
        .migrate("invoices", "0052_kept_line_figures_follow_returns");
  }
  // A line as an earlier release stored it: its own rounded VAT.
  InvoiceLine line(const Invoice& document, const char* description, const char* net,
                   const char* rate, std::int64_t original_line = 0) {
    InvoiceLine l;
    l.invoice = document.id;
    l.description = description;
    l.unit = "gab.";
    l.quantity = Decimal::from_minor(1000, 3);
    l.unit_price = dec(net);
    l.line_subtotal = dec(net);
    l.vat_rate = dec(rate);
    l.vat_category = "standard";
    l.line_vat = own_line_vat(l);
    l.line_total = l.line_subtotal + l.line_vat;
    if (original_line) {
      l.original_line = original_line;
      l.credit_correction_type = "quantity";
      l.credit_return_quantity = l.quantity;
    }
    invoice_line_model().insert(l);
    return l;
  }
  static void set_totals(Invoice& document, const char* vat_total) {
    document.subtotal = Decimal::from_minor(0, 2);
    for (const InvoiceLine& l : lines_of(document.id)) document.subtotal += l.line_subtotal;
    document.vat_total = dec(vat_total);
    document.total = document.subtotal + document.vat_total;
    invoice_model().update(document);
  }
  // What each line counts at in the reports.
  static std::map<std::int64_t, Decimal> figures() {
    std::map<std::int64_t, Decimal> out;
    for (const db::Row& row : db::connection().query(
             "SELECT id, COALESCE(figure_total, line_total) FROM invoices_invoiceline"))
      out[row.get_int(0)] = Decimal::from_minor(row.get_int(1), 2);
    return out;
  }
  // Each line of `original` less what its credits took of it, in figures.
  static std::vector<std::string> nets(const Invoice& original) {
    const auto figure = figures();
    std::vector<std::string> out;
    for (const InvoiceLine& l : lines_of(original.id)) {
      Decimal net = figure.at(l.id);
      for (const InvoiceLine& c :
           invoice_line_model().list(framework::Query().where("original_line", l.id)))
        net -= figure.at(c.id);
      out.push_back(net.to_string(2));
    }
    return out;
  }
};

TEST_F(ReturnedLineFigureMigrationTest, ALineReturnedInFullNetsNothingAndTheRestFollows) {
  // Two rates: 26,25 + 0,05 stated (each group rounded once), 26,30 + 0,00
  // as the lines carry it; the same VAT total, so no earlier step kept a
  // figure for it. An old credit returned three tables and four lamps.
  Invoice original = stored_document("REK-250315/11", "invoice", "sent", false, client_id());
  original.due_date = ymd(2025, 3, 29);
  std::vector<InvoiceLine> lines;
  for (int i = 0; i < 10; ++i) lines.push_back(line(original, "Galds", "12.50", "21.00"));
  for (int i = 0; i < 11; ++i) lines.push_back(line(original, "Lampa", "0.09", "5.00"));
  set_totals(original, "26.30");
  Invoice credit = stored_document("KRE-250315/11-1", "credit", "prepared", false, client_id());
  credit.original_invoice = original.id;
  for (int i : {0, 1, 2, 10, 11, 12, 13})
    line(credit, lines[i].description.c_str(), lines[i].line_subtotal.to_string().c_str(),
         lines[i].vat_rate.to_string().c_str(), lines[i].id);
  set_totals(credit, "7.90");                  // 7,88 + 0,02, each group rounded once
  keep_stored_line_figures(db::connection());  // 0050, as it ran: the credit's figures

  migrate();

  EXPECT_EQ(nets(original), std::vector<std::string>(
                                {"0.00",  "0.00",  "0.00",  "15.12", "15.12", "15.12", "15.12",
                                 "15.13", "15.13", "15.13", "0.00",  "0.00",  "0.00",  "0.00",
                                 "0.10",  "0.10",  "0.10",  "0.09",  "0.09",  "0.09",  "0.09"}));
  Decimal total = Decimal::from_minor(0, 2);
  for (const InvoiceLine& l : lines_of(original.id)) total += figures().at(l.id);
  EXPECT_EQ(total, invoice_model().get(original.id)->total);

  // What is left, credited now, takes what each line counts at.
  DocumentDraft rest;
  rest.header.issue_date = ymd(2025, 3, 20);
  rest.header.credit_reason = "return";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i < 3 || (i >= 10 && i < 14)) continue;
    InvoiceLine back = lines[i];
    back.id = 0;
    back.invoice = 0;
    back.original_line = lines[i].id;
    back.credit_correction_type = "quantity";
    back.credit_return_quantity = back.quantity;
    rest.lines.kept.push_back(back);
  }
  const DocumentSaveResult saved = credit_document(original.id, std::move(rest));
  ASSERT_TRUE(saved.saved) << ::testing::PrintToString(saved.refusals);
  EXPECT_EQ(nets(original), std::vector<std::string>(lines.size(), "0.00"));
  EXPECT_EQ(invoice_model().get(original.id)->status, "credited");
}

TEST_F(ReturnedLineFigureMigrationTest, ADocumentWhoseLinesCarryItsVatTableCountsAsItIs) {
  // One of this version, of two rates: its lines carry their groups' VAT.
  Invoice shared = stored_document("REK-1", "invoice", "sent", false, client_id());
  std::vector<InvoiceLine> lines = {line(shared, "Krēsls", "2.50", "21.00"),
                                    line(shared, "Spuldze", "0.32", "5.00")};
  allocate_line_vat(lines);
  for (InvoiceLine& l : lines) invoice_line_model().update(l);
  set_totals(shared, "0.55");
  const auto before = figures();

  migrate();

  EXPECT_EQ(figures(), before);
  EXPECT_FALSE(db::connection()
                   .query_one("SELECT 1 FROM invoices_invoiceline WHERE figure_total IS NOT NULL")
                   .has_value());
}

}  // namespace
}  // namespace tarvelo::invoices
