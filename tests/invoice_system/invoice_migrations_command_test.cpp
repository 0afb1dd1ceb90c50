// The real executable's `--manage migrate` through the whole schema history:
// the invoices' index step can be reached on its own, and the quantity check
// after it refuses, with its message and nothing changed, while a line has a
// quantity of 0.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "run_process.h"
#include "test_dirs.h"

namespace tarvelo::invoice_system {
namespace {

// Path of the built executable.
const std::string kTarvelo = std::string(TARVELO_TEST_BUILD_DIR) + "/tarvelo";

// Migrates up to the invoices index step, inserts lines with quantity 0, then checks that the full
// migrate refuses and changes nothing.
TEST(InvoiceMigrationsCommand, QuantityCheckRefusesAfterTheIndexStep) {
  const auto home = testing::fresh_test_dir("invoice-migrations");
  // TARVELO_DESKTOP_RUNTIME is passed as std::nullopt instead of the "1" that the ManageHome
  // fixture sets.
  const std::map<std::string, std::optional<std::string>> env = {
      {"TARVELO_DATA_HOME", home.string()}, {"TARVELO_DESKTOP_RUNTIME", std::nullopt}};
  // Naming the app and migration stops invoices at step 0022.
  auto to_0022 = testing::run_process(
      {kTarvelo, "--manage", "migrate", "invoices", "0022_invoice_inv_cp_type_issue_idx_and_more"},
      env);
  ASSERT_EQ(to_0022.status, 0) << to_0022.output;
  EXPECT_NE(to_0022.output.find("invoices.0022_invoice_inv_cp_type_issue_idx_and_more"),
            std::string::npos);
  // No invoices 0023 step may appear in the output of this run.
  EXPECT_EQ(to_0022.output.find("invoices.0023"), std::string::npos);
  {
    // With foreign keys off, the invoice can reference client 1 and company profile 1, which do
    // not exist.
    auto conn = db::Connection::open(home / "data/db.sqlite3", {.foreign_keys = false});
    // Two lines with quantity 0, which is the count of 2 the refusal message must report.
    conn.execute_script(R"sql(
INSERT INTO invoices_invoice (id, invoice_number, issue_date, created_at, updated_at, client_id,
                              company_profile_id)
  VALUES (1, 'REK-250131/1', '2025-01-31', '2025-01-31 10:00:00', '2025-01-31 10:00:00', 1, 1);
INSERT INTO invoices_invoiceline (description, quantity, unit, unit_price, vat_rate, line_subtotal,
                                  line_vat, line_total, created_at, updated_at, invoice_id)
  VALUES ('a', 0, 'h', 0, 2100, 0, 0, 0, '2025-01-31 10:00:00', '2025-01-31 10:00:00', 1),
         ('b', 0, 'h', 0, 2100, 0, 0, 0, '2025-01-31 10:00:00', '2025-01-31 10:00:00', 1);
)sql");
  }
  // An unrestricted migrate continues to the quantity check, and a non-zero status marks the
  // refusal.
  auto rest = testing::run_process({kTarvelo, "--manage", "migrate"}, env);
  EXPECT_NE(rest.status, 0);
  EXPECT_NE(rest.output.find("Cannot enforce invoice line quantity > 0: found 2 existing "
                             "non-positive row(s). No data was changed; resolve them under a "
                             "separately approved data-remediation decision."),
            std::string::npos)
      << rest.output;
  // After the refusal both zero-quantity lines are unchanged.
  auto conn = db::Connection::open(home / "data/db.sqlite3");
  EXPECT_EQ(
      conn.query_one("SELECT COUNT(*) FROM invoices_invoiceline WHERE quantity = 0")->get_int(0),
      2);
  // No invoices 0023 row is recorded in db_migrations, so the step did not count as applied.
  // query_one gives an empty result when no row matches.
  EXPECT_FALSE(
      conn.query_one("SELECT 1 FROM db_migrations WHERE app = 'invoices' AND name LIKE '0023%'"));
}

}  // namespace
}  // namespace tarvelo::invoice_system
