// The companies models on the administration site: the profile with its bank
// accounts inline, and the bank accounts on their own.
#pragma once

#include "framework/admin_site.h"

namespace tarvelo::companies {

// Registers CompanyProfileAdmin and CompanyBankAccountAdmin; the models must
// be registered first (register_models).
void register_admin(framework::AdminSite& site);

}  // namespace tarvelo::companies
