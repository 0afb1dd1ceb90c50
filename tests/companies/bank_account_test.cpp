// Bank accounts: the one-default rule in the model and the database, and the
// default-account pass that copies the default into the profile.
#include "companies/bank_account.h"

#include <gtest/gtest.h>

#include "companies/bank_account_formset.h"
#include "companies/iban.h"
#include "companies/master_data_db.h"
#include "db/error.h"

namespace tarvelo::companies {
namespace {

// Fixture on the master-data database; stored() re-reads an account by id, so tests see what was
// written, not their local copy.
class BankAccountTest : public testing::MasterDataDb {
 protected:
  CompanyBankAccount stored(const CompanyBankAccount& account) {
    return *bank_account_model().get(account.id);
  }
};

TEST_F(BankAccountTest, SecondDefaultIsRefusedAndNotWritten) {
  CompanyProfile company = make_company();
  CompanyProfile other = make_company("Cits SIA");
  make_account(company.id, "Swedbank", true);
  // A default on another company must not block this company's second default; the rule is per
  // company.
  make_account(other.id, "Citadele", true);  // another company's default does not count

  CompanyBankAccount second;
  second.company_profile = company.id;
  second.label = "SEB";
  second.bank_name = "SEB banka";
  second.iban = "LV97UNLA0000000000001";
  second.is_default = true;
  // The save must throw a validation error whose only non-field message is
  // SINGLE_DEFAULT_BANK_ACCOUNT_ERROR; reaching FAIL means it was saved.
  try {
    save_bank_account(second);
    FAIL() << "saved";
  } catch (const framework::ModelValidationError& e) {
    EXPECT_EQ(e.errors().messages(""),
              std::vector<std::string>{std::string(SINGLE_DEFAULT_BANK_ACCOUNT_ERROR)});
  }
  // The id staying 0 shows no row was inserted before the refusal.
  EXPECT_EQ(second.id, 0);
  EXPECT_EQ(bank_accounts_of(company.id).size(), 1u);

  // Saving the default account itself again is fine (it is not "another").
  CompanyBankAccount first = bank_accounts_of(company.id).front();
  first.label = "Swedbank EUR";
  // A partial save of the existing default, naming only "label", must not count as a second
  // default.
  EXPECT_NO_THROW(save_bank_account(first, {"label"}));
}

TEST_F(BankAccountTest, DatabaseRefusesTwoDefaultsPastTheModel) {
  CompanyProfile company = make_company();
  make_account(company.id, "Swedbank", true);
  // Raw SQL skips the model checks, so this IntegrityError shows the database itself holds the
  // one-default rule.
  EXPECT_THROW(db::connection().execute(
                   "INSERT INTO companies_companybankaccount (company_profile_id, label, "
                   "bank_name, iban, is_default, created_at, updated_at) "
                   "VALUES (?, 'X', 'X', 'X', 1, '', '')",
                   company.id),
               db::IntegrityError);
}

TEST_F(BankAccountTest, RequiredFieldsAreChecked) {
  CompanyProfile company = make_company();
  CompanyBankAccount account;
  account.company_profile = company.id;
  // An account with only its company set fails validation, and nothing is stored.
  EXPECT_THROW(save_bank_account(account), framework::ModelValidationError);
  EXPECT_TRUE(bank_accounts_of(company.id).empty());
}

TEST_F(BankAccountTest, AccountsListDefaultFirstThenByLabel) {
  CompanyProfile company = make_company();
  make_account(company.id, "C konts");
  make_account(company.id, "B konts", true);
  make_account(company.id, "A konts");
  std::vector<std::string> labels;
  for (const auto& a : bank_accounts_of(company.id)) labels.push_back(a.label);
  // Ordered default first, then by label: B (the default), then A, then C.
  EXPECT_EQ(labels, (std::vector<std::string>{"B konts", "A konts", "C konts"}));
  // The display text is the label, " - ", and the IBAN formatted in groups of four.
  EXPECT_EQ(bank_account_model().descriptor().display_text(
                bank_account_model().to_row(bank_accounts_of(company.id).front())),
            "B konts - " + format_iban(bank_accounts_of(company.id).front().iban));
}

TEST_F(BankAccountTest, DefaultPassPicksOneDefaultAndCopiesItIntoTheProfile) {
  CompanyProfile company = make_company();

  // The only account, not ticked, becomes the default.
  CompanyBankAccount first = make_account(company.id, "Swedbank");
  // The pass must mark the single unticked account as default and copy its IBAN and bank name into
  // the profile.
  ensure_single_default_bank_account(company);
  EXPECT_TRUE(stored(first).is_default);
  EXPECT_EQ(company_profile_model().get(company.id)->iban, first.iban);
  EXPECT_EQ(company_profile_model().get(company.id)->bank_name, "Swedbank banka");

  // Deactivating the default hands the mark to the other active account.
  CompanyBankAccount second = make_account(company.id, "SEB konts");
  // Reloaded first, since the pass changed the stored default mark on this account.
  first = stored(first);
  first.is_active = false;
  save_bank_account(first, {"is_active"});
  ensure_single_default_bank_account(company);
  EXPECT_FALSE(stored(first).is_default);
  EXPECT_TRUE(stored(second).is_default);
  EXPECT_EQ(company_profile_model().get(company.id)->iban, second.iban);

  // Unticking the only default gives it back to the lowest-id active account.
  first = stored(first);
  first.is_active = true;
  save_bank_account(first, {"is_active"});
  second = stored(second);
  second.is_default = false;
  save_bank_account(second, {"is_default"});
  ensure_single_default_bank_account(company);
  EXPECT_TRUE(stored(first).is_default);
  EXPECT_FALSE(stored(second).is_default);

  // No active account empties the profile's copy.
  for (CompanyBankAccount a : bank_accounts_of(company.id)) {
    a.is_active = false;
    save_bank_account(a, {"is_active"});
  }
  // With every account inactive, the pass must clear the profile's IBAN and bank name to empty
  // strings.
  ensure_single_default_bank_account(company);
  EXPECT_EQ(company_profile_model().get(company.id)->iban, "");
  EXPECT_EQ(company_profile_model().get(company.id)->bank_name, "");
}

TEST_F(BankAccountTest, ProfileAndAccountsAreSavedTogetherOrNotAtAll) {
  CompanyProfile company = make_company();
  CompanyBankAccount stored_account = make_account(company.id, "Swedbank", true);
  company.name = "Jauns nosaukums";
  BankAccountChange fine{stored_account, false};
  fine.account.label = "Swedbank EUR";
  // A default-constructed change lacks bank name and IBAN, so it fails validation and must undo
  // the whole save.
  BankAccountChange broken;
  broken.account.label = "Bez IBAN";  // bank name and IBAN missing
  EXPECT_THROW(save_profile_and_bank_accounts(company, {fine, broken}),
               framework::ModelValidationError);
  // The profile keeps its old name and the good account its old label: neither part of the failed
  // save remains.
  EXPECT_EQ(company_profile_model().get(company.id)->name, "SIA Tarvelo");
  EXPECT_EQ(stored(stored_account).label, "Swedbank");
  EXPECT_EQ(bank_accounts_of(company.id).size(), 1u);

  // A new company with its first account: both or neither.
  CompanyProfile fresh;
  fresh.name = "Jaunais SIA";
  fresh.registration_number = "1";
  fresh.email = "a@b.lv";
  EXPECT_THROW(save_profile_and_bank_accounts(fresh, {broken}), framework::ModelValidationError);
  // The new profile was not inserted either, so the count stays at the one company made earlier.
  EXPECT_EQ(company_profile_model().count(), 1u);
}

// The data step of 0004 turns a profile's own IBAN into its first account.
class BankAccountDataStepTest : public testing::MasterDataDb {
 protected:
  // The fixture migrates only up to 0003, so the tables start as they were before the bank-account
  // data step.
  BankAccountDataStepTest() {
    migrate_to_app_ = "companies";
    migrate_to_name_ = "0003_companyprofile_endpoint_id_and_more";
  }
};

TEST_F(BankAccountDataStepTest, ProfileIbanBecomesItsDefaultAccount) {
  // Inserts profiles with raw SQL, since the model targets the current schema, not the 0003 one.
  auto insert = [](const char* name, const char* iban, const char* bank) {
    db::connection().execute(
        "INSERT INTO companies_companyprofile (name, registration_number, email, iban, "
        "bank_name, created_at, updated_at) VALUES (?, '1', 'a@b.lv', ?, ?, '', '')",
        name, iban, bank);
    return db::connection().last_insert_rowid();
  };
  std::int64_t swed = insert("A", "LV80HABA0551000000001", "Swedbank AS");
  // An IBAN with an empty bank name; the expected account takes a fixed fallback label and an
  // empty bank name.
  std::int64_t nameless = insert("B", "LV80HABA0551000000002", "");
  std::int64_t without = insert("C", "", "Citadele");
  // Runs the remaining migrations, the data step among them.
  db::MigrationRunner(db::connection(), registry_).migrate();

  auto accounts = bank_accounts_of(swed);
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].label, "Swedbank AS");
  EXPECT_EQ(accounts[0].bank_name, "Swedbank AS");
  EXPECT_EQ(accounts[0].iban, "LV80HABA0551000000001");
  EXPECT_EQ(accounts[0].swift, "");
  EXPECT_TRUE(accounts[0].is_default);
  EXPECT_TRUE(accounts[0].is_active);
  accounts = bank_accounts_of(nameless);
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].label, "Uzņēmuma konts");
  EXPECT_EQ(accounts[0].bank_name, "");
  // A profile without an IBAN gets no account.
  EXPECT_TRUE(bank_accounts_of(without).empty());
}

}  // namespace
}  // namespace tarvelo::companies
