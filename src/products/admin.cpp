// ProductServiceAdmin: list columns, search and filters of the catalogue on
// the administration site; its add and change pages run the model's clean.
#include "products/admin.h"

#include "framework/admin_site.h"
#include "products/product_service.h"

namespace tarvelo::products {

void register_admin(framework::AdminSite& site) {
  site.app_name("products", "Produkti un pakalpojumi");
  site.add(framework::ModelAdmin(product_service_model())
               .list_display({"name", "item_type", "code", "unit", "default_unit_price",
                              "default_vat_rate", "is_active", "updated_at"})
               .search_fields({"name", "code", "description"})
               .list_filter({"company_profile", "item_type", "is_active", "default_vat_rate",
                             "updated_at"}));
}

}  // namespace tarvelo::products
