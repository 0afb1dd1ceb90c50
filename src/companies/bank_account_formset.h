// The bank-account table of the company page: one row per stored account in
// the model's order, one blank row for a new account and a deletion box on
// each row; a blank row left untouched is ignored.
//
// Validation checks each kept row and the one-default rule against the rows
// as posted (so the default can move from one row to another in one post),
// counting stored accounts the post does not mention as they are. Posted row
// ids must be the company's own accounts.
//
// A plain value bound to one request; one thread at a time. Reads this
// thread's database connection when built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "companies/bank_account.h"
#include "framework/formset.h"
#include "framework/request.h"

namespace tarvelo::companies {

// One account as the post leaves it.
struct BankAccountChange {
  CompanyBankAccount account;  // id 0 for the new row; company set by the save
  bool deleted = false;
};

class CompanyBankAccountFormSet {
 public:
  // The accounts of company `company_profile_id` (0: a company not yet saved).
  explicit CompanyBankAccountFormSet(std::int64_t company_profile_id);

  void bind(const framework::Request& request) { formset_.bind(request); }
  bool is_valid();
  // The rows to write (after is_valid): deleted, changed and new ones.
  const std::vector<BankAccountChange>& changes() const { return changes_; }

  void add_error(std::string message) { formset_.add_non_form_error(std::move(message)); }
  framework::TemplateData to_template() const { return formset_.to_template(); }
  framework::Formset& formset() { return formset_; }

 private:
  std::vector<CompanyBankAccount> stored_;
  framework::Formset formset_;
  std::vector<BankAccountChange> changes_;
};

// Writes the profile (creating it on the first save) and then the account
// changes, all in one transaction: deletions first, then the rows without the
// default mark, then the default one, and finally the default-account pass
// (ensure_single_default_bank_account). Any failure rolls everything back
// and propagates (framework::ModelValidationError for a broken rule).
void save_profile_and_bank_accounts(CompanyProfile& profile,
                                    std::vector<BankAccountChange> changes);

}  // namespace tarvelo::companies
