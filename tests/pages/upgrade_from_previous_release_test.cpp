// A data home made by the previous release's own executable (see
// scripts/make-upgrade-fixture), migrated by this one: what the buyer may
// hold stays as it was handed out, no page claims a change nobody made, a
// credit names one buyer everywhere, and the old partial credits still
// complete to nothing owed.
#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <sstream>

#include "core/profile_storage.h"
#include "delivery_notes/delivery_note.h"
#include "delivery_notes/models.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/lifecycle/issued_parties.h"
#include "page_test_home.h"
#include "pdf/pdf_tools.h"
#include "services/reports/product_sales_report.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;
namespace fs = std::filesystem;

const fs::path kHome = TARVELO_PREVIOUS_RELEASE_HOME;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpgradeTest : public PageTest {
 protected:
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    return {{"LOG_LEVEL", "ERROR"}};
  }
  // The previous release's database and files in place of a migrated one;
  // nothing of this version has run on them yet.
  void SetUp() override {
    ShellTestHome::SetUp();
    const fs::path database = core::settings().database_path();
    db::close_all_connections();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(database.string() + suffix);
    db::connection().execute_script(file_text(kHome / "database.sql"));
    // The dump writes the full-text table into the schema directly: a new
    // connection reads it.
    db::close_all_connections();
    fs::copy(kHome / "profile", core::get_current_profile_root(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    store_folder();
  }
  void upgrade() {
    db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();
    build();
    client_->force_login(make_user("anna", true));
  }
  // Everything a handed-out document shows, and its stored files' bytes.
  static std::string kept(const Invoice& document) {
    std::string text = document_figures(document) + document.pdf_file + document.xml_file +
                       (document.pdf_out_of_date ? "pdf out" : "") +
                       (document.xml_out_of_date ? "xml out" : "");
    for (const std::string& file : {document.pdf_file, document.xml_file})
      if (!file.empty()) text += file_text(core::resolve_stored_document_path(file));
    return text;
  }
  std::string page(const std::string& path) {
    const framework::Response answer = client_->get(path);
    EXPECT_EQ(answer.status, 200) << path;
    return answer.body;
  }
  std::string buyer(const Invoice& document) {
    auto company = companies::company_profile_model().get(document.company_profile);
    auto client = clients::client_model().get(document.client);
    apply_issued_parties(document, company, client);
    return client->name;
  }
};

TEST_F(UpgradeTest, WhatWasHandedOutStaysAsItWas) {
  std::map<std::int64_t, std::string> before;
  for (const Invoice& document : invoice_model().list())
    // What the previous release took as handed out, a file made included.
    if (is_issued_document(document) || document_files_made(document))
      before[document.id] = kept(document);
  ASSERT_GE(before.size(), 10u);
  std::map<std::int64_t, std::string> notes_before;
  for (const delivery_notes::DeliveryNote& note : delivery_notes::delivery_note_model().list())
    notes_before[note.id] = note.pdf_file;

  upgrade();

  for (const auto& [id, figures] : before) {
    const Invoice document = *invoice_model().get(id);
    SCOPED_TRACE(document.invoice_number);
    EXPECT_EQ(kept(document), figures);
  }
  for (const Invoice& document : invoice_model().list()) {
    SCOPED_TRACE(document.invoice_number);
    const std::string body = page("/invoices/" + std::to_string(document.id) + "/");
    EXPECT_THAT(body, AllOf(Not(HasSubstr("labots")), Not(HasSubstr("mainīts"))));
  }
  ASSERT_FALSE(notes_before.empty());
  for (const auto& [id, pdf_file] : notes_before) {
    // The priced note printed each line's own VAT (1,11 of an invoice of
    // 1,10); its invoice did not change, so neither is it out of date.
    EXPECT_EQ(delivery_notes::delivery_note_model().get(id)->pdf_file, pdf_file);
    const std::string body = page("/delivery-notes/" + std::to_string(id) + "/");
    EXPECT_THAT(body, AllOf(Not(HasSubstr("mainīts")), HasSubstr("1,11")));
  }

  // Every credit names one buyer on its page and in its stored files; the
  // one whose files were made after its client was renamed, the later name.
  for (const Invoice& credit :
       invoice_model().list(framework::Query().where("document_type", DOCUMENT_TYPE_CREDIT))) {
    SCOPED_TRACE(credit.invoice_number);
    const std::string name = buyer(credit);
    EXPECT_THAT(page("/invoices/" + std::to_string(credit.id) + "/"), HasSubstr(name));
    if (!credit.xml_file.empty())
      EXPECT_THAT(file_text(core::resolve_stored_document_path(credit.xml_file)), HasSubstr(name));
    if (!credit.pdf_file.empty()) {
      EXPECT_THAT(
          pdf::testing::page_texts(core::resolve_stored_document_path(credit.pdf_file)).at(0),
          HasSubstr(name));
      EXPECT_EQ(name, "SIA Gamma Jaunā");
    }
  }
}

TEST_F(UpgradeTest, ReturnedLinesNetNothingAndOldPartialCreditsCompleteToNothingOwed) {
  upgrade();
  // A line the old credits returned in full nets 0,00.
  std::map<std::int64_t, std::pair<support::Decimal, support::Decimal>> returned;
  for (const Invoice& credit :
       invoice_model().list(framework::Query().where("document_type", DOCUMENT_TYPE_CREDIT)))
    for (const InvoiceLine& line : lines_of(credit.id)) {
      returned[line.original_line].first += line.credit_return_quantity;
      returned[line.original_line].second += line.line_total;
    }
  int full = 0;
  for (const auto& [line_id, sums] : returned) {
    const InvoiceLine line = *invoice_line_model().get(line_id);
    if (sums.first != line.quantity) continue;
    ++full;
    EXPECT_EQ((line.line_total - sums.second).to_string(2), "0.00") << line.description;
  }
  EXPECT_GE(full, 4);
  const services::ProductSalesReport report =
      services::build_product_sales_report(services::ReportPeriod::year_period(2025));
  for (const services::ProductSalesRow& row : report.rows)
    EXPECT_GE(row.net_amount, support::Decimal()) << row.name;

  // What is left of each partly credited invoice is credited through the
  // page, line by line, to nothing owed.
  const std::vector<Invoice> partly = invoice_model().list(
      framework::Query().where("status", std::string(STATUS_PARTIALLY_CREDITED)));
  ASSERT_GE(partly.size(), 3u);
  for (const Invoice& original : partly) {
    SCOPED_TRACE(original.invoice_number);
    const std::vector<InvoiceLine> lines = lines_of(original.id);
    framework::QueryDict post{{"credit_reason", "return"},
                              {"issue_date", "2025-03-20"},
                              {"lines-TOTAL_FORMS", std::to_string(lines.size())},
                              {"lines-INITIAL_FORMS", "0"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string p = "lines-" + std::to_string(i) + "-";
      post.set(p + "original_line", std::to_string(lines[i].id));
      post.set(p + "credit_correction_type", "quantity");
      post.set(p + "credit_return_quantity",
               (lines[i].quantity - returned[lines[i].id].first).to_string());
    }
    const framework::Response saved =
        client_->post("/kreditrekini/add/" + std::to_string(original.id) + "/", post);
    EXPECT_EQ(saved.status, 302) << saved.body.substr(0, 2000);
    const Invoice after = *invoice_model().get(original.id);
    EXPECT_EQ(open_amount(after).to_string(2), "0.00");
    EXPECT_EQ(after.status, STATUS_CREDITED);
  }
}

}  // namespace
}  // namespace tarvelo::invoices
