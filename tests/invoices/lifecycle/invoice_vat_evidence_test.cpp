// VIES evidence at issue against the VIES stand-in, in a data home.
#include "invoices/lifecycle/invoice_vat_evidence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "clients/vies_stand_in.h"
#include "companies/master_data_db.h"
#include "core/document_storage.h"
#include "core/shell_test_home.h"
#include "invoices/invoice_db.h"
#include "pdf/pdf_tools.h"
#include "shared_data.h"

namespace tarvelo::invoices {
namespace {
namespace fs = std::filesystem;
using testing::dec;

constexpr const char* kInvalidNumber = "DE999999999";

class InvoiceVatEvidenceTest : public testing::ShellTestHome {
 protected:
  std::map<std::string, std::optional<std::string>> extra_environment() override {
    vies_ = std::make_unique<testing::ViesStandIn>(
        std::vector<std::string>{"--answer", std::string(kInvalidNumber) + "=invalid"});
    return {{"VIES_WSDL_URL", vies_->wsdl_url()}};
  }

  void SetUp() override {
    // Skips the test before any home or database setup when the VIES description is unavailable.
    TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
    ShellTestHome::SetUp();
    companies::register_models();
    clients::register_models();
    products::register_models();
    invoices::register_models();
    // Models are registered before the migrations run, and the company is saved after, so
    // documents can reference it.
    db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();
    company_ = testing::save_test_company();
    // The evidence writer is given the test fonts directory for the PDF it produces.
    options_.fonts_dir = pdf::testing::fonts_dir();
  }

  // serial_ gives every client a distinct name and registration number within one test.
  clients::Client client(const std::string& country, const std::string& vat,
                         const std::string& type = "legal_person") {
    clients::Client c;
    c.company_profile = company_.id;
    c.client_type = type;
    c.name = "Kunde " + std::to_string(++serial_);
    c.registration_number = "HRB-" + std::to_string(serial_);
    c.country_code = country;
    c.vat_number = vat;
    c.legal_address = "Hauptstraße 1, Berlin";
    clients::save_client(c);
    return c;
  }

  struct LineSpec {
    const char* rate;
    const char* category;
    const char* reference;
  };
  // Lines get a description, unit and VAT fields but no amounts; the evidence rules only read the
  // VAT fields and the buyer.
  Invoice document(const clients::Client& buyer, std::vector<LineSpec> lines,
                   std::string_view type = "invoice") {
    Invoice doc;
    doc.company_profile = company_.id;
    doc.client = buyer.id;
    // Shares serial_ with client names, so document numbers stay unique across loops.
    doc.invoice_number = "REK-250131/" + std::to_string(++serial_);
    doc.document_type = std::string(type);
    doc.issue_date = testing::ymd(2025, 1, 31);
    doc.status = "prepared";
    invoice_model().insert(doc);
    for (const LineSpec& spec : lines) {
      InvoiceLine line;
      line.invoice = doc.id;
      line.description = "Piegāde";
      line.unit = "gab.";
      line.vat_rate = dec(spec.rate);
      line.vat_category = spec.category;
      line.vat_reference = spec.reference;
      invoice_line_model().insert(line);
    }
    return doc;
  }
  Invoice german_reverse_charge(const std::string& vat = "DE123456789") {
    return document(client("DE", vat), {{"0.00", "reverse_charge", ""}});
  }

  std::size_t vies_calls() const { return vies_->checks().size(); }

  std::unique_ptr<testing::ViesStandIn> vies_;
  companies::CompanyProfile company_;
  clients::EvidenceWriterOptions options_;
  int serial_ = 0;
};

TEST_F(InvoiceVatEvidenceTest, WhichDocumentsNeedEvidence) {
  struct Case {
    const char* name;
    const char* country;
    const char* vat;
    const char* type;
    std::vector<LineSpec> lines;
    const char* document_type;
    bool required;
  };
  // Evidence is required only for a DE legal person with a DE VAT number and a 0 % line that is
  // reverse charge, zero rated, or standard with eu_supply. A proforma qualifies too. A 5 % line,
  // a natural person, a Latvian number, a Norwegian client, only 21 % lines, or a credit does not.
  const std::vector<Case> cases = {
      {"German business, 0 % reverse charge",
       "DE",
       "DE123456789",
       "legal_person",
       {{"21.00", "standard", ""}, {"0.00", "reverse_charge", ""}},
       "invoice",
       true},
      {"advance invoice",
       "DE",
       "DE123456789",
       "legal_person",
       {{"0.00", "zero", ""}},
       "proforma",
       true},
      {"0 % standard with eu_supply",
       "DE",
       "DE123456789",
       "legal_person",
       {{"0.00", "standard", "eu_supply"}},
       "invoice",
       true},
      {"5 % with eu_supply",
       "DE",
       "DE123456789",
       "legal_person",
       {{"5.00", "standard", "eu_supply"}},
       "invoice",
       false},
      {"natural person",
       "DE",
       "DE123456789",
       "natural_person",
       {{"0.00", "reverse_charge", ""}},
       "invoice",
       false},
      {"Latvian number",
       "DE",
       "LV40003999999",
       "legal_person",
       {{"0.00", "reverse_charge", ""}},
       "invoice",
       false},
      {"Norwegian client",
       "NO",
       "NO123456789",
       "legal_person",
       {{"0.00", "reverse_charge", ""}},
       "invoice",
       false},
      {"only 21 % lines",
       "DE",
       "DE123456789",
       "legal_person",
       {{"21.00", "standard", ""}},
       "invoice",
       false},
      {"credit invoice",
       "DE",
       "DE123456789",
       "legal_person",
       {{"0.00", "reverse_charge", ""}},
       "credit",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Invoice doc = document(client(c.country, c.vat, c.type), c.lines, c.document_type);
    EXPECT_EQ(invoice_requires_vies_evidence(doc), c.required);
    if (!c.required) {
      // When evidence is not required, ensure returns an empty result.
      EXPECT_FALSE(ensure_invoice_vies_evidence_if_required(doc, {}, options_));
    }
  }
  // Deciding whether evidence is required makes no VIES request, not even for the required cases.
  EXPECT_EQ(vies_calls(), 0u);
}

TEST_F(InvoiceVatEvidenceTest, ValidEvidenceIsReusedUntilTheVatNumberChanges) {
  Invoice doc = german_reverse_charge();
  // The first call makes one request and stores a valid row, sourced "invoice_issue" and linked to
  // this document.
  auto first = ensure_invoice_vies_evidence_if_required(doc, {}, options_);
  ASSERT_TRUE(first);
  EXPECT_EQ(vies_calls(), 1u);
  EXPECT_EQ(first->validation_status, "valid");
  EXPECT_EQ(first->check_source, "invoice_issue");
  EXPECT_EQ(first->invoice, doc.id);

  // The second call returns the same row without a new request.
  auto second = ensure_invoice_vies_evidence_if_required(doc, {}, options_);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(vies_calls(), 1u);

  clients::Client buyer = *clients::client_model().get(doc.client);
  // A changed buyer VAT number makes the stored row no longer count: a new row and a second
  // request follow.
  buyer.vat_number = "DE123456788";
  clients::save_client(buyer);
  auto third = ensure_invoice_vies_evidence_if_required(doc, {}, options_);
  ASSERT_TRUE(third);
  EXPECT_NE(third->id, first->id);
  EXPECT_EQ(vies_calls(), 2u);

  // Evidence of another document is not this one's.
  Invoice other = document(buyer, {{"0.00", "reverse_charge", ""}});
  // Same buyer, but a new document has no evidence of its own.
  EXPECT_FALSE(has_invoice_issue_vies_evidence(other));
}

// A document never claims evidence whose files are gone or altered, or whose
// digest was never recorded.
TEST_F(InvoiceVatEvidenceTest, EvidenceWithMissingOrAlteredFilesIsCheckedAgain) {
  const std::vector<std::pair<std::string, std::function<void(clients::VatValidationEvidence&)>>>
      damages = {
          {"PDF deleted",
           [](auto& e) { fs::remove(core::resolve_stored_document_path(e.evidence_pdf_path)); }},
          {"JSON deleted",
           [](auto& e) { fs::remove(core::resolve_stored_document_path(e.evidence_json_path)); }},
          {"PDF altered",
           [](auto& e) {
             // Appending a single byte changes the file's content while keeping it present, so
             // only the stored digest can reveal the change.
             std::ofstream(core::resolve_stored_document_path(e.evidence_pdf_path),
                           std::ios::app | std::ios::binary)
                 << "%";
           }},
          {"no digest",
           [](auto& e) {
             e.evidence_pdf_sha256.clear();
             clients::vat_validation_evidence_model().update(e, {"evidence_pdf_sha256"});
           }},
      };
  // Each damage gets a fresh document and fresh evidence, so one damage never affects the next
  // case.
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    Invoice doc = german_reverse_charge();
    auto stored = ensure_invoice_vies_evidence_if_required(doc, {}, options_);
    ASSERT_TRUE(stored);
    // The request count is taken before the damage, so exactly one more request is expected
    // afterwards.
    const std::size_t calls = vies_calls();
    damage(*stored);
    // After any of the four damages, the document again asks for new evidence.
    EXPECT_TRUE(should_create_invoice_issue_vies_evidence(doc));
    auto fresh = ensure_invoice_vies_evidence_if_required(doc, {}, options_);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->id, stored->id);
    EXPECT_EQ(vies_calls(), calls + 1);
  }
}

TEST_F(InvoiceVatEvidenceTest, InvalidAnswerIsStoredStopsTheDownloadAndIsAskedAgain) {
  // Both attempts throw VatEvidenceError with the export message. Each still makes a request and
  // stores an "invalid" row linked to the document.
  Invoice doc = german_reverse_charge(kInvalidNumber);
  for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
    try {
      ensure_invoice_vies_evidence_if_required(doc, {}, options_);
      FAIL() << "an invalid number passed";
    } catch (const clients::VatEvidenceError& e) {
      EXPECT_EQ(std::string(e.what()), VIES_EVIDENCE_EXPORT_ERROR);
    }
    // An invalid answer is not reused: the second attempt asks again, so requests and rows both
    // grow to two.
    EXPECT_EQ(vies_calls(), attempt);
    auto rows = clients::evidence_of_client(doc.client);
    ASSERT_EQ(rows.size(), attempt);
    EXPECT_EQ(rows.front().validation_status, "invalid");
    EXPECT_EQ(rows.front().invoice, doc.id);
  }
}

}  // namespace
}  // namespace tarvelo::invoices
