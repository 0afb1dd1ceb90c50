// The VAT-number check answered as JSON and the evidence download, through
// the whole application against the VIES stand-in.
#include "clients/vat_check_pages.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "clients/vat_evidence.h"
#include "clients/vat_evidence_home.h"
#include "core/profile_storage.h"
#include "page_test_home.h"
#include "support/clock.h"
#include "support/crypto.h"

namespace tarvelo::testing {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class VatCheckPagesTest : public VatEvidenceHome<PageTest> {
 protected:
  void SetUp() override {
    VatEvidenceHome::SetUp();
    // When the base setup has skipped the test, the clock is left alone and nobody signs in.
    if (IsSkipped()) return;
    // The clock stands at 11:05:09 on 1 May 2024, counted from `sys_days`. The expectations below
    // read 14:05 and `140509`, three hours later, so the application shows this instant shifted by
    // three hours: 11:05:09 becomes 14:05:09, which gives "01.05.2024 14:05" and the file stamp
    // `20240501_140509`.
    support::set_clock_for_tests(std::make_shared<support::FixedClock>(
        std::chrono::sys_days{2024y / 5 / 1} + 11h + 5min + 9s));
    // Every request through `client_` below is made as this signed-in user.
    log_in();
  }
  // The diagnostic 404 page names the reason.
  void adjust(framework::FrameworkConfig& config) override { config.debug = true; }

  // Posts the check for one client and parses the answer. A status other than 200 fails the test,
  // and a body that is not JSON makes `parse` throw.
  nlohmann::json check_json(const clients::Client& client) {
    framework::Response r =
        client_->post("/clients/" + std::to_string(client.id) + "/validate-vat.json");
    EXPECT_EQ(r.status, 200);
    return nlohmann::json::parse(r.body);
  }
  // The type is put into the path unchanged, so its case reaches the server; the tests use both
  // "PDF" and "pdf".
  std::string evidence_url(const clients::Client& client, std::int64_t evidence,
                           const std::string& type) {
    return "/clients/" + std::to_string(client.id) + "/vat-evidence/" + std::to_string(evidence) +
           "/" + type + "/";
  }
};

TEST_F(VatCheckPagesTest, CheckSendsTheNormalisedNumberAndLeavesDownloadableEvidence) {
  // The number is given with a lowercase country prefix, a space, dots and a dash to exercise
  // normalisation.
  clients::Client client = make_client("Muster GmbH", "DE", "de 123.456-789");
  nlohmann::json answer = check_json(client);
  EXPECT_EQ(answer["client_id"], std::to_string(client.id));
  EXPECT_EQ(answer["status"], "valid");
  EXPECT_EQ(answer["message"], "PVN numurs aktīvs");
  // Built from the fixed clock, shown three hours ahead and cut to minutes.
  EXPECT_EQ(answer["checked_at"], "01.05.2024 14:05");
  EXPECT_EQ(answer["vat_defaults"]["vat_option"], "reverse_charge");
  EXPECT_EQ(answer["vat_defaults"]["vat_validation_status"], "valid");
  ASSERT_EQ(vies_->checks().size(), 1u);
  EXPECT_EQ(vies_->checks()[0]["countryCode"], "DE");
  EXPECT_EQ(vies_->checks()[0]["vatNumber"], "123456789");

  auto rows = clients::evidence_of_client(client.id);
  ASSERT_EQ(rows.size(), 1u);
  // The stored path is relative:
  // `exports/<date>/vat_evidence/vies_manual_<country><number>_<yyyymmdd>_<hhmmss>.pdf`, with the
  // date and time taken from the fixed clock.
  EXPECT_EQ(rows[0].evidence_pdf_path,
            "exports/2024-05-01/vat_evidence/vies_manual_DE123456789_20240501_140509.pdf");
  EXPECT_TRUE(rows[0].created_by.has_value());

  // The uppercase "PDF" type is served as well.
  framework::Response pdf = client_->get(evidence_url(client, rows[0].id, "PDF"));
  EXPECT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.header("Content-Type"), "application/pdf");
  EXPECT_THAT(std::string(pdf.header("Content-Disposition")),
              HasSubstr("vies_manual_DE123456789_20240501_140509.pdf"));
  EXPECT_EQ(pdf.header("X-Content-Type-Options"), "nosniff");
  // The served bytes hash to the value recorded in the row, so the stored file is sent unchanged.
  EXPECT_EQ(support::sha256_hex(pdf.body), rows[0].evidence_pdf_sha256);
  framework::Response json = client_->get(evidence_url(client, rows[0].id, "json"));
  EXPECT_EQ(json.header("Content-Type"), "application/json");
  // The JSON evidence carries the PDF's hash, which ties the two files together.
  EXPECT_EQ(nlohmann::json::parse(json.body)["pdf_sha256"], rows[0].evidence_pdf_sha256);

  // The client's page lists the evidence in words, not by the record's codes.
  const std::string page = client_->get("/clients/" + std::to_string(client.id) + "/").body;
  // The evidence table is found by its column header and cut at its closing tag, so the checks
  // below ignore the rest of the page.
  const std::size_t start = page.find("<th scope=\"col\">Dokuments</th>");
  ASSERT_NE(start, std::string::npos);
  const std::string table = page.substr(start, page.find("</table>", start) - start);
  EXPECT_THAT(table, HasSubstr("Bez dokumenta (manuāla pārbaude)"));
  // The record's raw `manual` code must not leak into the table text.
  EXPECT_THAT(table, Not(HasSubstr("manual")));
  EXPECT_THAT(table, HasSubstr("data-document-download=\"pdf\">PDF</a>"));

  // The page script (the desktop window) gets the evidence copied into the
  // documents folder, named in the answer, instead of an attachment.
  client_->set_header("X-Requested-With", "XMLHttpRequest");
  // With the XMLHttpRequest header, the download is answered with JSON and a saved copy instead of
  // a file. The header is removed right after so later requests get the normal download.
  framework::Response saved = client_->get(evidence_url(client, rows[0].id, "pdf"));
  client_->remove_header("X-Requested-With");
  ASSERT_EQ(saved.status, 200) << saved.body;
  // No attachment header is sent in this mode.
  EXPECT_EQ(saved.header("Content-Disposition"), "");
  const nlohmann::json named = nlohmann::json::parse(saved.body);
  // The copy keeps the evidence file's name and lands in the `Dokumenti` folder under the test
  // root.
  const fs::path copy = root_ / "Dokumenti" / "vies_manual_DE123456789_20240501_140509.pdf";
  EXPECT_EQ(named["success"], true);
  EXPECT_EQ(named["message"], "PVN pierādījuma kopija saglabāta.");
  EXPECT_EQ(named["filename"], copy.filename().string());
  EXPECT_EQ(named["folder_path"], copy.parent_path().string());
  // The copy holds the same bytes as the stored evidence.
  EXPECT_EQ(support::sha256_hex(read_file(copy)), rows[0].evidence_pdf_sha256);
}

// Each case gives one client setup and the status, messages and number of VIES requests it must
// produce.
TEST_F(VatCheckPagesTest, EachAnswerGivesItsStatusAndMessage) {
  struct Case {
    const char* type;
    const char* country;
    const char* number;
    std::size_t requests;
    const char* sent_country;
    const char* status;
    const char* message;
    const char* stored_message;
  };
  // GR is sent to VIES as `EL`. Natural persons, non-EU countries and a malformed number such as
  // `DE12` are answered without any request. The stored message can differ from the one in the
  // answer.
  const Case cases[] = {
      {"legal_person", "GR", "EL123456789", 1, "EL", "valid", "PVN numurs aktīvs",
       "PVN numurs derīgs VIES sistēmā."},
      {"legal_person", "DE", kInvalidNumber, 1, "DE", "invalid", "PVN numurs nav aktīvs",
       "PVN numurs nav derīgs VIES sistēmā."},
      {"legal_person", "DE", kBusyNumber, 1, "DE", "unavailable",
       "PVN pārbaude neizdevās. Mēģini vēlreiz vēlāk.", "PVN pārbaude šobrīd nav pieejama."},
      {"natural_person", "DE", "DE123456789", 0, "", "not_required",
       "Fiziskai personai PVN pārbaude nav nepieciešama.",
       "Fiziskai personai PVN pārbaude nav nepieciešama."},
      {"legal_person", "US", "US123", 0, "", "not_required",
       "Ārpus ES klientiem VIES pārbaude nav nepieciešama.",
       "Ārpus ES klientiem VIES pārbaude nav nepieciešama."},
      {"legal_person", "DE", "DE12", 0, "", "invalid", "PVN numurs nav aktīvs",
       "PVN numura formāts nav korekts."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // The name includes the country and number so each case makes a distinct client.
    clients::Client client =
        make_client(std::string("Klients ") + c.country + c.number, c.country, c.number);
    client.client_type = c.type;
    // Only `client_type` is written, since `make_client` has already stored the rest.
    clients::save_client(client, {"client_type"});
    const std::size_t before = vies_->checks().size();
    nlohmann::json answer = check_json(client);
    EXPECT_EQ(answer["status"], c.status);
    EXPECT_EQ(answer["message"], c.message);
    auto checks = vies_->checks();
    ASSERT_EQ(checks.size() - before, c.requests);
    if (c.requests) {
      EXPECT_EQ(checks.back()["countryCode"], c.sent_country);
    }
    // The message kept on the client is read back from storage, not from the answer.
    EXPECT_EQ(clients::client_model().get(client.id)->vat_validation_message, c.stored_message);
    // Every outcome, even one with no request made, leaves exactly one evidence row.
    EXPECT_EQ(clients::evidence_of_client(client.id).size(), 1u);
  }
}

// A client with an empty number makes no request and leaves no evidence.
TEST_F(VatCheckPagesTest, ClientWithoutNumberIsMissingWithoutCheckOrEvidence) {
  clients::Client client = make_client("Bez numura", "DE", "");
  nlohmann::json answer = check_json(client);
  EXPECT_EQ(answer["status"], "missing");
  EXPECT_EQ(answer["message"], "Klientam nav PVN numura");
  EXPECT_TRUE(vies_->requests().empty());
  EXPECT_TRUE(clients::evidence_of_client(client.id).empty());
  // The check endpoint refuses GET with 405; only POST runs it.
  EXPECT_EQ(client_->get("/clients/" + std::to_string(client.id) + "/validate-vat.json").status,
            405);
}

// When the evidence cannot be written, the check answers as unavailable and keeps nothing from it.
TEST_F(VatCheckPagesTest, FailedWriteAnswersUnavailableWithTheStoredClient) {
  clients::Client client = make_client("Muster GmbH", "DE", "DE123456789");
  // A file where the evidence folder should be makes every write fail.
  const fs::path folder = core::get_profile_export_date_dir(std::string("2024-05-01"));
  fs::create_directories(folder);
  // A plain file named `vat_evidence` sits where the evidence directory must be created.
  std::ofstream(folder / "vat_evidence") << "x";
  nlohmann::json answer = check_json(client);
  EXPECT_EQ(answer["status"], "unavailable");
  EXPECT_EQ(answer["message"],
            "PVN pārbaudes pierādījumu neizdevās saglabāt. Mēģini vēlreiz vēlāk.");
  EXPECT_EQ(answer["checked_at"], "");
  // The client keeps `not_checked` and gets no evidence row, so a check result is never stored
  // without its evidence.
  EXPECT_EQ(clients::client_model().get(client.id)->vat_validation_status, "not_checked");
  EXPECT_TRUE(clients::evidence_of_client(client.id).empty());
}

TEST_F(VatCheckPagesTest, DownloadRefusesWhatItMustNotServe) {
  clients::Client client = make_client("Muster GmbH", "DE", "DE123456789");
  // Both clients share one number, so each gets its own evidence row.
  clients::Client other = make_client("Cits GmbH", "DE", "DE123456789");
  check_json(client);
  check_json(other);
  const auto row = clients::evidence_of_client(client.id).at(0);
  const auto other_row = clients::evidence_of_client(other.id).at(0);

  // Clones the client's row with id 0 and a chosen PDF path, and inserts it as a new row. The
  // returned id is read back from `copy`, so this relies on `insert` writing the new id into it.
  auto stored_with = [&](const std::string& pdf_path) {
    clients::VatValidationEvidence copy = row;
    copy.id = 0;
    copy.evidence_pdf_path = pdf_path;
    clients::vat_validation_evidence_model().insert(copy);
    return copy.id;
  };
  struct Case {
    std::string url;
    const char* reason;
  };
  // The cases are an unsupported type, a row that belongs to the other client, an empty path, a
  // path that climbs out of `exports`, and a path to a file that does not exist. Each must answer
  // 404 with its reason on the debug page.
  const Case cases[] = {
      {evidence_url(client, row.id, "xml"), "Neatbalstīts PVN pierādījuma faila tips."},
      {evidence_url(client, other_row.id, "pdf"), "No such evidence"},
      {evidence_url(client, stored_with(""), "pdf"), "PVN pierādījuma fails nav saglabāts."},
      {evidence_url(client, stored_with("exports/../../../etc/passwd"), "pdf"),
       "PVN pierādījuma faila ceļš nav drošs."},
      {evidence_url(client, stored_with("exports/2024-05-01/vat_evidence/missing.pdf"), "pdf"),
       "PVN pierādījuma fails nav atrasts."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    framework::Response r = client_->get(c.url);
    EXPECT_EQ(r.status, 404);
    EXPECT_THAT(r.body, HasSubstr(c.reason));
    // The page script is told why in its own answer.
    if (std::string_view(c.reason) == "No such evidence") continue;
    client_->set_header("X-Requested-With", "XMLHttpRequest");
    r = client_->get(c.url);
    client_->remove_header("X-Requested-With");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(nlohmann::json::parse(r.body)["message"], c.reason);
  }
  // A client of another company is not found at all.
  companies::CompanyProfile later = make_company("SIA Otra");
  clients::Client foreign = make_client("Svešs", "DE", "DE123456789", later.id);
  EXPECT_EQ(client_->post("/clients/" + std::to_string(foreign.id) + "/validate-vat.json").status,
            404);
}

// Saving the edit form with `validate_vat` stores the client first, then runs the check on the
// stored number.
TEST_F(VatCheckPagesTest, EditWithTheCheckSavesThenChecksAndThePagesShowTheOutcome) {
  clients::Client client = make_client("Muster GmbH", "DE", "DE111111111");
  const std::string edit = "/clients/" + std::to_string(client.id) + "/edit/";
  // The whole form is posted, because the edit saves every field given here.
  framework::QueryDict post{{"client_type", "legal_person"},
                            {"name", "Muster GmbH"},
                            {"registration_number", client.registration_number},
                            {"vat_number", "de 123.456-789"},
                            {"country_code", "DE"},
                            {"use_legal_address_as_delivery", "on"},
                            {"endpoint_scheme", ""},
                            {"transaction_vat_type", "domestic"},
                            {"default_vat_rate", "21"},
                            {"default_vat_category", "S"},
                            {"validate_vat", "1"}};
  framework::Response saved = client_->post(edit, post);
  // A successful save redirects back to the edit page, which then shows the check's outcome
  // message.
  ASSERT_EQ(saved.status, 302) << saved.body;
  EXPECT_EQ(saved.header("Location"), edit);
  EXPECT_THAT(client_->get(edit).body,
              HasSubstr("PVN pārbaude veikta. Pierādījuma PDF un JSON saglabāts."));
  ASSERT_EQ(vies_->checks().size(), 1u);
  // VIES receives the normalised number that was saved, not the raw input.
  EXPECT_EQ(vies_->checks()[0]["vatNumber"], "123456789");  // the number as saved
  clients::Client stored = *clients::client_model().get(client.id);
  EXPECT_EQ(stored.vat_validation_status, "valid");
  // A valid check turns the posted `domestic` type into EU reverse charge.
  EXPECT_EQ(stored.transaction_vat_type, "eu_b2b_reverse_charge");
  auto rows = clients::evidence_of_client(client.id);
  ASSERT_EQ(rows.size(), 1u);

  // A fresh read of the client knows the check only from its evidence row:
  // both pages still show it as valid.
  framework::Response detail = client_->get("/clients/" + std::to_string(client.id) + "/");
  EXPECT_THAT(detail.body, HasSubstr("badge-paid\">Derīgs"));
  EXPECT_THAT(detail.body, HasSubstr("01.05.2024 14:05"));
  EXPECT_THAT(detail.body, HasSubstr(evidence_url(client, rows[0].id, "pdf")));
  EXPECT_THAT(detail.body, HasSubstr(evidence_url(client, rows[0].id, "json")));
  // This client is stored as valid with no evidence row behind it. The list must still show it as
  // not checked, so the badge follows the evidence rather than the stored field.
  clients::Client unchecked = make_client("Nepārbaudīts GmbH", "DE", "DE222222222");
  unchecked.vat_validation_status = "valid";  // stored as valid, but no check stands behind it
  clients::client_model().update(unchecked, {"vat_validation_status"});
  framework::Response list = client_->get("/clients/");
  EXPECT_THAT(list.body, HasSubstr("badge-paid\">Derīgs"));
  EXPECT_THAT(list.body, HasSubstr("badge-draft\">Nav pārbaudīts"));

  // A check whose evidence cannot be written keeps the edit and says why.
  const fs::path folder = core::get_profile_export_date_dir(std::string("2024-05-01"));
  // The real evidence directory is removed and replaced by a file, so the next check cannot write.
  fs::remove_all(folder / "vat_evidence");
  std::ofstream(folder / "vat_evidence") << "x";
  // The name is changed to show that the edit itself is still saved.
  post.set("name", "Muster AG");
  ASSERT_EQ(client_->post(edit, post).status, 302);
  EXPECT_THAT(client_->get(edit).body, HasSubstr("PVN pārbaudes pierādījumu neizdevās saglabāt: "));
  EXPECT_EQ(clients::client_model().get(client.id)->name, "Muster AG");
  // The failed check adds no row; only the earlier evidence remains.
  EXPECT_EQ(clients::evidence_of_client(client.id).size(), 1u);
}

}  // namespace
}  // namespace tarvelo::testing
