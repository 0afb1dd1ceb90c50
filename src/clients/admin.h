// The client model on the administration site.
#pragma once

#include "framework/admin_site.h"

namespace tarvelo::clients {

// Registers ClientAdmin; the models must be registered first (register_models).
void register_admin(framework::AdminSite& site);

}  // namespace tarvelo::clients
