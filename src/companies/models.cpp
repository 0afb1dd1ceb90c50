// The companies models, registered at start.
#include "companies/models.h"

#include "companies/bank_account.h"
#include "companies/company_profile.h"

namespace tarvelo::companies {

void register_models() {
  company_profile_model();
  bank_account_model();
}

}  // namespace tarvelo::companies
