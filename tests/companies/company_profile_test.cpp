// The company profile: the current-profile lookup, the save path's address
// rules and the invoice-number prefix rule.
#include "companies/company_profile.h"

#include <gtest/gtest.h>

#include "companies/master_data_db.h"
#include "framework/model_query.h"

namespace tarvelo::companies {
namespace {

class CompanyProfileTest : public testing::MasterDataDb {};

// With no profile the lookup is empty; afterwards it returns the profile with the lowest id, even
// though the model's list sorts another name first.
TEST_F(CompanyProfileTest, CurrentProfileIsTheLowestIdNotTheFirstByName) {
  EXPECT_FALSE(current_company_profile());
  CompanyProfile first = make_company("Zeta SIA");
  make_company("Alfa SIA");
  ASSERT_TRUE(current_company_profile());
  EXPECT_EQ(current_company_profile()->id, first.id);
  EXPECT_EQ(company_profile_model().list().front().name, "Alfa SIA");  // the model's order
}

TEST_F(CompanyProfileTest, SaveNormalisesCountryAndRebuildsTheLegalAddress) {
  CompanyProfile profile = make_company();
  profile.address_line1 = "Brīvības iela 1";
  profile.city = "Rīga";
  profile.postal_code = "LV-1010";
  profile.country_code = " lv";
  profile.legal_address = "Veca adrese";
  // A partial save naming neither field still writes both.
  save_company_profile(profile, {"address_line1", "city", "postal_code"});
  // Read back to see what the save wrote, not what the local copy holds.
  CompanyProfile stored = *company_profile_model().get(profile.id);
  // The leading blank is stripped and the letters raised to upper case.
  EXPECT_EQ(stored.country_code, "LV");
  EXPECT_EQ(stored.legal_address, "Brīvības iela 1, Rīga, LV-1010, Latvija");

  // Without a complete structured address the free text stays.
  stored.address_line1.clear();
  stored.legal_address = "Tikai teksts";
  save_company_profile(stored);
  EXPECT_EQ(company_profile_model().get(profile.id)->legal_address, "Tikai teksts");
}

TEST_F(CompanyProfileTest, NewProfileTakesTheDefaults) {
  CompanyProfile profile = make_company();
  CompanyProfile stored = *company_profile_model().get(profile.id);
  EXPECT_EQ(stored.invoice_prefix, "REK");
  EXPECT_EQ(stored.default_currency, "EUR");
  EXPECT_EQ(stored.endpoint_scheme, "9939");
  EXPECT_EQ(stored.country_code, "LV");
  // The test expects the save to stamp created_at.
  EXPECT_FALSE(stored.created_at.empty());
}

TEST_F(CompanyProfileTest, InvoicePrefixMustReadBackFromDocumentNumbers) {
  struct Case {
    const char* prefix;
    std::optional<std::string_view> error;
  };
  // Letters outside ASCII are allowed; dashes, slashes, blanks, control and invisible or
  // direction-changing characters, backslashes and punctuation are not, and two prefixes are
  // reserved.
  const Case cases[] = {
      {"REK", std::nullopt},
      {"INV2025", std::nullopt},
      {"RĒĶ", std::nullopt},
      {"RE-K", INVOICE_PREFIX_CHARACTERS_ERROR},
      {"RE/K", INVOICE_PREFIX_CHARACTERS_ERROR},
      {"RE K", INVOICE_PREFIX_CHARACTERS_ERROR},
      {"REK\t", INVOICE_PREFIX_CHARACTERS_ERROR},
      {"R\u202eK", INVOICE_PREFIX_CHARACTERS_ERROR},
      {"R\u200bK", INVOICE_PREFIX_CHARACTERS_ERROR},
      {"REK\u2028", INVOICE_PREFIX_CHARACTERS_ERROR},
      {"RE\\K", INVOICE_PREFIX_CHARACTERS_ERROR},
      {"RE:K*", INVOICE_PREFIX_CHARACTERS_ERROR},
      {"PRO", INVOICE_PREFIX_RESERVED_ERROR},
      {"KRE", INVOICE_PREFIX_RESERVED_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    // A fresh company for each case; full_clean only validates, so no case's prefix is written.
    CompanyProfile profile = make_company();
    profile.invoice_prefix = c.prefix;
    if (!c.error) {
      EXPECT_NO_THROW(company_profile_model().full_clean(profile));
      continue;
    }
    try {
      company_profile_model().full_clean(profile);
      ADD_FAILURE() << "accepted";
    } catch (const framework::ModelValidationError& e) {
      // Only the invoice_prefix field may carry the error, and exactly the expected message.
      EXPECT_EQ(e.errors().messages("invoice_prefix"),
                std::vector<std::string>{std::string(*c.error)});
    }
  }
}

TEST_F(CompanyProfileTest, DeletingTheProfileTakesItsAccountsAndClients) {
  CompanyProfile profile = make_company();
  make_account(profile.id, "Swedbank", true);
  make_client(profile.id, "Klients", "40000000001");
  // The delete plan must list three records (the profile, its account and its client), and the
  // account and client tables must end up empty.
  framework::DeletePlan plan = company_profile_model().remove(profile.id);
  EXPECT_EQ(plan.deleted.size(), 3u);
  EXPECT_EQ(bank_account_model().count(), 0u);
  EXPECT_EQ(clients::client_model().count(), 0u);
}

}  // namespace
}  // namespace tarvelo::companies
