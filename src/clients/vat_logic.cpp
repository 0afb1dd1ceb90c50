// The VAT defaults table.
#include "clients/vat_logic.h"

#include "clients/vat_countries.h"
#include "clients/vat_service.h"

namespace tarvelo::clients {
namespace {

VatDefaults make(const char* type, int64_t rate_percent, const char* category,
                 const char* reference) {
  // The percentage becomes minor units at scale 2, so 21 gives from_minor(2100, 2), which is
  // 21.00, and 0 gives 0.00.
  return {type, support::Decimal::from_minor(rate_percent * 100, 2), category, reference};
}

}  // namespace

VatDefaults determine_client_vat_logic(std::string_view country_code, std::string_view client_type,
                                       bool current_vies_validation_valid) {
  // The country is normalised once, so the LV comparison and the EU test both see the same code.
  const std::string country = normalize_country_code(country_code);
  // Latvia is tested before the EU branch, so a domestic client never gets reverse charge,
  // whatever its VIES result.
  if (country == "LV") return make(VAT_TYPE_DOMESTIC, 21, "S", "");
  if (is_eu_country(country)) {
    // Both conditions must hold. A natural person, or a business whose VIES `valid` no longer
    // stands, falls through to standard VAT at 21.00.
    if (client_type != CLIENT_TYPE_NATURAL_PERSON && current_vies_validation_valid) {
      return make(VAT_TYPE_EU_B2B_REVERSE_CHARGE, 0, "AE", VAT_REFERENCE_REVERSE_CHARGE);
    }
    return make(VAT_TYPE_EU_B2C_STANDARD_VAT, 21, "S", "");
  }
  // Any code that is neither LV nor an EU country takes this branch, an empty one included.
  return make(VAT_TYPE_EXPORT_OUTSIDE_EU, 0, "G", VAT_REFERENCE_EXPORT);
}

InvoiceVatSettings get_default_invoice_vat_settings(const VatDefaults& stored,
                                                    const std::function<VatDefaults()>& derive) {
  // Both branches of the conditional yield a temporary, a copy of `stored` when manual; the const
  // reference extends its lifetime. `derive` runs only for non-manual clients.
  const VatDefaults& chosen = stored.transaction_vat_type == VAT_TYPE_MANUAL ? stored : derive();
  return {chosen.default_vat_rate, chosen.default_vat_category, chosen.default_vat_reference};
}

InvoiceVatSettings line_vat_settings(const InvoiceVatSettings& settings,
                                     std::string_view transaction_vat_type, bool goods) {
  if (transaction_vat_type == VAT_TYPE_MANUAL) return settings;
  const support::Decimal zero = support::Decimal::from_minor(0, 2);
  // Example: a client with AE settings selling goods gets 0.00, K, eu_supply, while its service
  // lines keep AE with reverse charge.
  if (goods && settings.vat_category == "AE") return {zero, "K", VAT_REFERENCE_EU_SUPPLY};
  // Example: a client with G settings selling a service gets 0.00, E, service_outside_eu, while
  // its goods lines keep G with the export reference.
  if (!goods && settings.vat_category == "G") return {zero, "E", VAT_REFERENCE_SERVICE_OUTSIDE_EU};
  return settings;
}

bool services_take_client_basis(const InvoiceVatSettings& settings,
                                std::string_view transaction_vat_type,
                                std::string_view client_type) {
  // This tests the settings' category, not the derived VAT type, so it follows whatever
  // get_default_invoice_vat_settings chose for the client.
  return transaction_vat_type != VAT_TYPE_MANUAL && settings.vat_category == "G" &&
         client_type != CLIENT_TYPE_NATURAL_PERSON;
}

}  // namespace tarvelo::clients
