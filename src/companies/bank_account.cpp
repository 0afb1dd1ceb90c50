// Bank accounts: descriptor, validating save and the default-account pass.
#include "companies/bank_account.h"

#include "companies/iban.h"
#include "db/database.h"
#include "db/transaction.h"
#include "framework/model_registry.h"

namespace tarvelo::companies {

using framework::Column;
using framework::Op;
using framework::Query;

const framework::Model<CompanyBankAccount>& bank_account_model() {
  static const framework::Model<CompanyBankAccount> model = [] {
    // Called only for its side effect of registering the profile model before the foreign key
    // below refers to its table.
    company_profile_model();  // the referenced table is known first
    framework::Model<CompanyBankAccount> m("companies", "companybankaccount",
                                           &CompanyBankAccount::id);
    // "-is_default" sorts the default account first, then accounts follow by label.
    m.verbose_name("bankas konts", "bankas konti").ordering({"-is_default", "label"});
    m.column(Column::foreign_key("company_profile", "companies_companyprofile",
                                 framework::OnDelete::Cascade)
                 .label("Uzņēmums"),
             &CompanyBankAccount::company_profile);
    m.column(Column::text("label").label("Konta nosaukums / birka").max_length(120),
             &CompanyBankAccount::label);
    m.column(Column::text("bank_name").label("Bankas nosaukums").max_length(255),
             &CompanyBankAccount::bank_name);
    m.column(Column::text("iban").label("IBAN").max_length(34), &CompanyBankAccount::iban);
    // SWIFT is the only text column that may be left blank.
    m.column(Column::text("swift").label("SWIFT/BIC").max_length(32).blank(),
             &CompanyBankAccount::swift);
    m.column(Column::boolean("is_default").label("Noklusējuma konts").default_value(false),
             &CompanyBankAccount::is_default);
    m.column(Column::boolean("is_active").label("Aktīvs").default_value(true),
             &CompanyBankAccount::is_active);
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(),
             &CompanyBankAccount::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunots").auto_now(),
             &CompanyBankAccount::updated_at);
    m.display([](const CompanyBankAccount& a) { return a.label + " - " + format_iban(a.iban); });
    // Only a default account that belongs to a company is checked. Every other default of the same
    // company counts, active or not, and the account's own id is excluded, so re-saving the
    // current default passes.
    m.clean([](CompanyBankAccount& a, framework::ValidationErrors& errors) {
      if (!a.is_default || a.company_profile == 0) return;
      Query others = Query()
                         .where("company_profile", a.company_profile)
                         .where("is_default", true)
                         .where("id", Op::Ne, a.id);
      if (bank_account_model().count(others) > 0)
        errors.add("", std::string(SINGLE_DEFAULT_BANK_ACCOUNT_ERROR));
    });
    framework::register_model(m);
    return m;
  }();
  return model;
}

std::vector<CompanyBankAccount> bank_accounts_of(std::int64_t company_profile_id) {
  return bank_account_model().list(Query().where("company_profile", company_profile_id));
}

// full_clean runs before any write, so a failed rule throws and nothing is stored; an id of 0
// means insert.
void save_bank_account(CompanyBankAccount& account, const std::vector<std::string>& fields) {
  bank_account_model().full_clean(account);
  if (account.id == 0)
    bank_account_model().insert(account);
  else
    bank_account_model().update(account, fields);
}

void ensure_single_default_bank_account(CompanyProfile& profile) {
  // Example: active accounts id 3 (not default) and id 5 (default) sort with 5 first because of
  // "-is_default", so 5 is chosen. With no marked account, the lowest active id is chosen.
  db::write_transaction(db::connection(), [&] {
    std::vector<CompanyBankAccount> active =
        bank_account_model().list(Query()
                                      .where("company_profile", profile.id)
                                      .where("is_active", true)
                                      .order_by({"-is_default", "id"}));
    // With no active account, default marks on inactive accounts are left as they are.
    if (active.empty()) {
      profile.bank_name.clear();
      profile.iban.clear();
      company_profile_model().update(profile, {"bank_name", "iban"});
      return;
    }
    const CompanyBankAccount chosen = active.front();  // a marked one sorts first
    // The loop runs over every account, inactive ones included, so a marked inactive account loses
    // its mark. Marks are cleared before the chosen one is set, so the unique index never sees two
    // defaults.
    for (CompanyBankAccount& account : bank_accounts_of(profile.id)) {
      if (account.id != chosen.id && account.is_default) {
        account.is_default = false;
        save_bank_account(account, {"is_default"});
      }
    }
    if (!chosen.is_default) {
      CompanyBankAccount account = chosen;
      account.is_default = true;
      save_bank_account(account, {"is_default"});
    }
    // The profile is updated only in these two fields.
    profile.bank_name = chosen.bank_name;
    profile.iban = chosen.iban;
    company_profile_model().update(profile, {"bank_name", "iban"});
  });
}

}  // namespace tarvelo::companies
