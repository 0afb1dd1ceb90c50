// A fresh database migrated through the program's one migration list, with
// small makers of companies, clients, documents and lines, and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "clients/client.h"
#include "clients/models.h"
#include "companies/bank_account.h"
#include "companies/company_profile.h"
#include "companies/master_data_db.h"
#include "companies/models.h"
#include "db/database.h"
#include "db/migrations.h"
#include "framework/timestamps.h"
#include "invoice_system/migration_list.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/models.h"
#include "products/models.h"
#include "support/clock.h"
#include "test_dirs.h"

namespace tarvelo::testing {

inline std::chrono::year_month_day ymd(int y, unsigned m, unsigned d) {
  return std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d);
}

inline support::Decimal dec(const char* text) { return support::Decimal::parse(text); }

class InvoiceDb : public ::testing::Test {
 protected:
  void SetUp() override {
    companies::register_models();
    clients::register_models();
    products::register_models();
    invoices::register_models();
    registry_ = invoice_system::all_migrations();
    const auto path = fresh_test_dir("invoices") / "db.sqlite3";
    std::filesystem::copy_file(migrated_template(), path);
    db::set_default_database_path(path);
  }
  void TearDown() override {
    support::reset_clock();
    db::close_all_connections();
  }

  // Fixes now at `utc` ("YYYY-MM-DD HH:MM:SS", UTC).
  void set_now(const std::string& utc) {
    auto when = framework::parse_utc_timestamp_text(utc);
    ASSERT_TRUE(when) << utc;
    support::set_clock_for_tests(std::make_shared<support::FixedClock>(*when));
  }

  companies::CompanyProfile make_company(const std::string& name = "SIA Tarvelo") {
    return save_test_company(name);
  }

  clients::Client make_client(std::int64_t company, const std::string& name = "SIA Pircējs",
                              const std::string& registration_number = "40003999999") {
    return save_test_client(company, name, registration_number);
  }

  // A stored document of `type` with `number` for a new company and client
  // unless given.
  invoices::Invoice make_invoice(const std::string& number, std::string_view type = "invoice",
                                 std::int64_t company = 0, std::int64_t client = 0) {
    if (company == 0) company = company_id();
    if (client == 0) client = client_id();
    invoices::Invoice invoice;
    invoice.company_profile = company;
    invoice.client = client;
    invoice.invoice_number = number;
    invoice.document_type = std::string(type);
    invoice.issue_date = ymd(2025, 1, 31);
    if (type == "credit") invoice.status = "prepared";
    invoices::invoice_model().insert(invoice);
    return invoice;
  }
  // A document of `type` in `status`; with `files`, as if its PDF and XML
  // had been made.
  invoices::Invoice stored_document(const std::string& number, std::string_view type,
                                    const std::string& status, bool files,
                                    std::int64_t client = 0) {
    invoices::Invoice invoice = make_invoice(number, type, 0, client);
    invoice.status = status;
    if (files) {
      invoice.pdf_file = "invoices/pdf/" + number + ".pdf";
      invoice.xml_file = "invoices/xml/" + number + ".xml";
    }
    invoices::invoice_model().update(invoice);
    return invoice;
  }

  invoices::InvoiceLine make_line(std::int64_t invoice, const char* quantity = "1.000",
                                  const char* subtotal = "10.00", const char* vat = "2.10") {
    invoices::InvoiceLine line;
    line.invoice = invoice;
    line.description = "Konsultācija";
    line.quantity = dec(quantity);
    line.unit = "h";
    line.unit_price = dec(subtotal);
    line.line_subtotal = dec(subtotal);
    line.line_vat = dec(vat);
    line.line_total = dec(subtotal) + dec(vat);
    invoices::invoice_line_model().insert(line);
    return line;
  }

  std::int64_t company_id() {
    if (!company_) company_ = make_company();
    return company_->id;
  }
  std::int64_t client_id() {
    if (!client_) client_ = make_client(company_id());
    return client_->id;
  }

  // A database migrated up to this test class's stop, made once for the
  // build (keyed by the migrations' text, renamed into place so processes
  // running side by side never see half of one) and copied for each test.
  std::filesystem::path migrated_template() {
    std::string schema = migrate_to_name_.value_or("all");
    for (const auto& m : registry_.all()) schema += m.label() + m.sql;
    const auto dir = std::filesystem::path(TARVELO_TEST_BUILD_DIR) / "test-homes";
    const auto path = dir / ("invoices-template-" + migrate_to_name_.value_or("all") + "-" +
                             std::to_string(std::hash<std::string>{}(schema)) + ".sqlite3");
    if (std::filesystem::exists(path)) return path;
    const auto scratch = dir / ("invoices-template-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    db::set_default_database_path(scratch / "db.sqlite3");
    db::MigrationRunner(db::connection(), registry_).migrate(migrate_to_app_, migrate_to_name_);
    db::connection().execute_script("PRAGMA journal_mode = DELETE;");
    db::close_all_connections();
    std::filesystem::rename(scratch / "db.sqlite3", path);
    std::filesystem::remove_all(scratch);
    return path;
  }

  db::MigrationRegistry registry_;
  std::optional<companies::CompanyProfile> company_;
  std::optional<clients::Client> client_;
  // A test class may stop the migrations early (the data-step tests).
  std::optional<std::string> migrate_to_app_, migrate_to_name_;
};

}  // namespace tarvelo::testing
