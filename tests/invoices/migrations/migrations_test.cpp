// The invoices schema history: the data steps on rows of their time, the
// refusal of 0023 while a line has a non-positive quantity, the payment
// fact that 0026 keeps, the sales sums that 0042 splits by currency, and the
// revenue per year and client that 0045 counts from the stored invoices.
#include "invoices/migrations/migrations.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "invoices/invoice_db.h"
#include "invoices/lifecycle/issued_parties.h"

namespace tarvelo::invoices {
namespace {

// Each test starts with the invoices schema at 0003_alter_invoice_status, as set in the
// constructor, and moves it forward with migrate_to, so rows can be written in the shape of an
// earlier step before a later data step reads them.
class InvoiceMigrationsTest : public testing::InvoiceDb {
 protected:
  InvoiceMigrationsTest() {
    migrate_to_app_ = "invoices";
    migrate_to_name_ = "0003_alter_invoice_status";
  }
  // Builds a new runner over the shared connection and registry_ on each call and brings the
  // invoices app up to the named step, so each test calls it with names in rising order.
  void migrate_to(const std::string& name) {
    db::MigrationRunner(db::connection(), registry_).migrate("invoices", name);
  }
  // Writes the row in SQL rather than through invoice_model because at these early steps the table
  // lacks later columns; only the listed columns are set.
  std::int64_t raw_invoice(std::int64_t company, std::int64_t client, const std::string& number,
                           const std::string& status, const std::string& xml_status) {
    // Every row gets created_at and updated_at of 2024-05-01 10:00:00, which 0026 later reports as
    // the paid row's paid_at.
    db::connection().execute(
        "INSERT INTO invoices_invoice (invoice_number, issue_date, due_date, status, "
        "xml_validation_status, created_at, updated_at, client_id, company_profile_id) "
        "VALUES (?, '2024-05-01', '2024-05-15', ?, ?, '2024-05-01 10:00:00', "
        "'2024-05-01 10:00:00', ?, ?)",
        number, status, xml_status, client, company);
    // Reads the id from the same connection right after the insert, before any other insert can
    // change it.
    return db::connection().last_insert_rowid();
  }
  // The client table is not at its final shape yet at these steps.
  std::int64_t raw_client(std::int64_t company) {
    // The registration number is "4000" followed by the company id, so each company's client gets
    // a different one.
    db::connection().execute(
        "INSERT INTO clients_client (name, registration_number, created_at, updated_at, "
        "company_profile_id) VALUES ('Pircējs', ?, '2024-05-01 10:00:00', '2024-05-01 10:00:00', "
        "?)",
        "4000" + std::to_string(company), company);
    return db::connection().last_insert_rowid();
  }
  db::Row invoice_row(std::int64_t id) {
    // The result is dereferenced without a check, so the id must name an existing row.
    return *db::connection().query_one(
        "SELECT status, xml_validation_status, bank_account_id, bank_account_label, bank_name, "
        "bank_iban, bank_swift FROM invoices_invoice WHERE id = ?",
        id);
  }
  // Each field comes from the label: "Zeta" gives bank name "Zeta banka", IBAN "LV00Zeta" and
  // SWIFT "ZetaSW", which the assertions compare against.
  companies::CompanyBankAccount account(std::int64_t company, const std::string& label,
                                        bool is_default, bool is_active) {
    companies::CompanyBankAccount a;
    a.company_profile = company;
    a.label = label;
    a.bank_name = label + " banka";
    a.iban = "LV00" + label;
    a.swift = label + "SW";
    a.is_default = is_default;
    a.is_active = is_active;
    companies::save_bank_account(a);
    return a;
  }
};

// Three companies cover the bank account choice of 0004 to 0006: a default active account wins
// over an earlier active one, an inactive default loses to an active account, and a company with
// no accounts falls back to its profile IBAN.
TEST_F(InvoiceMigrationsTest, DataStepsOnEarlierRows) {
  auto with_default = make_company("A");
  account(with_default.id, "Alfa", false, true);
  auto zeta = account(with_default.id, "Zeta", true, true);
  // Here "Aaa" is the default but inactive, so the active "Beta" is chosen.
  auto inactive_default = make_company("B");
  account(inactive_default.id, "Aaa", true, false);
  auto beta = account(inactive_default.id, "Beta", false, true);
  // This company has no accounts, only an IBAN on its profile.
  auto bare = make_company("C");
  bare.iban = "LV00PROFILE";
  companies::save_company_profile(bare, {"iban"});

  // The earlier statuses "xml_valid" and "xml_invalid" both become "prepared"; an empty XML status
  // becomes "not_generated", while "valid" is kept.
  auto a = raw_invoice(with_default.id, raw_client(with_default.id), "A-1", "xml_valid", "");
  auto b = raw_invoice(inactive_default.id, raw_client(inactive_default.id), "B-1", "xml_invalid",
                       "valid");
  auto c = raw_invoice(bare.id, raw_client(bare.id), "C-1", "sent", "");
  // One call runs every step from 0004 through 0006.
  migrate_to("0006_invoice_bank_account_invoice_bank_account_label_and_more");

  db::Row ra = invoice_row(a);
  EXPECT_EQ(ra.get_text("status"), "prepared");
  EXPECT_EQ(ra.get_text("xml_validation_status"), "not_generated");
  EXPECT_EQ(ra.get_int("bank_account_id"), zeta.id);
  EXPECT_EQ(ra.get_text("bank_account_label"), "Zeta");
  EXPECT_EQ(ra.get_text("bank_swift"), "ZetaSW");
  db::Row rb = invoice_row(b);
  EXPECT_EQ(rb.get_text("status"), "prepared");
  EXPECT_EQ(rb.get_text("xml_validation_status"), "valid");
  EXPECT_EQ(rb.get_int("bank_account_id"), beta.id);
  EXPECT_EQ(rb.get_text("bank_iban"), "LV00Beta");
  db::Row rc = invoice_row(c);
  EXPECT_EQ(rc.get_text("status"), "sent");
  EXPECT_TRUE(rc.is_null("bank_account_id"));
  // With no account the row still gets a label, and empty bank name and SWIFT strings rather than
  // nulls.
  EXPECT_EQ(rc.get_text("bank_account_label"), "Uzņēmuma konts");
  EXPECT_EQ(rc.get_text("bank_name"), "");
  EXPECT_EQ(rc.get_text("bank_iban"), "LV00PROFILE");
  EXPECT_EQ(rc.get_text("bank_swift"), "");

  // At 0014 the template column exists, so the old "classic_lv" name can be written; 0015 renames
  // only that value.
  migrate_to("0014_invoice_selected_template");
  db::connection().execute(
      "UPDATE invoices_invoice SET selected_template = 'classic_lv' WHERE id IN (?, ?)", a, b);
  db::connection().execute(
      "UPDATE invoices_invoice SET selected_template = 'elegant_serif' WHERE id = ?", c);
  migrate_to("0015_normalize_classic_lv_template");
  // Ordering by id returns a, b, c in insertion order.
  auto templates =
      db::connection().query("SELECT selected_template FROM invoices_invoice ORDER BY id");
  EXPECT_EQ(templates[0].get_text(0), "classic_latvian");
  EXPECT_EQ(templates[1].get_text(0), "classic_latvian");
  EXPECT_EQ(templates[2].get_text(0), "elegant_serif");
}

// 0026 fills paid_at only where stored rows show a payment: a paid row from its own updated_at,
// and an invoice made from a converted proforma from that proforma's updated_at.
TEST_F(InvoiceMigrationsTest, PaymentFactKeptWhereTheDatabaseTellsIt) {
  migrate_to("0025_report_covering_indexes");
  auto company = make_company("A");
  const std::int64_t client = raw_client(company.id);
  const auto paid = raw_invoice(company.id, client, "REK-1", "paid", "not_generated");
  const auto sent = raw_invoice(company.id, client, "REK-2", "sent", "not_generated");
  // Made from a paid advance invoice, credited in part since.
  const auto from_advance =
      raw_invoice(company.id, client, "REK-3", "partially_credited", "not_generated");
  const auto advance = raw_invoice(company.id, client, "PRO-3", "converted", "not_generated");
  // Turns PRO-3 into a proforma whose converted_invoice_id points to REK-3, with its own update
  // time of 2024-05-03 09:00:00.
  db::connection().execute(
      "UPDATE invoices_invoice SET document_type = 'proforma', converted_invoice_id = ?, "
      "updated_at = '2024-05-03 09:00:00' WHERE id = ?",
      from_advance, advance);
  migrate_to("0026_invoice_paid_at");
  // Yields "-" for a null paid_at, else paid_at and status, so the status is shown to be left
  // unchanged.
  const auto paid_at = [](std::int64_t id) {
    db::Row row = *db::connection().query_one(
        "SELECT paid_at, status FROM invoices_invoice WHERE id = ?", id);
    return row.is_null(0) ? std::string("-") : row.get_text(0) + " " + row.get_text(1);
  };
  EXPECT_EQ(paid_at(paid), "2024-05-01 10:00:00 paid");
  EXPECT_EQ(paid_at(sent), "-");
  // A partially credited invoice still gets the proforma's time, 2024-05-03 09:00:00, while the
  // proforma itself gets none.
  EXPECT_EQ(paid_at(from_advance), "2024-05-03 09:00:00 partially_credited");
  EXPECT_EQ(paid_at(advance), "-");
}

// 0028 keeps a copy of the parties for a document already sent, so a client renamed after the step
// reaches only the prepared one.
TEST_F(InvoiceMigrationsTest, DocumentsIssuedBeforeTheCopiesKeepThePartiesOfThatTime) {
  migrate_to("0027_invoice_files_out_of_date");
  auto company = make_company("A");
  const std::int64_t client = raw_client(company.id);
  const auto sent = raw_invoice(company.id, client, "REK-1", "sent", "not_generated");
  const auto prepared = raw_invoice(company.id, client, "REK-2", "prepared", "not_generated");
  migrate_to("0028_invoice_issued_parties");
  // The rename comes after 0028, so only the copy can still hold "Pircējs".
  db::connection().execute("UPDATE clients_client SET name = 'Jaunais' WHERE id = ?", client);
  // apply_issued_parties may replace the buyer and fill the seller; an empty seller adds no
  // suffix.
  const auto client_name = [&](std::int64_t id) {
    Invoice invoice = invoice_model().get(id).value();
    std::optional<companies::CompanyProfile> seller;
    std::optional<clients::Client> buyer = clients::client_model().get(client);
    apply_issued_parties(invoice, seller, buyer);
    return buyer->name + (seller ? " " + seller->name : "");
  };
  // The buyer name at migration time followed by the seller company's name.
  EXPECT_EQ(client_name(sent), "Pircējs A");
  EXPECT_EQ(client_name(prepared), "Jaunais");
}

// 0023 must refuse to add the quantity check while rows break it, and leave both data and
// migration history as they were.
TEST_F(InvoiceMigrationsTest, QuantityCheckRefusesNonPositiveRowsAndChangesNothing) {
  migrate_to("0022_invoice_inv_cp_type_issue_idx_and_more");
  // The invoice table is not at its final shape yet either.
  auto company = make_company("A");
  Invoice invoice;
  invoice.id = raw_invoice(company.id, raw_client(company.id), "REK-1", "draft", "not_generated");
  auto zero_a = make_line(invoice.id, "0.000");
  auto zero_b = make_line(invoice.id, "0.000");
  make_line(invoice.id, "2.000");

  try {
    // With no step name every pending step runs, and the run is expected to stop at 0023.
    db::MigrationRunner(db::connection(), registry_).migrate();
    FAIL() << "migration 0023 ran";
  } catch (const db::MigrationError& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "Cannot enforce invoice line quantity > 0: found 2 existing non-positive "
                  "row(s). No data was changed; resolve them under a separately approved "
                  "data-remediation decision."),
              std::string::npos)
        << e.what();
  }
  // The last applied step is still 0022, so 0023 was not recorded.
  auto applied = db::MigrationRunner(db::connection(), registry_).applied();
  EXPECT_EQ(applied.back().name, "0022_invoice_inv_cp_type_issue_idx_and_more");
  EXPECT_EQ(invoice_line_model().get(zero_a.id)->quantity, testing::dec("0"));
  EXPECT_EQ(lines_of(invoice.id).size(), 3u);

  // Once the rows are mended the check goes in, rows and indexes intact.
  db::connection().execute("UPDATE invoices_invoiceline SET quantity = 1 WHERE quantity <= 0");
  db::MigrationRunner(db::connection(), registry_).migrate();
  EXPECT_EQ(lines_of(invoice.id).size(), 3u);
  // The line keeps the description it was made with, so its row survived the step.
  EXPECT_EQ(invoice_line_model().get(zero_b.id)->description, "Konsultācija");
  // A zero quantity is now refused by the database.
  EXPECT_THROW(make_line(invoice.id, "0.000"), db::IntegrityError);
  // The index from the earlier step must survive the table change.
  EXPECT_TRUE(
      db::connection().query_one("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = "
                                 "'invline_original_invoice_idx'"));
}

// The kept sales sums of the lines stored before 0042 are made again per
// currency of their invoices, and stay so when an invoice changes currency.
TEST_F(InvoiceMigrationsTest, LineSumsAreSplitByCurrencyFromTheStoredLines) {
  // 0042 rebuilds the sales sums from the lines of non-draft invoices, grouped by month, currency,
  // description and paid flag.
  migrate_to("0041_applicable_credit_index");
  const auto company = make_company("A");
  const auto client = make_client(company.id);
  const auto invoice = [&](const std::string& number, const char* status, const char* currency) {
    Invoice d;
    d.company_profile = company.id;
    d.client = client.id;
    d.invoice_number = number;
    d.issue_date = testing::ymd(2026, 3, 5);
    d.status = status;
    d.currency = currency;
    invoice_model().insert(d);
    return d;
  };
  const Invoice eur = invoice("REK-1", "sent", "EUR");
  Invoice usd = invoice("REK-2", "paid", "USD");
  const Invoice draft = invoice("REK-3", "draft", "GBP");
  make_line(eur.id, "1.000", "10.00");
  make_line(eur.id, "2.000", "20.00");
  make_line(usd.id, "3.000", "30.00");
  make_line(draft.id, "4.000", "40.00");
  migrate_to("0042_invoice_line_figures_per_currency");

  // The sort by month, currency, description and paid keeps the compared list stable.
  const auto kept = [] {
    std::vector<std::string> out;
    for (const db::Row& r : db::connection().query(
             "SELECT month, currency, description, paid, line_count, quantity, amount "
             "FROM invoices_invoicelinefigure ORDER BY 1, 2, 3, 4"))
      out.push_back(r.get_text(0) + " " + r.get_text(1) + " " + r.get_text(2) + " " +
                    r.get_text(3) + " " + r.get_text(4) + " " + r.get_text(5) + " " +
                    r.get_text(6));
    return out;
  };
  // Quantities are in thousandths: 1.000 plus 2.000 gives 3000 for the two EUR lines; the GBP
  // draft is not counted.
  EXPECT_EQ(kept(), (std::vector<std::string>{"2026-03 EUR Konsultācija 0 2 3000 3420",
                                              "2026-03 USD Konsultācija 1 1 3000 3210"}));
  // After REK-2 moves to EUR its row follows it, but stays separate from the other EUR row because
  // its paid flag is 1.
  usd.currency = "EUR";
  invoice_model().update(usd, {"currency"});
  EXPECT_EQ(kept(), (std::vector<std::string>{"2026-03 EUR Konsultācija 0 2 3000 3420",
                                              "2026-03 EUR Konsultācija 1 1 3000 3210"}));
}

// The revenue per year and client of 0045 counts the invoices stored before
// it: final invoices neither drafts nor cancelled, per year, client and
// currency.
TEST_F(InvoiceMigrationsTest, ClientYearSumsCountTheStoredInvoices) {
  // 0045 sums stored invoice totals per year, client and currency, leaving out drafts, cancelled
  // documents and proformas.
  migrate_to("0044_open_other_currency_invoice_index");
  const auto company = make_company("A");
  const auto first = make_client(company.id, "Pirmais", "40003000001");
  const auto second = make_client(company.id, "Otrais", "40003000002");
  // The counter gives each invoice a distinct number, REK-1 upward.
  int n = 0;
  const auto invoice = [&](const clients::Client& client, int year, const char* status,
                           const char* currency, const char* total, const char* type = "invoice") {
    Invoice d;
    d.company_profile = company.id;
    d.client = client.id;
    d.document_type = type;
    d.invoice_number = "REK-" + std::to_string(++n);
    // Every issue date is 31 December, so the year comes straight from the argument.
    d.issue_date = testing::ymd(year, 12, 31);
    d.status = status;
    d.currency = currency;
    d.total = support::Decimal::parse(total);
    invoice_model().insert(d);
  };
  invoice(first, 2025, "paid", "EUR", "10.00");
  invoice(first, 2026, "sent", "EUR", "20.00");
  invoice(first, 2026, "paid", "EUR", "1.50");
  invoice(first, 2026, "paid", "USD", "30.00");
  invoice(second, 2026, "credited", "EUR", "40.00");
  invoice(second, 2026, "draft", "EUR", "50.00");
  invoice(second, 2026, "cancelled", "EUR", "60.00");
  invoice(second, 2026, "sent", "EUR", "70.00", "proforma");
  migrate_to("0045_invoice_client_year_figures");

  std::vector<std::string> kept;
  for (const db::Row& r :
       db::connection().query("SELECT year, client_id, currency, document_count, total "
                              "FROM invoices_invoiceclientyearfigure ORDER BY 1, 2, 3"))
    kept.push_back(r.get_text(0) + " " + (r.get_int(1) == first.id ? "first" : "second") + " " +
                   r.get_text(2) + " " + r.get_text(3) + " " + r.get_text(4));
  // Totals are in cents: 20.00 plus 1.50 gives 2150 for two documents; the credited invoice is
  // still counted at 4000.
  EXPECT_EQ(kept, (std::vector<std::string>{"2025 first EUR 1 1000", "2026 first EUR 2 2150",
                                            "2026 first USD 1 3000", "2026 second EUR 1 4000"}));
}

}  // namespace
}  // namespace tarvelo::invoices
