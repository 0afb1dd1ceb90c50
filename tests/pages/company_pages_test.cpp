// The company page: saving the profile with its accounts, the one-default
// rule as posted, field errors, and the logo's upload and removal.
#include <gmock/gmock.h>
#include <vips/vips8>

#include <filesystem>
#include <regex>

#include "companies/bank_account.h"
#include "companies/company_profile.h"
#include "framework/templates.h"
#include "master_data_page_test.h"

namespace tarvelo::companies {
namespace {
using namespace tarvelo::testing;

class CompanyPagesTest : public MasterDataPageTest {
 protected:
  // Builds and stores an account of the given company, bypassing the page. The bank name is the
  // label plus " banka", so the label "Swedbank" gives "Swedbank banka", which the first test
  // reads back from the profile. Tests post the returned account's id as the id of an existing
  // row.
  CompanyBankAccount account(std::int64_t company, const std::string& label, const char* iban,
                             bool is_default) {
    CompanyBankAccount a;
    a.company_profile = company;
    a.label = label;
    a.bank_name = label + " banka";
    a.iban = iban;
    a.is_default = is_default;
    save_bank_account(a);
    return a;
  }
};

TEST_F(CompanyPagesTest, FirstSaveCreatesTheProfileAndItsDefaultAccount) {
  log_in();
  // The form must carry the bank-account row counters and multipart encoding, since the same page
  // takes the logo upload.
  framework::Response form = client_->get("/company/");
  EXPECT_EQ(form.status, 200);
  EXPECT_THAT(form.body, HasSubstr("Uzņēmuma nosaukums"));
  EXPECT_THAT(form.body, HasSubstr("name=\"bank_accounts-TOTAL_FORMS\""));
  EXPECT_THAT(form.body, HasSubstr("enctype=\"multipart/form-data\""));

  framework::QueryDict post = company_post();
  // Row 0 with id 0 is a new account. In every call here, set_rows gets the number of rows and
  // then the number of rows that carry a stored id.
  add_row(post, 0, 0, "Swedbank", "LV44HABA0551000000001", /*is_default=*/false);
  set_rows(post, 1, 0);
  framework::Response saved = client_->post("/company/", post);
  // A successful save redirects back to the page, and its notice appears on the next GET.
  ASSERT_EQ(saved.status, 302) << saved.body;
  EXPECT_EQ(saved.header("Location"), "/company/");
  EXPECT_THAT(client_->get("/company/").body, HasSubstr("Uzņēmuma dati saglabāti."));

  auto profile = current_company_profile();
  ASSERT_TRUE(profile);
  // These values come from company_post's defaults. An empty endpoint_scheme means no e-invoice
  // identifier type was chosen.
  EXPECT_EQ(profile->country_code, "LV");
  EXPECT_EQ(profile->legal_address, "Brīvības iela 1, Rīga, LV-1010, Latvija");
  EXPECT_EQ(profile->endpoint_scheme, "");
  auto accounts = bank_accounts_of(profile->id);
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_TRUE(accounts[0].is_default);  // the only account, even unticked
  // The profile keeps its own copy of the default account's IBAN and bank name.
  EXPECT_EQ(profile->iban, "LV44HABA0551000000001");
  EXPECT_EQ(profile->bank_name, "Swedbank banka");

  // An untouched blank row adds nothing; unticking everything keeps one default.
  framework::QueryDict again = company_post("SIA Tarvelo Grupa");
  add_row(again, 0, accounts[0].id, "Swedbank", "LV44HABA0551000000001", false);
  // Two rows and one stored: row 1 is the empty extra row, carrying only the is_active tick the
  // page prefills, and must not create an account.
  set_rows(again, 2, 1);
  again.set("bank_accounts-1-is_active", "on");  // the blank row as the page shows it
  ASSERT_EQ(client_->post("/company/", again).status, 302);
  EXPECT_EQ(bank_accounts_of(profile->id).size(), 1u);
  EXPECT_TRUE(bank_accounts_of(profile->id)[0].is_default);
  EXPECT_EQ(current_company_profile()->name, "SIA Tarvelo Grupa");
}

TEST_F(CompanyPagesTest, TheDefaultMayMoveInOnePostButTwoDefaultsAreRefused) {
  log_in();
  CompanyProfile company = make_company();
  CompanyBankAccount a = account(company.id, "A", "LV07HABA0000000000001", true);
  CompanyBankAccount b = account(company.id, "B", "LV17HABA0551000000002", false);

  // Both rows ticked as default is a form error: the page comes back with 200 and two messages,
  // and nothing is saved, so b stays non-default.
  framework::QueryDict both = company_post();
  add_row(both, 0, a.id, "A", "LV07HABA0000000000001", true);
  add_row(both, 1, b.id, "B", "LV17HABA0551000000002", true);
  set_rows(both, 2, 2);
  framework::Response refused = client_->post("/company/", both);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body,
              HasSubstr("Vienam uzņēmumam drīkst būt tikai viens noklusējuma bankas konts."));
  EXPECT_THAT(refused.body,
              HasSubstr("Uzņēmuma datus neizdevās saglabāt. Pārbaudi formas kļūdas."));
  EXPECT_FALSE(bank_account_model().get(b.id)->is_default);

  // A row left out of the post keeps its stored mark and so still counts.
  framework::QueryDict partial = company_post();
  // Only b is posted, ticked. A keeps its stored default mark, so the post would leave two
  // defaults and is refused.
  add_row(partial, 0, b.id, "B", "LV17HABA0551000000002", true);
  set_rows(partial, 1, 1);
  EXPECT_EQ(client_->post("/company/", partial).status, 200);

  // Unticking a and ticking b in the same post is accepted, so the check uses the posted values of
  // the rows sent. The profile's IBAN copy follows b.
  framework::QueryDict moved = company_post();
  add_row(moved, 0, a.id, "A", "LV07HABA0000000000001", false);
  add_row(moved, 1, b.id, "B", "LV17HABA0551000000002", true);
  set_rows(moved, 2, 2);
  ASSERT_EQ(client_->post("/company/", moved).status, 302);
  EXPECT_FALSE(bank_account_model().get(a.id)->is_default);
  EXPECT_TRUE(bank_account_model().get(b.id)->is_default);
  EXPECT_EQ(current_company_profile()->iban, "LV17HABA0551000000002");

  // Deleting every account empties the profile's copy.
  framework::QueryDict removed = company_post();
  add_row(removed, 0, a.id, "A", "LV07HABA0000000000001", false);
  add_row(removed, 1, b.id, "B", "LV17HABA0551000000002", true);
  // DELETE on both rows removes them, leaving no default for the profile to copy.
  removed.set("bank_accounts-0-DELETE", "on");
  removed.set("bank_accounts-1-DELETE", "on");
  set_rows(removed, 2, 2);
  ASSERT_EQ(client_->post("/company/", removed).status, 302);
  EXPECT_TRUE(bank_accounts_of(company.id).empty());
  EXPECT_EQ(current_company_profile()->iban, "");
}

TEST_F(CompanyPagesTest, AnotherCompanysAccountCannotBePostedAsARow) {
  log_in();
  CompanyProfile mine = make_company();
  CompanyProfile other = make_company("Cits SIA");
  CompanyBankAccount theirs = account(other.id, "Svešs", "LV99", true);
  framework::QueryDict post = company_post();
  // Posting another company's account id as a row is refused with "not found". The foreign row
  // keeps its label, and no account is created for this company.
  add_row(post, 0, theirs.id, "Pārņemts", "LV17HABA0551000000002", false);
  set_rows(post, 1, 1);
  EXPECT_THAT(client_->post("/company/", post).body, HasSubstr("Bankas konts nav atrasts."));
  EXPECT_EQ(bank_account_model().get(theirs.id)->label, "Svešs");
  EXPECT_TRUE(bank_accounts_of(mine.id).empty());
}

TEST_F(CompanyPagesTest, FieldErrorsAreShownAndNothingIsSaved) {
  log_in();
  make_company("Sākotnējais");
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string message;
  } cases[] = {
      {{{"invoice_prefix", "RE-K"}}, "Rēķinu prefiksā drīkst būt tikai burti un cipari"},
      {{{"invoice_prefix", "R\u202eK"}}, "Rēķinu prefiksā drīkst būt tikai burti un cipari"},
      {{{"invoice_prefix", "PRO"}}, "Rēķinu prefikss nedrīkst būt “PRO” vai “KRE”"},
      {{{"endpoint_scheme", "9930"}}, "Izvēlies derīgu e-rēķina identifikatora tipu."},
      {{{"endpoint_scheme", "vat_prefix"}, {"endpoint_id", "rekini@example.lv"}},
       "E-pastu nedrīkst izmantot kā PVN numura vai reģistrācijas numura e-rēķina identifikatoru."},
      {{{"email", "nav-epasts"}}, "Ievadiet derīgu e-pasta adresi."},
  };
  for (const Case& c : cases) {
    framework::QueryDict post = company_post("Mainīts");
    for (const auto& [name, value] : c.fields) post.set(name, value);
    framework::Response page = client_->post("/company/", post);
    EXPECT_EQ(page.status, 200) << c.message;
    // The message is matched HTML-escaped, as the page renders it.
    EXPECT_THAT(page.body, HasSubstr(framework::escape_html(c.message))) << c.message;
  }
  // After every refused case, the name first saved is still the stored one.
  EXPECT_EQ(current_company_profile()->name, "Sākotnējais");
}

TEST_F(CompanyPagesTest, LogoIsStoredReencodedAndCanBeRemoved) {
  log_in();
  // libvips must be initialised before any image is built. A non-zero result means it failed.
  ASSERT_EQ(VIPS_INIT("company-pages-test"), 0);
  void* buffer = nullptr;
  std::size_t size = 0;
  // A 2400×600 three-band black JPEG is encoded into a glib-allocated buffer. It is copied into
  // the upload, so the buffer can be freed at once.
  vips::VImage::black(2400, 600, vips::VImage::option()->set("bands", 3))
      .write_to_buffer(".jpg", &buffer, &size);
  framework::UploadedFile logo{"logo", "Mans logo.jpg", "image/jpeg",
                               std::string(static_cast<const char*>(buffer), size)};
  g_free(buffer);

  framework::Response saved = client_->post_multipart("/company/", company_post(), {logo});
  ASSERT_EQ(saved.status, 302) << saved.body;
  const std::string stored = current_company_profile()->logo;
  // The stored name is random (32 hex digits) with a .png extension although a JPEG was sent,
  // which shows the logo is re-encoded rather than stored as uploaded.
  EXPECT_TRUE(std::regex_match(stored, std::regex("company_logos/company_logo_[0-9a-f]{32}\\.png")))
      << stored;
  const std::filesystem::path file = core::settings().media_dir / stored;
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_THAT(client_->get("/company/").body, HasSubstr("/media/" + stored));

  // An SVG upload is refused, and the logo already stored stays.
  framework::UploadedFile svg{"logo", "logo.svg", "image/svg+xml", "<svg/>"};
  EXPECT_THAT(client_->post_multipart("/company/", company_post(), {svg}).body,
              HasSubstr("SVG un izpildāmie faili nav atļauti."));
  EXPECT_EQ(current_company_profile()->logo, stored);

  // delete_logo handles only the logo. The empty name in the same post is ignored, and the image
  // file is removed from the media folder.
  EXPECT_EQ(client_->post("/company/", {{"delete_logo", "1"}, {"name", ""}}).status, 302);
  EXPECT_THAT(client_->get("/company/").body, HasSubstr("Uzņēmuma logo dzēsts."));
  EXPECT_EQ(current_company_profile()->logo, "");
  EXPECT_EQ(current_company_profile()->name, "SIA Tarvelo");  // nothing else of the post
  EXPECT_FALSE(std::filesystem::exists(file));
  // Without a logo the message is the same.
  client_->post("/company/", {{"delete_logo", "1"}});
  EXPECT_THAT(client_->get("/company/").body, HasSubstr("Uzņēmuma logo dzēsts."));
}

}  // namespace
}  // namespace tarvelo::companies
