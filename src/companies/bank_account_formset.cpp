// The bank-account table and the one-transaction save of the company page.
#include "companies/bank_account_formset.h"

#include <algorithm>
#include <map>
#include <set>

#include "companies/iban.h"
#include "db/database.h"
#include "db/transaction.h"

namespace tarvelo::companies {
namespace {

using framework::Field;

constexpr std::string_view kUnknownAccountError = "Bankas konts nav atrasts.";

framework::Form bank_account_row_form() {
  framework::Form form;
  form.add(Field::text("label")
               .label("Konta nosaukums / birka")
               .max_length(120)
               .attr("placeholder", "Swedbank EUR"));
  form.add(Field::text("bank_name").label("Bankas nosaukums").max_length(255));
  // Stored without blanks, so that documents and the e-invoice carry the
  // number as banks read it; a typo in the check digits is refused here
  // rather than on the buyer's side.
  form.add(Field::text("iban")
               .label("IBAN")
               .max_length(34)
               .normalizer([](std::string text) { return normalize_iban(text); })
               .validator([](const framework::FieldValue& value) -> std::optional<std::string> {
                 // Only string values are checked; iban_error returns the message for a bad IBAN
                 // and nothing for a good one.
                 const auto* text = std::get_if<std::string>(&value);
                 return text ? iban_error(*text) : std::nullopt;
               }));
  form.add(Field::text("swift").label("SWIFT/BIC").max_length(32).optional());
  form.add(Field::checkbox("is_default").label("Noklusējuma konts"));
  // A new row starts active.
  form.add(Field::checkbox("is_active").label("Aktīvs").initial(true));
  return form;
}

}  // namespace

// For company 0 there are no stored rows, only the one extra blank row. The checkbox values are
// given as "on" or "".
CompanyBankAccountFormSet::CompanyBankAccountFormSet(std::int64_t company_profile_id)
    : formset_("bank_accounts", bank_account_row_form) {
  if (company_profile_id != 0) stored_ = bank_accounts_of(company_profile_id);
  formset_.extra(1).can_delete(true);
  std::vector<std::map<std::string, std::string>> rows;
  for (const CompanyBankAccount& a : stored_) {
    rows.push_back({{"id", std::to_string(a.id)},
                    {"label", a.label},
                    {"bank_name", a.bank_name},
                    {"iban", a.iban},
                    {"swift", a.swift},
                    {"is_default", a.is_default ? "on" : ""},
                    {"is_active", a.is_active ? "on" : ""}});
  }
  formset_.set_initial(std::move(rows));
}

bool CompanyBankAccountFormSet::is_valid() {
  // Cleared first, so a failed or repeated call leaves no stale rows.
  changes_.clear();
  if (!formset_.is_valid()) return false;

  std::map<std::int64_t, const CompanyBankAccount*> by_id;
  for (const CompanyBankAccount& a : stored_) by_id[a.id] = &a;
  std::set<std::int64_t> posted;
  int defaults = 0;
  for (std::size_t i = 0; i < formset_.size(); ++i) {
    const bool initial = i < formset_.initial_count();
    if (!initial && formset_.is_empty(i)) continue;
    BankAccountChange change;
    if (initial) {
      auto id = formset_.id_of(i);
      auto found = id ? by_id.find(*id) : by_id.end();
      // A missing id, an id that is not one of the company's accounts, or an id posted twice ends
      // validation with an error.
      if (found == by_id.end() || !posted.insert(*id).second) {
        formset_.add_non_form_error(std::string(kUnknownAccountError));
        return false;
      }
      // A copy of the stored account, so its id, company and timestamps carry over into the
      // change.
      change.account = *found->second;
    }
    change.deleted = formset_.is_deleted(i);
    if (change.deleted) {
      // A deleted stored row is recorded for removal; a deleted new row is dropped. Neither counts
      // toward defaults.
      if (initial) changes_.push_back(std::move(change));
      continue;
    }
    const framework::Form& form = formset_.form(i);
    // Defaults are counted before unchanged rows are skipped, so an untouched default row still
    // counts.
    if (form.flag("is_default")) ++defaults;
    if (initial && !form.has_changed()) continue;
    change.account.label = form.text("label");
    change.account.bank_name = form.text("bank_name");
    change.account.iban = form.text("iban");
    change.account.swift = form.text("swift");
    change.account.is_default = form.flag("is_default");
    change.account.is_active = form.flag("is_active");
    changes_.push_back(std::move(change));
  }
  // Stored accounts the post leaves out keep their mark.
  for (const CompanyBankAccount& a : stored_)
    if (!posted.count(a.id) && a.is_default) ++defaults;
  // Example: stored A is default, and the post ticks B and unticks A, giving a count of 1, which
  // is valid. Ticking B while leaving A marked gives 2, which is refused.
  if (defaults > 1) {
    changes_.clear();
    formset_.add_non_form_error(std::string(SINGLE_DEFAULT_BANK_ACCOUNT_ERROR));
    return false;
  }
  return true;
}

void save_profile_and_bank_accounts(CompanyProfile& profile,
                                    std::vector<BankAccountChange> changes) {
  db::write_transaction(db::connection(), [&] {
    // The profile is saved first so that a new company has its id before its accounts are linked
    // to it.
    save_company_profile(profile);
    for (const BankAccountChange& change : changes)
      if (change.deleted) bank_account_model().remove(change.account.id);
    // Marks are cleared before one is set, so the stored rows never hold two.
    for (bool defaults : {false, true}) {
      // A moved default is unmarked on the first pass, before the new default is saved on the
      // second, so the clean rule does not find two defaults.
      for (BankAccountChange& change : changes) {
        if (change.deleted || change.account.is_default != defaults) continue;
        change.account.company_profile = profile.id;
        // Each account goes through the validating save; a broken rule throws and rolls back the
        // whole transaction.
        save_bank_account(change.account);
      }
    }
    // The final pass picks a default when none is marked and copies its bank name and IBAN into
    // the profile.
    ensure_single_default_bank_account(profile);
  });
}

}  // namespace tarvelo::companies
