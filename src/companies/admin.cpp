// CompanyProfileAdmin and CompanyBankAccountAdmin.
#include "companies/admin.h"

#include "companies/bank_account.h"
#include "companies/company_profile.h"

namespace tarvelo::companies {

// The profile admin shows bank accounts as a tabular inline with no extra blank rows (extra(0)).
// The bank-account admin also lists them on their own, with filters for the default and active
// flags and for the bank name.
void register_admin(framework::AdminSite& site) {
  site.app_name("companies", "Uzņēmumi");
  site.add(framework::ModelAdmin(company_profile_model())
               .list_display({"name", "logo", "registration_number", "vat_number", "endpoint_id",
                              "endpoint_scheme", "email", "default_currency", "updated_at"})
               .search_fields(
                   {"name", "registration_number", "vat_number", "endpoint_id", "email", "iban"})
               .list_filter({"country_code", "default_currency", "created_at", "updated_at"})
               .inline_model(
                   framework::InlineAdmin(bank_account_model())
                       .fields({"label", "bank_name", "iban", "swift", "is_default", "is_active"})
                       .tabular()
                       .extra(0)));
  site.add(framework::ModelAdmin(bank_account_model())
               .list_display({"label", "company_profile", "bank_name", "iban", "swift",
                              "is_default", "is_active"})
               .search_fields({"label", "bank_name", "iban", "swift", "company_profile.name"})
               .list_filter({"is_default", "is_active", "bank_name"}));
}

}  // namespace tarvelo::companies
