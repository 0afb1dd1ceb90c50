// The month spread and the seeded draws of the test-data generator, the
// search index and kept figures its batches count in at once, and its
// documents against the document service's.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <set>

#include "invoices/codes/einvoice_units.h"
#include "invoices/document_numbers.h"
#include "invoices/invoice_db.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/lifecycle/invoice_validators.h"
#include "invoices/migrations/index_migrations.h"
#include "services/seed_random.h"
#include "services/seed_test_data_command.h"

namespace tarvelo::services {
namespace {

TEST(MonthlyInvoiceCounts, WeightsTwoThreeFourWithTheShortfallFromTheEnd) {
  struct Case {
    int count, months;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {150, 12, {3, 5, 6, 8, 10, 11, 13, 15, 17, 19, 21, 22}},
      {5, 3, {1, 1, 3}},
      {20, 1, {20}},
      {2, 4, {0, 0, 1, 1}},
      {0, 12, std::vector<int>(12, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(monthly_invoice_counts(c.count, c.months), c.expected) << c.count << "/" << c.months;
}

TEST(SeedRandom, TheSeedTextFixesEveryDraw) {
  const auto draws = [](const char* seed) {
    SeedRandom random(seed);
    std::vector<std::int64_t> out;
    for (int i = 0; i < 50; ++i) {
      out.push_back(random.between(75, 250));
      out.push_back(static_cast<std::int64_t>(random.fraction() * 1e9));
      out.push_back(random.choice(std::vector<std::int64_t>{7, 14, 30}));
    }
    return out;
  };
  EXPECT_EQ(draws("tarvelo-seed-2025-150-0"), draws("tarvelo-seed-2025-150-0"));
  EXPECT_NE(draws("tarvelo-seed-2025-150-0"), draws("tarvelo-seed-2025-150-1"));
  SeedRandom random("range");
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t value = random.between(1, 3);
    EXPECT_TRUE(value >= 1 && value <= 3);
    const double f = random.fraction();
    EXPECT_TRUE(f >= 0 && f < 1);
  }
}

class SeedTestDataDb : public testing::InvoiceDb {
 protected:
  void seed(const std::string& options) {
    CLI::App app;
    const auto run = seed_test_data_command().configure(app);
    app.parse(options, false);
    ASSERT_EQ(run(), 0);
  }
  static std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    for (const db::Row& row : db::connection().query(sql)) {
      std::string text;
      for (int c = 0; c < row.column_count(); ++c)
        text += (row.is_null(c) ? std::string("NULL") : row.get_text(c)) + "|";
      out.push_back(text);
    }
    return out;
  }
};

// A batch drops the triggers, counts its invoices in at once and creates the
// triggers again: the end state is what the triggers give, for a first seed
// of two batches and for one that adds to it.
TEST_F(SeedTestDataDb, BatchesCountTheirInvoicesInAsTheTriggersWould) {
  set_now("2026-06-15 10:00:00");
  seed("--clients 4 --invoices 1100 --year 2026");
  // Some figures exist before the second seed adds to them.
  seed("--clients 5 --invoices 1400 --year 2026");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM invoices_invoice"), std::vector<std::string>{"1400|"});
  for (const std::string& name : invoices::kept_figure_triggers())
    EXPECT_EQ(
        rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = '" + name + "'"),
        std::vector<std::string>{"1|"})
        << name;
  const std::pair<const char*, const char*> kept[] = {
      {"SELECT rowid, number FROM invoices_invoicenumbersearch ORDER BY 1",
       "SELECT id, casefold(invoice_number) FROM invoices_invoice ORDER BY 1"},
      {"SELECT document_type, issue_date, status, due_date, currency, document_count, total, "
       "xml_valid, xml_invalid FROM invoices_invoicefigure ORDER BY 1, 2, 3, 4, 5",
       "SELECT document_type, issue_date, status, due_date, currency, COUNT(*), SUM(total), "
       "SUM(xml_validation_status = 'valid'), SUM(xml_validation_status = 'invalid') "
       "FROM invoices_invoice GROUP BY 1, 2, 3, 4, 5 ORDER BY 1, 2, 3, 4, 5"},
      {"SELECT client_id, status, currency, document_count, total "
       "FROM invoices_invoiceclientfigure ORDER BY 1, 2, 3",
       "SELECT client_id, status, currency, COUNT(*), SUM(total) FROM invoices_invoice "
       "WHERE document_type = 'invoice' GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"},
      {"SELECT month, client_id, currency, document_count, total "
       "FROM invoices_invoiceclientmonthfigure ORDER BY 1, 2, 3",
       "SELECT substr(issue_date, 1, 7), client_id, currency, COUNT(*), SUM(total) "
       "FROM invoices_invoice WHERE document_type = 'invoice' "
       "AND status NOT IN ('draft', 'cancelled') GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"},
      {"SELECT year, client_id, currency, document_count, total "
       "FROM invoices_invoiceclientyearfigure ORDER BY 1, 2, 3",
       "SELECT substr(issue_date, 1, 4), client_id, currency, COUNT(*), SUM(total) "
       "FROM invoices_invoice WHERE document_type = 'invoice' "
       "AND status NOT IN ('draft', 'cancelled') GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"},
      {"SELECT month, currency, product_service_id, description, unit, vat_rate, paid, "
       "line_count, quantity, amount FROM invoices_invoicelinefigure ORDER BY 1, 2, 3, 4, 5, 6, 7",
       "SELECT substr(i.issue_date, 1, 7), i.currency, COALESCE(l.product_service_id, 0), "
       "CASE WHEN l.product_service_id IS NULL THEN l.description ELSE '' END, l.unit, "
       "l.vat_rate, i.status = 'paid', COUNT(*), SUM(l.quantity), SUM(l.line_total) "
       "FROM invoices_invoiceline l JOIN invoices_invoice i ON i.id = l.invoice_id "
       "WHERE i.document_type = 'invoice' AND i.status NOT IN ('draft', 'cancelled') "
       "GROUP BY 1, 2, 3, 4, 5, 6, 7 ORDER BY 1, 2, 3, 4, 5, 6, 7"}};
  for (const auto& [table, reference] : kept) EXPECT_EQ(rows(table), rows(reference)) << table;
  // The sent and paid invoices keep their parties as the forms' do; drafts
  // and prepared ones follow the records.
  EXPECT_EQ(rows("SELECT i.status IN ('draft', 'prepared'), p.invoice_id IS NOT NULL, COUNT(*) > 0 "
                 "FROM invoices_invoice i LEFT JOIN invoices_invoiceparties p "
                 "ON p.invoice_id = i.id GROUP BY 1, 2 ORDER BY 1, 2"),
            (std::vector<std::string>{"0|1|1|", "1|0|1|"}));
}

// The batches keep their own inserts for speed; what they store is what the
// document service stores for the same header and lines, apart from the
// number (the service draws the day's next one) and the status the seed plans.
TEST_F(SeedTestDataDb, SeededInvoicesEqualWhatTheDocumentServiceMakes) {
  set_now("2026-06-15 10:00:00");
  seed("--clients 2 --invoices 12 --year 2026");
  const auto stored_text = [](const invoices::Invoice& doc) {
    std::string text = std::to_string(doc.company_profile) + "|" + std::to_string(doc.client) +
                       "|" + doc.document_type + "|" + support::format_iso_date(doc.issue_date) +
                       "|" + (doc.due_date ? support::format_iso_date(*doc.due_date) : "") + "|" +
                       doc.currency + "|" + std::to_string(doc.bank_account) + "|" +
                       doc.bank_account_label + "|" + doc.bank_name + "|" + doc.bank_iban + "|" +
                       doc.bank_swift + "|" + doc.notes + "|" + doc.subtotal.to_string() + "|" +
                       doc.vat_total.to_string() + "|" + doc.total.to_string();
    for (const invoices::InvoiceLine& l : invoices::lines_of(doc.id))
      text += "\n" + l.description + "|" + l.quantity.to_string() + "|" + l.unit + "|" +
              l.unit_price.to_string() + "|" + l.vat_rate.to_string() + "|" + l.vat_category + "|" +
              l.vat_reference + "|" + l.vat_reference_custom + "|" + l.line_subtotal.to_string() +
              "|" + l.line_vat.to_string() + "|" + l.line_total.to_string();
    return text;
  };
  const auto seeded = invoices::invoice_model().list(framework::Query().order_by({"id"}));
  ASSERT_EQ(seeded.size(), 12u);
  for (const invoices::Invoice& invoice : seeded) {
    SCOPED_TRACE(invoice.invoice_number);
    invoices::DocumentDraft draft;
    draft.header = invoice;
    // Test data may give reverse charge to a buyer without a VAT number,
    // which the form stores once confirmed: the stored figures are the same.
    draft.client_vat_rate_confirmed = true;
    for (invoices::InvoiceLine line : invoices::lines_of(invoice.id)) {
      line.id = 0;
      draft.lines.kept.push_back(line);
    }
    const invoices::DocumentSaveResult made = invoices::create_document(std::move(draft));
    ASSERT_TRUE(made.saved);
    const invoices::Invoice stored = *invoices::invoice_model().get(made.document.id);
    EXPECT_EQ(stored_text(stored), stored_text(invoice));
    const auto number = invoices::parse_document_number(stored.invoice_number);
    ASSERT_TRUE(number);
    EXPECT_EQ(number->date_code,
              invoices::parse_document_number(invoice.invoice_number)->date_code);
  }
}

// A seeded line's VAT and unit are ones the line form accepts and the
// e-invoice can carry: a basis of its own makes the line exempt, never a
// zero-rated line with a reason; the unit is a listed one, stored as the form
// stores it, with its e-invoice code.
TEST_F(SeedTestDataDb, SeededLinesCarryVatAndUnitsTheFormsAccept) {
  set_now("2026-06-15 10:00:00");
  seed("--clients 3 --invoices 120 --year 2026");
  int own_basis = 0;
  std::set<std::string> units;
  for (const invoices::InvoiceLine& line :
       invoices::invoice_line_model().list(framework::Query())) {
    EXPECT_EQ(invoices::validate_line_vat_reference(line), invoices::MessageList{})
        << line.vat_category << " " << line.vat_reference;
    const invoices::EinvoiceUnit* unit = invoices::normalize_unit(line.unit);
    ASSERT_NE(unit, nullptr) << line.unit;
    EXPECT_EQ(line.unit, unit->display_code);
    EXPECT_EQ(line.unit_code, unit->xml_unit_code);
    EXPECT_TRUE(invoices::is_valid_xml_unit_code(line.unit_code)) << line.unit_code;
    units.insert(line.unit + " " + line.unit_code);
    if (line.vat_reference == "custom") {
      ++own_basis;
      EXPECT_EQ(line.vat_category, "exempt");
    }
  }
  EXPECT_GT(own_basis, 0);
  EXPECT_EQ(units, (std::set<std::string>{"gab. H87", "h HUR"}));
}

}  // namespace
}  // namespace tarvelo::services
