// ClientAdmin.
#include "clients/admin.h"

#include "clients/client.h"

namespace tarvelo::clients {

// Sets the app's Latvian title and registers the client admin. client_model() also builds and
// registers the model if that has not happened yet.
void register_admin(framework::AdminSite& site) {
  site.app_name("clients", "Klienti");
  site.add(
      framework::ModelAdmin(client_model())
          .list_display({"name", "client_type", "registration_number", "vat_number",
                         "vat_validation_status", "transaction_vat_type", "endpoint_id",
                         "endpoint_scheme", "country_code", "email", "is_active"})
          .search_fields({"name", "registration_number", "vat_number", "endpoint_id",
                          "einvoice_default_buyer_reference", "einvoice_default_accounting_cost",
                          "email", "vies_company_name"})
          .list_filter({"company_profile", "client_type", "country_code", "vat_validation_status",
                        "transaction_vat_type", "is_active", "created_at", "updated_at"}));
}

}  // namespace tarvelo::clients
