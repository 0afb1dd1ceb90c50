// Data homes made by earlier releases' own executables (see
// scripts/make-upgrade-fixture), migrated by this one: what the buyer may
// hold stays as it was handed out, no page claims a change nobody made, a
// credit names one buyer everywhere, the old partial credits still complete
// to nothing owed, and the documents edit, print, export and report on their
// own stored figures. One home is as the release before the handed-out rules
// left it; the other was then upgraded to the next release and used there
// (a credit, a payment, a "sent"), changing no line.
#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "core/profile_storage.h"
#include "delivery_notes/delivery_note.h"
#include "delivery_notes/models.h"
#include "invoices/financial_status.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/lifecycle/issued_parties.h"
#include "invoices/migrations/party_copy_migration.h"
#include "invoices/money/credit_vat.h"
#include "invoices/money/line_vat_allocation.h"
#include "invoices/money/vat_breakdown.h"
#include "invoices/xml/validate_invoice_xml_command.h"
#include "page_test_home.h"
#include "pdf/pdf_tools.h"
#include "services/reports/product_sales_report.h"
#include "shared_data.h"
#include "validation/validation_fixture.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;
namespace fs = std::filesystem;

const fs::path kHome = TARVELO_PREVIOUS_RELEASE_HOME;
const fs::path kUsedHome = TARVELO_USED_RELEASE_HOME;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Invoice numbered(const std::string& number) {
  return invoice_model().list(framework::Query().where("invoice_number", number)).at(0);
}

class UpgradeTest : public PageTest {
 protected:
  // The data home migrated.
  virtual fs::path home() const { return kHome; }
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
    db::connection().execute_script(file_text(home() / "database.sql"));
    // The dump writes the full-text table into the schema directly: a new
    // connection reads it.
    db::close_all_connections();
    fs::copy(home() / "profile", core::get_current_profile_root(),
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
    return document_figures(document) + kept_files(document);
  }
  // Its stored files, their bytes and (with `marks`) whether they are out
  // of date.
  static std::string kept_files(const Invoice& document, bool marks = true) {
    std::string text = document.pdf_file + document.xml_file;
    if (marks)
      text += std::string(document.pdf_out_of_date ? "pdf out" : "") +
              (document.xml_out_of_date ? "xml out" : "");
    for (const std::string& file : {document.pdf_file, document.xml_file})
      if (!file.empty()) text += file_text(core::resolve_stored_document_path(file));
    return text;
  }
  // What an issued document keeps besides its figures: its totals, files and
  // marks, the parties it keeps and why its files are out of date.
  static std::string kept_as_issued(const Invoice& document, bool marks = true) {
    return document.subtotal.to_string(2) + " " + document.vat_total.to_string(2) + " " +
           document.total.to_string(2) + kept_files(document, marks) + kept_parties(document) +
           file_notice(document);
  }
  static bool has_table(const char* table) {
    return db::connection()
        .query_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", table)
        .has_value();
  }
  // The parties copy the document keeps, where the home's schema has one.
  static std::string kept_parties(const Invoice& document) {
    if (!has_table("invoices_invoiceparties")) return {};
    const auto row = db::connection().query_one(
        "SELECT coalesce(company_data, '') || coalesce(client_data, '') "
        "FROM invoices_invoiceparties WHERE invoice_id = ?",
        document.id);
    return row ? " parties " + row->get_text(0) : std::string();
  }
  // Why its files are out of date when an edit is not the cause.
  static std::string file_notice(const Invoice& document) {
    if (!has_table("invoices_invoicefilenotice")) return {};
    const auto row = db::connection().query_one(
        "SELECT reason FROM invoices_invoicefilenotice WHERE invoice_id = ?", document.id);
    return row ? " notice " + row->get_text(0) : std::string();
  }
  std::string page(const std::string& path) {
    const framework::Response answer = client_->get(path);
    EXPECT_EQ(answer.status, 200) << path;
    return answer.body;
  }
  // Credits what is left of each partly credited invoice through the page,
  // line by line; the invoices so credited.
  std::vector<Invoice> credit_what_is_left() {
    std::map<std::int64_t, support::Decimal> returned;
    for (const Invoice& credit :
         invoice_model().list(framework::Query().where("document_type", DOCUMENT_TYPE_CREDIT)))
      for (const InvoiceLine& line : lines_of(credit.id))
        returned[line.original_line] += line.credit_return_quantity;
    const std::vector<Invoice> partly = invoice_model().list(
        framework::Query().where("status", std::string(STATUS_PARTIALLY_CREDITED)));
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
                 (lines[i].quantity - returned[lines[i].id]).to_string());
      }
      const framework::Response saved =
          client_->post("/kreditrekini/add/" + std::to_string(original.id) + "/", post);
      EXPECT_EQ(saved.status, 302) << saved.body.substr(0, 2000);
    }
    return partly;
  }
  std::string buyer(const Invoice& document) {
    auto company = companies::company_profile_model().get(document.company_profile);
    auto client = clients::client_model().get(document.client);
    apply_issued_parties(document, company, client);
    return client->name;
  }
  std::string buyer_address(const Invoice& document) {
    auto company = companies::company_profile_model().get(document.company_profile);
    auto client = clients::client_model().get(document.client);
    apply_issued_parties(document, company, client);
    return client->address_line1;
  }
  // Credits `quantity` of line `index` of `original` through the credit page.
  void credit_line(const Invoice& original, std::size_t index, const std::string& quantity) {
    framework::QueryDict post{{"credit_reason", "return"},
                              {"issue_date", "2025-03-20"},
                              {"lines-TOTAL_FORMS", "1"},
                              {"lines-INITIAL_FORMS", "0"}};
    post.set("lines-0-original_line", std::to_string(lines_of(original.id).at(index).id));
    post.set("lines-0-credit_correction_type", "quantity");
    post.set("lines-0-credit_return_quantity", quantity);
    const framework::Response saved =
        client_->post("/kreditrekini/add/" + std::to_string(original.id) + "/", post);
    EXPECT_EQ(saved.status, 302) << saved.body.substr(0, 2000);
  }
  std::string pdf_text(const Invoice& document) {
    EXPECT_EQ(client_->get("/invoices/" + std::to_string(document.id) + "/download/pdf/").status,
              200);
    return pdf::testing::page_texts(
               core::resolve_stored_document_path(invoice_model().get(document.id)->pdf_file))
        .at(0);
  }
};

// What each line counts at in the reports.
std::map<std::int64_t, support::Decimal> line_figures() {
  std::map<std::int64_t, support::Decimal> out;
  for (const db::Row& row : db::connection().query(
           "SELECT id, COALESCE(figure_total, line_total) FROM invoices_invoiceline"))
    out[row.get_int(0)] = support::Decimal::from_minor(row.get_int(1), 2);
  return out;
}

// Every line its counting credits returned in full nets 0,00 at the figures
// the reports count; answers how many there are.
int expect_returned_lines_net_nothing() {
  const auto figure = line_figures();
  std::map<std::int64_t, std::pair<support::Decimal, support::Decimal>> returned;
  for (const Invoice& credit : invoice_model().list(
           framework::Query()
               .where("document_type", DOCUMENT_TYPE_CREDIT)
               .where_in("status", status_values(APPLICABLE_CREDIT_NOTE_STATUSES))))
    for (const InvoiceLine& line : lines_of(credit.id)) {
      returned[line.original_line].first += line.credit_return_quantity;
      returned[line.original_line].second += figure.at(line.id);
    }
  int full = 0;
  for (const auto& [line_id, sums] : returned) {
    const InvoiceLine line = *invoice_line_model().get(line_id);
    if (sums.first < line.quantity) continue;
    ++full;
    EXPECT_EQ((figure.at(line_id) - sums.second).to_string(2), "0.00")
        << line.description << " of " << invoice_model().get(line.invoice)->invoice_number;
  }
  return full;
}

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
    if (!credit.xml_file.empty()) {
      EXPECT_THAT(file_text(core::resolve_stored_document_path(credit.xml_file)), HasSubstr(name));
    }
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
  const std::vector<Invoice> partly = credit_what_is_left();
  ASSERT_GE(partly.size(), 3u);
  for (const Invoice& original : partly) {
    SCOPED_TRACE(original.invoice_number);
    const Invoice after = *invoice_model().get(original.id);
    EXPECT_EQ(open_amount(after).to_string(2), "0.00");
    EXPECT_EQ(after.status, STATUS_CREDITED);
  }
}

// The VAT of each group as a document states it.
std::vector<VatBreakdownGroup> stated_groups(const Invoice& document) {
  return stored_vat_breakdown(lines_of(document.id), document.is_credit_note(), document.vat_total);
}

std::string unescaped(std::string text) {
  for (const auto& [from, to] : {std::pair<const char*, const char*>{"&quot;", "\""},
                                 {"&#39;", "'"},
                                 {"&lt;", "<"},
                                 {"&gt;", ">"},
                                 {"&amp;", "&"}})
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
      text.replace(at, std::string_view(from).size(), to);
  return text;
}

std::optional<std::string> attribute(const std::string& tag, const char* name) {
  std::smatch found;
  if (!std::regex_search(tag, found, std::regex(std::string("\\s") + name + "=\"([^\"]*)\"")))
    return std::nullopt;
  return unescaped(found[1].str());
}

bool has_flag(const std::string& tag, const char* flag) {
  return std::regex_search(tag, std::regex(std::string("\\s") + flag + "(\\s|=|>|/)"));
}

// The document form of an edit page as a browser posts it: each field with
// the value the page gives it; a disabled field is not posted.
framework::QueryDict posted_form(const std::string& page) {
  const std::size_t at = page.find("id=\"invoice-form\"");
  EXPECT_NE(at, std::string::npos);
  framework::QueryDict post;
  if (at == std::string::npos) return post;
  const std::size_t start = page.rfind("<form", at);
  const std::string form = page.substr(start, page.find("</form>", at) - start);
  const auto each = [&](const char* pattern, auto&& take) {
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(form.begin(), form.end(), re); it != std::sregex_iterator();
         ++it)
      take(*it);
  };
  each(R"(<input\b[^>]*>)", [&](const std::smatch& m) {
    const std::string tag = m.str();
    const auto name = attribute(tag, "name");
    const std::string type = attribute(tag, "type").value_or("text");
    if (!name || has_flag(tag, "disabled") || type == "submit" || type == "button") return;
    if ((type == "checkbox" || type == "radio") && !has_flag(tag, "checked")) return;
    post.add(*name, attribute(tag, "value").value_or(type == "checkbox" ? "on" : ""));
  });
  each(R"(<select\b([^>]*)>([\s\S]*?)</select>)", [&](const std::smatch& m) {
    const std::string tag = "<select" + m.str(1) + ">";
    const auto name = attribute(tag, "name");
    if (!name || has_flag(tag, "disabled")) return;
    std::optional<std::string> value, first;
    const std::string options = m.str(2);
    const std::regex option(R"(<option\b[^>]*>)");
    for (auto it = std::sregex_iterator(options.begin(), options.end(), option);
         it != std::sregex_iterator(); ++it) {
      const std::string o = it->str();
      if (!first) first = attribute(o, "value").value_or("");
      if (has_flag(o, "selected")) value = attribute(o, "value").value_or("");
    }
    post.add(*name, value.value_or(first.value_or("")));
  });
  each(R"(<textarea\b([^>]*)>([\s\S]*?)</textarea>)", [&](const std::smatch& m) {
    const std::string tag = "<textarea" + m.str(1) + ">";
    const auto name = attribute(tag, "name");
    if (!name || has_flag(tag, "disabled")) return;
    std::string text = unescaped(m.str(2));
    if (text.starts_with("\n")) text.erase(0, 1);
    post.add(*name, text);
  });
  return post;
}

// Both homes: the documents an earlier release stored edit, print, export
// and report on their own stored figures.
class StoredFiguresTest : public UpgradeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  fs::path home() const override { return GetParam() == std::string("used") ? kUsedHome : kHome; }
  static std::string stored(const Invoice& document) {
    const Invoice now = *invoice_model().get(document.id);
    return now.subtotal.to_string(2) + " " + now.vat_total.to_string(2) + " " +
           now.total.to_string(2);
  }
  // The page without the session's CSRF token: a random text, which may
  // hold "--" itself.
  static std::string without_csrf_token(std::string html) {
    static const std::regex token("csrfmiddlewaretoken\" value=\"([^\"]+)\"");
    std::smatch found;
    if (!std::regex_search(html, found, token)) return html;
    const std::string value = found[1];
    for (std::size_t at; (at = html.find(value)) != std::string::npos;)
      html.erase(at, value.size());
    return html;
  }
  // Each month's sales table, on the page, in its PDF and as built, adds up
  // to its headline, and no amount carries its sign twice.
  void sales_tables_add_up() {
    for (int month = 1; month <= 12; ++month) {
      SCOPED_TRACE(month);
      const services::ProductSalesReport report =
          services::build_product_sales_report(services::ReportPeriod::month_period(2025, month));
      support::Decimal rows = support::Decimal::from_minor(0, 2);
      for (const services::ProductSalesRow& row : report.rows) rows += row.net_amount;
      EXPECT_EQ((rows - report.summary.unallocated_credit_adjustments).to_string(2),
                report.summary.net_sales_total.to_string(2));
      const std::string query = "?period=month&year=2025&month=" + std::to_string(month);
      EXPECT_THAT(without_csrf_token(page("/reports/" + query)), Not(HasSubstr("--")));
      const framework::Response pdf = client_->get("/reports/pdf/" + query);
      ASSERT_EQ(pdf.status, 200);
      const fs::path file = fs::path(core::get_current_profile_root()) / "report.pdf";
      std::ofstream(file, std::ios::binary) << pdf.body;
      for (const std::string& text : pdf::testing::page_texts(file))
        EXPECT_THAT(text, Not(HasSubstr("--")));
    }
  }
};

TEST_P(StoredFiguresTest, ANotesEditOfEveryDocumentKeepsItsStoredFigures) {
  upgrade();
  std::map<std::string, std::string> figures;
  for (const Invoice& document : invoice_model().list())
    figures[document.invoice_number] = stored(document);
  // As the earlier release stored them: each VAT group rounded once.
  EXPECT_EQ(figures.at("REK-250315/2"), "125.00 26.25 151.25");
  EXPECT_EQ(figures.at("REK-250315/1"), "5.96 1.10 7.06");
  EXPECT_EQ(figures.at("KRE-250315/7-1"), "37.50 7.88 45.38");
  EXPECT_EQ(figures.at("KRE-250315/7-2"), "25.00 5.25 30.25");
  const std::string credit_status = numbered("REK-250315/7").status;

  int edited = 0;
  for (const Invoice& document : invoice_model().list()) {
    SCOPED_TRACE(document.invoice_number);
    const std::string url = "/invoices/" + std::to_string(document.id) + "/edit/";
    const framework::Response form = client_->get(url);
    if (form.status != 200) continue;  // a converted advance invoice is not edited
    const std::string lines_before = document_figures(document);
    framework::QueryDict post = posted_form(form.body);
    post.set("notes", "Piezīme pēc atjaunināšanas");
    const framework::Response saved = client_->post(url, post);
    EXPECT_EQ(saved.status, 302) << saved.body.substr(0, 3000);
    ++edited;
    const Invoice after = *invoice_model().get(document.id);
    EXPECT_EQ(after.notes, "Piezīme pēc atjaunināšanas");
    EXPECT_EQ(stored(after), figures.at(document.invoice_number));
    EXPECT_EQ(document_figures(after), lines_before);
  }
  EXPECT_GE(edited, 14);
  EXPECT_EQ(numbered("REK-250315/7").status, credit_status);
}

// Both homes: every document handed out before the upgrade (by the rule
// this version reads, or by the earlier one's, a file made) comes out with
// its figures, parties, files and marks as they were; a notes edit then
// keeps its figures and parties, and it still prints and exports.
TEST_P(StoredFiguresTest, EveryHandedOutDocumentComesOutAsItWasAndStillEditsAndExports) {
  // The used home's lines were re-shared after their files were made, which
  // marked those files out of date; the upgrade brings the lines back to
  // what the files print and the files current (UsedHomeUpgradeTest checks
  // them against the files). There the rest is checked here.
  const bool as_stored = GetParam() != std::string("used");
  const auto shown_of = [&](const Invoice& document) {
    return (as_stored ? document_figures(document) : std::string()) +
           kept_as_issued(document, as_stored);
  };
  std::map<std::int64_t, std::string> before;
  for (const Invoice& document : invoice_model().list())
    if (is_issued_document(document) || document_files_made(document))
      before[document.id] = shown_of(document);
  ASSERT_GE(before.size(), 10u);

  upgrade();

  for (const auto& [id, shown] : before) {
    const Invoice document = *invoice_model().get(id);
    SCOPED_TRACE(document.invoice_number);
    if (is_issued_document(document)) {
      EXPECT_EQ(shown_of(document), shown);
    }
  }
  for (const auto& [id, unused] : before) {
    const Invoice document = *invoice_model().get(id);
    if (!is_issued_document(document)) continue;
    SCOPED_TRACE(document.invoice_number);
    const std::string url = "/invoices/" + std::to_string(id) + "/edit/";
    const framework::Response form = client_->get(url);
    if (form.status != 200) continue;  // a converted advance invoice is not edited
    framework::QueryDict post = posted_form(form.body);
    post.set("notes", "Piezīme pēc atjaunināšanas");
    EXPECT_EQ(client_->post(url, post).status, 302);
    const Invoice after = *invoice_model().get(id);
    EXPECT_EQ(after.notes, "Piezīme pēc atjaunināšanas");
    EXPECT_EQ(document_figures(after), document_figures(document));
    EXPECT_EQ(stored(after), stored(document));
    EXPECT_EQ(kept_parties(after), kept_parties(document));
    EXPECT_EQ(client_->get("/invoices/" + std::to_string(id) + "/download/pdf/").status, 200);
    std::string printed;
    for (const std::string& text : pdf::testing::page_texts(
             core::resolve_stored_document_path(invoice_model().get(id)->pdf_file)))
      printed += text;
    EXPECT_THAT(printed, HasSubstr("Piezīme pēc atjaunināšanas"));
    if (after.is_proforma() || !rule_files_present()) continue;
    documents::XmlExportSettings settings;
    settings.validation = validation::testing::shipped_rules();
    std::ostringstream out;
    EXPECT_EQ(run_validate_invoice_xml(id, out, settings), 0) << out.str();
  }
}

TEST_P(StoredFiguresTest, EveryDocumentPrintsAndEveryFinalInvoiceAndCreditExportsPassingTheRules) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  upgrade();
  documents::XmlExportSettings settings;
  settings.validation = validation::testing::shipped_rules();
  for (const Invoice& document : invoice_model().list()) {
    SCOPED_TRACE(document.invoice_number);
    const std::string id = std::to_string(document.id);
    EXPECT_EQ(client_->get("/invoices/" + id + "/download/pdf/").status, 200);
    if (document.is_proforma() || document.status == STATUS_DRAFT) continue;
    std::ostringstream out;
    EXPECT_EQ(run_validate_invoice_xml(document.id, out, settings), 0) << out.str();
    EXPECT_THAT(out.str(), AllOf(HasSubstr("- [OK] EN16931: OK\n"), Not(HasSubstr("nesakrīt"))));
    const Invoice after = *invoice_model().get(document.id);
    ASSERT_FALSE(after.xml_file.empty());
    // The e-invoice states the VAT the document stored, per category.
    const std::string xml = file_text(core::resolve_stored_document_path(after.xml_file));
    EXPECT_THAT(xml, HasSubstr(">" + after.vat_total.abs().to_string(2) + "</cbc:TaxAmount>"));
  }
}

TEST_P(StoredFiguresTest, SalesTablesAddUpBeforeAndAfterWhatIsLeftIsCredited) {
  upgrade();
  sales_tables_add_up();
  const std::vector<Invoice> partly = credit_what_is_left();
  ASSERT_GE(partly.size(), 2u);
  for (const Invoice& original : partly)
    EXPECT_EQ(open_amount(*invoice_model().get(original.id)).to_string(2), "0.00")
        << original.invoice_number;
  sales_tables_add_up();
}

// The credit page of an earlier release's invoice leaves each VAT group the
// VAT its PDF's table states less what its credits took, also for the
// invoice of two rates whose lines' own VAT adds up to the same total the
// other way (26,30 + 0,00 against the 26,25 + 0,05 it states).
TEST_P(StoredFiguresTest, TheCreditPageLeavesEachGroupItsStatedVatLessTheCredits) {
  upgrade();
  const std::regex row_group(
      "data-credit-group=\"(g[0-9]+)\"[^>]*data-credit-group-vat-left=\"([^\"]*)\"");
  const std::vector<Invoice> partly = invoice_model().list(
      framework::Query().where("status", std::string(STATUS_PARTIALLY_CREDITED)));
  ASSERT_GE(partly.size(), 3u);
  for (const Invoice& original : partly) {
    SCOPED_TRACE(original.invoice_number);
    std::map<std::string, std::string> shown;
    const std::string body = page("/kreditrekini/add/" + std::to_string(original.id) + "/");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row_group);
         it != std::sregex_iterator(); ++it)
      shown[(*it)[1]] = (*it)[2];
    std::map<std::string, std::string> expected;
    const std::vector<VatBreakdownGroup> groups = stated_groups(original);
    for (std::size_t g = 0; g < groups.size(); ++g) {
      support::Decimal left = groups[g].vat;
      for (const Invoice& credit : invoice_model().list(
               framework::Query()
                   .where("original_invoice", original.id)
                   .where_in("status", status_values(APPLICABLE_CREDIT_NOTE_STATUSES))))
        for (const VatBreakdownGroup& taken : stated_groups(credit))
          if (vat_group_key(taken) == vat_group_key(groups[g])) left -= taken.vat;
      expected["g" + std::to_string(g)] = left.to_string(2);
    }
    EXPECT_EQ(shown, expected);
  }
  // 26,25 less 7,88 and 0,05 less 0,02; the lines' reading would leave
  // 18,42 and -0,02.
  const Invoice two_rates = numbered("REK-250315/11");
  std::set<std::string> left;
  for (const CreditGroupBalance& group : credit_balance(two_rates))
    left.insert(group.vat_left().to_string(2));
  EXPECT_EQ(left, (std::set<std::string>{"18.37", "0.03"}));
}

// A line an earlier release's credits returned in full counts 0,00 in the
// product and service sales report, before and after what is left of its
// invoice is credited now; so does an item all of whose lines came back.
TEST_P(StoredFiguresTest, ALineReturnedInFullCountsNothingInTheSalesReport) {
  upgrade();
  EXPECT_GE(expect_returned_lines_net_nothing(), 10);
  credit_what_is_left();
  EXPECT_GE(expect_returned_lines_net_nothing(), 30);
  const services::ProductSalesReport report =
      services::build_product_sales_report(services::ReportPeriod::year_period(2025));
  int returned_rows = 0;
  for (const services::ProductSalesRow& row : report.rows) {
    SCOPED_TRACE(row.name);
    if (row.issued_quantity.is_zero() || row.credited_quantity != row.issued_quantity) continue;
    ++returned_rows;
    EXPECT_EQ(row.net_amount.to_string(2), "0.00");
  }
  EXPECT_GE(returned_rows, 1);  // the lamps of the invoice of two rates
}

// A prepared invoice whose parties a later release kept when its PDF and
// XML were made follows a client fix as one made now does: the next PDF
// prints it and the stored files are out of date. A prepared credit, old or
// new, names the parties of the invoice it corrects for good.
TEST_P(StoredFiguresTest, APreparedDocumentWithAnEarlierFileFollowsAClientFixAsOneMadeNow) {
  const Invoice kept_then = numbered("REK-250315/3");
  ASSERT_EQ(kept_then.status, STATUS_PREPARED);
  ASSERT_FALSE(kept_then.pdf_file.empty());
  // As that release left it: the copy taken with its files, and the client
  // changed since, which did not reach the copy nor mark the files.
  keep_parties_as_recorded(db::connection(), kept_then.id);
  db::connection().execute("UPDATE clients_client SET phone = '+371 20000000' WHERE id = ?",
                           kept_then.client);
  upgrade();
  // Its files printed the copy: out of date, and the page says why.
  EXPECT_TRUE(invoice_model().get(kept_then.id)->pdf_out_of_date);
  EXPECT_THAT(
      page("/invoices/" + std::to_string(kept_then.id) + "/"),
      AllOf(HasSubstr("klienta un uzņēmuma pašreizējiem datiem"), Not(HasSubstr("labots"))));
  const Invoice made_now = numbered("REK-250315/4");
  ASSERT_EQ(made_now.client, kept_then.client);
  pdf_text(made_now);
  const Invoice old_credit = numbered("KRE-250315/10-1");
  ASSERT_EQ(old_credit.status, STATUS_PREPARED);
  credit_line(numbered("REK-250315/10"), 1, "1");
  const Invoice new_credit = numbered("KRE-250315/10-2");
  pdf_text(new_credit);
  const std::string old_credit_buyer = buyer_address(old_credit);
  const std::string new_credit_buyer = buyer_address(new_credit);

  for (const std::int64_t id : {kept_then.client, old_credit.client}) {
    auto client = *clients::client_model().get(id);
    client.address_line1 = "Labotā iela 5";
    client.legal_address = "Labotā iela 5, Rīga, LV-1050";
    clients::client_model().update(client);
  }

  for (const Invoice& document : {kept_then, made_now}) {
    SCOPED_TRACE(document.invoice_number);
    const Invoice stored = *invoice_model().get(document.id);
    EXPECT_TRUE(stored.pdf_out_of_date);
    EXPECT_EQ(stored.xml_out_of_date, !stored.xml_file.empty());
    EXPECT_EQ(buyer_address(stored), "Labotā iela 5");
    EXPECT_THAT(pdf_text(stored), HasSubstr("Labotā iela 5"));
  }
  for (const Invoice& credit : {old_credit, new_credit}) {
    SCOPED_TRACE(credit.invoice_number);
    const Invoice stored = *invoice_model().get(credit.id);
    EXPECT_FALSE(stored.pdf_out_of_date);
    EXPECT_THAT(buyer_address(stored), Not(HasSubstr("Labotā")));
  }
  EXPECT_EQ(buyer_address(old_credit), old_credit_buyer);
  EXPECT_EQ(buyer_address(new_credit), new_credit_buyer);
}

INSTANTIATE_TEST_SUITE_P(Homes, StoredFiguresTest, ::testing::Values("previous", "used"),
                         [](const auto& info) { return std::string(info.param); });

// The home used by the next release: 0046 of that release re-shared the line
// VAT of every document, and the payment, the "sent" and the credit since
// kept the earlier repair from telling its work apart.
class UsedHomeUpgradeTest : public UpgradeTest {
 protected:
  fs::path home() const override { return kUsedHome; }
};

TEST_F(UsedHomeUpgradeTest, TheLinesAreAsTheBuyerGotThemAndNoPageClaimsAChange) {
  const Invoice kept_copy = numbered("REK-250315/3");
  const std::vector<std::string> printed =
      pdf::testing::page_texts(core::resolve_stored_document_path(kept_copy.pdf_file));
  upgrade();

  // Each line carries its own VAT again, as the earliest release stored it.
  for (const char* number : {"REK-250315/6", "REK-250315/2", "REK-250315/1", "REK-250315/3"}) {
    SCOPED_TRACE(number);
    for (const InvoiceLine& line : lines_of(numbered(number).id))
      EXPECT_EQ(line.line_vat, own_line_vat(line)) << line.description;
  }
  EXPECT_EQ(numbered("REK-250315/2").status, STATUS_PAID);
  EXPECT_EQ(numbered("REK-250315/1").status, STATUS_SENT);
  EXPECT_EQ(numbered("REK-250315/6").status, STATUS_CREDITED);
  for (const Invoice& document : invoice_model().list()) {
    SCOPED_TRACE(document.invoice_number);
    const std::string body = page("/invoices/" + std::to_string(document.id) + "/");
    EXPECT_THAT(body, AllOf(Not(HasSubstr("labots")), Not(HasSubstr("mainīts")),
                            Not(HasSubstr("Neatbilst rēķinam"))));
  }
  for (const delivery_notes::DeliveryNote& note : delivery_notes::delivery_note_model().list())
    EXPECT_THAT(page("/delivery-notes/" + std::to_string(note.id) + "/"),
                AllOf(Not(HasSubstr("mainīts")), HasSubstr("1,11")));

  // Made again, a PDF prints the lines the buyer's copy printed: 2,50 at
  // 21 % is 0.53 and 3.03 on each line (as the PDF writes them), never the
  // shares 0.52 and 3.02.
  const auto count = [](const std::vector<std::string>& pages, const std::string& amount) {
    std::size_t n = 0;
    for (const std::string& text : pages)
      for (std::size_t at = text.find(amount); at != std::string::npos;
           at = text.find(amount, at + 1))
        ++n;
    return n;
  };
  for (const char* number : {"REK-250315/3", "REK-250315/6"}) {
    SCOPED_TRACE(number);
    const Invoice document = numbered(number);
    ASSERT_EQ(client_->get("/invoices/" + std::to_string(document.id) + "/download/pdf/").status,
              200);
    const std::vector<std::string> again = pdf::testing::page_texts(
        core::resolve_stored_document_path(invoice_model().get(document.id)->pdf_file));
    EXPECT_GE(count(again, "3.03"), 2u);
    EXPECT_EQ(count(again, "3.02"), 0u);
    EXPECT_EQ(count(again, "0.52"), 0u);
    if (document.id == kept_copy.id) {
      for (const char* amount : {"0.53", "3.03", "1.01", "1.10", "7.06"})
        EXPECT_EQ(count(again, amount), count(printed, amount)) << amount;
    }
  }
}

}  // namespace
}  // namespace tarvelo::invoices
