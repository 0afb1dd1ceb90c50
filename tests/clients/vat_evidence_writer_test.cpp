/*
 * Tests create_vies_evidence, which checks a client's VAT number, writes a PDF certificate and a
 * JSON record into a dated export folder, stores an evidence row and updates the client. The
 * fixture fixes the clock at a UTC instant that falls on the next day in Riga, so folder names and
 * file stems follow the local date. The helpers list the evidence folder and parse records with
 * their key order kept. The tests cover file naming and name clashes, each outcome's note,
 * rollback when a later step fails, missing fonts, and how document numbers become file-name
 * pieces.
 */
#include "clients/vat_evidence_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "clients/client_vat.h"
#include "core/profile_storage.h"
#include "pdf/pdf_tools.h"
#include "support/clock.h"
#include "support/crypto.h"
#include "vat_evidence_home.h"

namespace tarvelo::clients {
namespace {
using namespace std::chrono_literals;
using testing::kBusyNumber;
using testing::kInvalidNumber;
namespace fs = std::filesystem;

// Builds on the home fixture, which supplies make_client, client_model, save_client, vies_ and
// root_ as the tests use them; the clock and fonts are set only for a home that is not skipped.
class VatEvidenceWriterTest : public testing::VatEvidenceHome<testing::ShellTestHome> {
 protected:
  void SetUp() override {
    VatEvidenceHome::SetUp();
    // Returns before the global clock is swapped, so a skipped home leaves the clock untouched.
    if (IsSkipped()) return;
    // 21:30 UTC on 1 May is 00:30 on 2 May in Riga.
    clock_ = std::make_shared<support::FixedClock>(std::chrono::sys_days{2024y / 5 / 1} + 21h +
                                                   30min + 9s);
    support::set_clock_for_tests(clock_);
    // Points PDF rendering at the test fonts; the missing-fonts test overrides this with a folder
    // that does not exist.
    options_.fonts_dir = pdf::testing::fonts_dir();
  }

  fs::path evidence_dir() {
    // The folder follows the Riga date of the fixed clock, 2024-05-02, not the UTC date
    // 2024-05-01.
    return core::get_profile_export_date_dir(std::string("2024-05-02")) / "vat_evidence";
  }
  std::vector<std::string> evidence_files() {
    std::vector<std::string> names;
    // A missing folder reads as no files, which the failure tests rely on when nothing was kept.
    if (!fs::exists(evidence_dir())) return names;
    for (const auto& e : fs::directory_iterator(evidence_dir()))
      names.push_back(e.path().filename().string());
    // Directory iteration order is unspecified, so the names are sorted before they are compared
    // with fixed sorted lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Parses into ordered_json so the record's own key order survives for the key-order check.
  static nlohmann::ordered_json read_json(const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::ordered_json::parse(in);
  }

  // Held by the fixture as a shared pointer so the same fixed instant serves every call during a
  // test.
  std::shared_ptr<support::FixedClock> clock_;
  EvidenceWriterOptions options_;
};

TEST_F(VatEvidenceWriterTest, ValidCheckWritesCertificateRecordAndRowThatAgree) {
  Client client = make_client("Muster GmbH", "DE", "de 123.456-789");
  // A manual check with no related document, for a German legal person whose number the check
  // service reports as valid.
  VatValidationEvidence row = create_vies_evidence(client, CHECK_SOURCE_MANUAL, {}, {}, options_);

  // Stem is source, normalised number and Riga local time: 21:30:09 UTC plus three hours gives
  // 00:30:09 on 2 May, hence 20240502_003009.
  const std::string stem = "vies_manual_DE123456789_20240502_003009";
  EXPECT_EQ(evidence_files(), (std::vector<std::string>{stem + ".json", stem + ".pdf"}));
  // Row paths are stored relative to the profile, below the dated export folder.
  EXPECT_EQ(row.evidence_pdf_path, "exports/2024-05-02/vat_evidence/" + stem + ".pdf");
  EXPECT_EQ(row.evidence_json_path, "exports/2024-05-02/vat_evidence/" + stem + ".json");
  const fs::path pdf = evidence_dir() / (stem + ".pdf");
  const fs::path json = evidence_dir() / (stem + ".json");

  // The digest in the row and in the record is the PDF's own.
  const std::string digest = support::sha256_file_hex(pdf);
  EXPECT_EQ(row.evidence_pdf_sha256, digest);
  nlohmann::ordered_json record = read_json(json);
  EXPECT_EQ(record["pdf_sha256"], digest);

  // Collects keys in file order; the record must hold exactly these ten keys in this order.
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"source", "checked_at", "check_source", "client",
                                            "related_document", "vies_result", "vies_raw_response",
                                            "pdf_sha256", "system_note", "pdf_system_note"}));
  // The record keeps UTC with an explicit offset, the row keeps UTC without one, and the PDF shows
  // Riga local time.
  EXPECT_EQ(record["checked_at"], "2024-05-01T21:30:09+00:00");
  EXPECT_EQ(record["client"]["id"], client.id);
  EXPECT_EQ(record["client"]["vat_number"], "DE123456789");
  // With no related document the type is null and the number falls back to manual, the same word
  // the stem uses.
  EXPECT_EQ(record["related_document"].dump(), R"({"type":null,"number":"manual"})");
  EXPECT_EQ(record["vies_result"]["vies_company_name"], "Stand-in GmbH");
  EXPECT_EQ(record["vies_raw_response"]["countryCode"], "DE");
  // The raw response carries the number without its country prefix.
  EXPECT_EQ(record["vies_raw_response"]["vatNumber"], "123456789");
  EXPECT_EQ(record["vies_raw_response"]["valid"], true);
  // Non-ASCII text is kept, indented by 2.
  std::ifstream in(json);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\n  \"source\": \"European Commission VIES\""), std::string::npos);
  EXPECT_NE(text.find("Šis fails saglabā"), std::string::npos);
  // The row's raw_response_json holds the whole record and equals the file once parsed.
  EXPECT_EQ(nlohmann::ordered_json::parse(row.raw_response_json), record);

  // Every label and value must appear on the first page; the streamed line names the one that is
  // missing.
  const std::string page = pdf::testing::page_texts(pdf).at(0);
  for (const char* line : {"PVN / VIES pārbaudes apliecinājums",
                           "Tarvelo saglabāts VIES pārbaudes apliecinājums",
                           "Pārbaudes avots:",
                           "European Commission VIES",
                           "Pārbaudes datums/laiks:",
                           "02.05.2024 00:30",
                           "Pārbaudes tips:",
                           "Manuāla pārbaude",
                           "Klients:",
                           "Muster GmbH",
                           "Reģistrācijas numurs:",
                           "REG-Muster GmbH",
                           "Juridiskā adrese:",
                           "PVN numurs:",
                           "DE123456789",
                           "Valsts kods:",
                           "VIES rezultāts:",
                           "Derīgs",
                           "VIES atgrieztais nosaukums:",
                           "Stand-in GmbH",
                           "VIES atgrieztā adrese:",
                           "Berlin",
                           "Saistītais dokuments:",
                           "manual",
                           "Sistēmas piezīme:",
                           "PDF SHA256:",
                           "Kontrolsumma saglabāta JSON failā un datubāzē pēc PDF izveides."})
    EXPECT_NE(page.find(line), std::string::npos) << line;

  // The outcome and the derived defaults are stored with the row.
  Client stored = *client_model().get(client.id);
  EXPECT_EQ(stored.vat_validation_status, "valid");
  EXPECT_EQ(stored.vat_validation_checked_at, "2024-05-01 21:30:09");
  // A valid German legal person gets the reverse-charge type and category AE, matching
  // determine_client_vat_logic for DE with a valid number.
  EXPECT_EQ(stored.transaction_vat_type, "eu_b2b_reverse_charge");
  EXPECT_EQ(stored.default_vat_category, "AE");
  EXPECT_EQ(row.checked_at, "2024-05-01 21:30:09");
  // A freshly read client's `valid` stands through its evidence row.
  EXPECT_TRUE(is_current_vies_validation_valid(stored, evidence_lookup_for(stored.id)));
  // Exactly one evidence row belongs to the client after one check.
  EXPECT_EQ(evidence_of_client(client.id).size(), 1u);
}

TEST_F(VatEvidenceWriterTest, SecondCheckInTheSameSecondTakesTheNextFreePair) {
  Client client = make_client("Muster GmbH", "DE", "DE123456789");
  VatValidationEvidence first = create_vies_evidence(client, CHECK_SOURCE_MANUAL, {}, {}, options_);
  VatValidationEvidence second =
      create_vies_evidence(client, CHECK_SOURCE_MANUAL, {}, {}, options_);
  const std::string stem = "vies_manual_DE123456789_20240502_003009";
  // Same client, source and second give the same stem, so the second pair takes the suffix _2
  // instead of overwriting.
  EXPECT_EQ(second.evidence_pdf_path, "exports/2024-05-02/vat_evidence/" + stem + "_2.pdf");
  EXPECT_EQ(evidence_files().size(), 4u);
  EXPECT_EQ(second.evidence_pdf_sha256,
            support::sha256_file_hex(evidence_dir() / (stem + "_2.pdf")));
  // The first PDF is left intact: its digest still matches the first row.
  EXPECT_EQ(first.evidence_pdf_sha256, support::sha256_file_hex(evidence_dir() / (stem + ".pdf")));
}

TEST_F(VatEvidenceWriterTest, EveryOutcomeLeavesEvidenceWithItsNote) {
  struct Case {
    const char* type;
    const char* country;
    const char* number;
    const char* status;
    const char* note_start;
    bool raw_valid;
  };
  // Every outcome keeps evidence, even without a valid number; each record's raw valid flag is
  // false, including the natural person's, for whom no call is made.
  const Case cases[] = {
      {"legal_person", "DE", kInvalidNumber, "invalid",
       "Šis dokuments apliecina, ka pārbaudes brīdī VIES neatgrieza derīgu PVN statusu.", false},
      {"legal_person", "DE", kBusyNumber, "unavailable",
       "Šis dokuments NAV PVN numura derīguma apliecinājums.", false},
      {"natural_person", "DE", "DE123456789", "not_required",
       "Šis dokuments saglabā VIES pārbaudes rezultātu pārbaudes veikšanas brīdī.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // vies_ is shared across the cases, so calls are counted from the size before each case.
    const std::size_t asked_before = vies_->checks().size();
    Client client = make_client(std::string("Klients ") + c.status, c.country, c.number);
    client.client_type = c.type;
    // Saves only client_type so that the stored client agrees with the changed copy.
    save_client(client, {"client_type"});
    VatValidationEvidence row = create_vies_evidence(client, CHECK_SOURCE_MANUAL, {}, {}, options_);
    EXPECT_EQ(row.validation_status, c.status);
    nlohmann::ordered_json record =
        read_json(core::profile_path_for_relative(row.evidence_json_path));
    // rfind at position 0 checks that the note starts with the expected sentence.
    EXPECT_EQ(record["pdf_system_note"].get<std::string>().rfind(c.note_start, 0), 0u);
    EXPECT_EQ(record["vies_raw_response"]["valid"], c.raw_valid);
    const std::string page =
        pdf::testing::page_texts(core::profile_path_for_relative(row.evidence_pdf_path)).at(0);
    EXPECT_NE(page.find(c.note_start), std::string::npos);
    EXPECT_EQ(client_model().get(client.id)->vat_validation_status, c.status);
    // Only a natural person skips the VIES call; the other outcomes make exactly one.
    EXPECT_EQ(vies_->checks().size() - asked_before,
              c.type == std::string("natural_person") ? 0u : 1u);
  }
}

TEST_F(VatEvidenceWriterTest, FailureAfterThePdfLeavesNoFileNoRowAndTheClientRowAsItWas) {
  Client client = make_client("Muster GmbH", "DE", "DE123456789");
  bool pdf_was_there = false;
  // The hook runs once both the PDF and its JSON exist; throwing here tests rollback after both
  // files were written.
  options_.after_pdf_written = [&] {
    pdf_was_there = evidence_files().size() == 2;
    throw VatEvidenceError("injected");
  };
  EXPECT_THROW(create_vies_evidence(client, CHECK_SOURCE_MANUAL, {}, {}, options_),
               VatEvidenceError);
  EXPECT_TRUE(pdf_was_there);
  // Both files are removed once the hook has thrown.
  EXPECT_TRUE(evidence_files().empty());
  EXPECT_TRUE(evidence_of_client(client.id).empty());
  // The stored status keeps its initial not_checked, although the check had already set valid on
  // the in-memory client.
  EXPECT_EQ(client_model().get(client.id)->vat_validation_status, "not_checked");
  EXPECT_EQ(client.vat_validation_status, "valid");  // kept in memory
}

TEST_F(VatEvidenceWriterTest, MissingFontsFailThePdfStepWithNothingLeft) {
  Client client = make_client("Muster GmbH", "DE", "DE123456789");
  // A folder under the test root that is never created, so PDF rendering finds no fonts.
  options_.fonts_dir = root_ / "no-fonts";
  try {
    create_vies_evidence(client, CHECK_SOURCE_MANUAL, {}, {}, options_);
    // Reached only if the writer did not throw.
    FAIL() << "no error";
  } catch (const VatEvidenceError& e) {
    // The error carries a fixed user-facing message, not the underlying cause.
    EXPECT_STREQ(e.what(), "VIES pierādījuma PDF failu neizdevās saglabāt.");
  }
  // The failed PDF step leaves neither file nor row behind.
  EXPECT_TRUE(evidence_files().empty());
  EXPECT_TRUE(evidence_of_client(client.id).empty());
}

TEST_F(VatEvidenceWriterTest, LatvianNumberWithoutPrefixAndInvoiceNumberInTheStem) {
  Client client = make_client("SIA Klients", "LV", "40003000000");
  EvidenceDocument invoice;
  invoice.document_number = "REK-240502/1 a";
  // For an invoice issue, the safe document number takes the place that vies_manual takes in a
  // manual stem.
  VatValidationEvidence row =
      create_vies_evidence(client, CHECK_SOURCE_INVOICE_ISSUE, invoice, {}, options_);
  // The bare number takes the LV prefix from the client's country code.
  EXPECT_EQ(row.vat_number, "LV40003000000");
  EXPECT_EQ(row.country_code, "LV");
  EXPECT_EQ(
      row.evidence_pdf_path,
      "exports/2024-05-02/vat_evidence/vies_REK-240502-1-a_LV40003000000_20240502_003009.pdf");
}

TEST(EvidenceSafeName, MakesFileNamePieces) {
  // Surrounding blanks are trimmed and a slash becomes a hyphen.
  EXPECT_EQ(evidence_safe_name("  REK-240501/1  ", "manual"), "REK-240501-1");
  // A backslash, a space and a run of tabs each become one hyphen.
  EXPECT_EQ(evidence_safe_name("a\\b c\t\td", "x"), "a-b-c-d");
  // Non-ASCII letters act as separators, runs of separators collapse to one hyphen, and trailing
  // hyphens, underscores and dots are stripped.
  EXPECT_EQ(evidence_safe_name("Rīga--ā__.", "x"), "R-ga");
  // A name made only of separators yields the fallback.
  EXPECT_EQ(evidence_safe_name("._-", "manual"), "manual");
  // An empty name also yields the fallback.
  EXPECT_EQ(evidence_safe_name("", "no-vat"), "no-vat");
}

}  // namespace
}  // namespace tarvelo::clients
