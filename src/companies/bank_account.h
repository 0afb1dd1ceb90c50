// The company's bank accounts and the one-default rule.
//
// A company has at most one default account, active or not: the model's
// clean refuses a second one, and the unique index
// unique_default_bank_account_per_company backs it in the database. Accounts
// are written only through save_bank_account, which validates first, so an
// account that breaks a rule is never written.
//
// Data access uses this thread's database connection; errors are
// db::DatabaseError and framework::ModelValidationError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "companies/company_profile.h"
#include "framework/model_record.h"

namespace tarvelo::companies {

struct CompanyBankAccount {
  std::int64_t id = 0;
  std::int64_t company_profile = 0;  // deleted with its company
  std::string label;
  std::string bank_name;
  std::string iban;
  std::string swift;
  bool is_default = false;
  bool is_active = true;
  std::string created_at;  // UTC texts
  std::string updated_at;
};

// Ordered default first, then by label, then by id; text "<label> - <iban>".
const framework::Model<CompanyBankAccount>& bank_account_model();

inline constexpr std::string_view SINGLE_DEFAULT_BANK_ACCOUNT_ERROR =
    "Vienam uzņēmumam drīkst būt tikai viens noklusējuma bankas konts.";

// The company's accounts in the model's order (its `bank_accounts`).
std::vector<CompanyBankAccount> bank_accounts_of(std::int64_t company_profile_id);

// Runs the full model validation (column rules, clean with the one-default
// rule), then inserts the account (no id) or updates `fields` (all when
// empty). Throws framework::ModelValidationError and writes nothing when a
// rule fails.
void save_bank_account(CompanyBankAccount& account, const std::vector<std::string>& fields = {});

// Makes the default flags of the company's accounts consistent and copies the
// default account into the profile: the first active account marked default,
// else the lowest-id active account, becomes the only default (marks are
// cleared before the new one is set); its bank name and IBAN go into the
// profile. With no active account the profile's bank name and IBAN are
// emptied. Runs in one transaction (joining the caller's).
void ensure_single_default_bank_account(CompanyProfile& profile);

}  // namespace tarvelo::companies
