// The catalogue on the administration site (ProductServiceAdmin). Called
// once at start, after the products model is registered.
#pragma once

namespace tarvelo::framework {
class AdminSite;
}

namespace tarvelo::products {

void register_admin(framework::AdminSite& site);

}  // namespace tarvelo::products
