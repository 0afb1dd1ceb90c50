// A client's VAT defaults (transaction VAT type, rate, XML VAT category and
// reference), derived from its country, its type and whether its last VIES
// `valid` still stands; and the VAT settings invoice lines take for a client.
//
// Pure functions; thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "support/decimal.h"

namespace tarvelo::clients {

// transaction_vat_type values.
inline constexpr const char* VAT_TYPE_DOMESTIC = "domestic";
inline constexpr const char* VAT_TYPE_EU_B2B_REVERSE_CHARGE = "eu_b2b_reverse_charge";
inline constexpr const char* VAT_TYPE_EU_B2C_STANDARD_VAT = "eu_b2c_standard_vat";
inline constexpr const char* VAT_TYPE_EXPORT_OUTSIDE_EU = "export_outside_eu";
inline constexpr const char* VAT_TYPE_NON_TAXABLE = "non_taxable";
inline constexpr const char* VAT_TYPE_MANUAL = "manual";

// The references of the derived defaults: `reverse_charge` under its alias
// text, and the export of goods (zero-rated, category G) under its key. An
// export is not "outside the scope" of VAT: it keeps the seller's VAT number
// on the e-invoice and stands beside other categories on one document.
inline constexpr const char* VAT_REFERENCE_REVERSE_CHARGE = "Reverse charge";
inline constexpr const char* VAT_REFERENCE_EXPORT = "export";
// What goods sold to an EU business with a valid VAT number take: the
// intra-Community supply (category K); its services keep reverse charge.
inline constexpr const char* VAT_REFERENCE_EU_SUPPLY = "eu_supply";
// What services sold to a business outside the EU take: supplied where the
// customer is established (0 %, category E with that reason); its goods keep
// the export.
inline constexpr const char* VAT_REFERENCE_SERVICE_OUTSIDE_EU = "service_outside_eu";

struct VatDefaults {
  std::string transaction_vat_type;
  support::Decimal default_vat_rate;  // scale 2
  std::string default_vat_category;
  std::string default_vat_reference;
  bool operator==(const VatDefaults&) const = default;
};

// "LV": domestic, 21.00, "S". Another EU country: a legal person whose VIES
// `valid` stands (`current_vies_validation_valid`) gets reverse charge, 0.00,
// "AE"; otherwise standard VAT, 21.00, "S". Any other country, or none: export,
// 0.00, "G". Never `non_taxable` or `manual`.
VatDefaults determine_client_vat_logic(std::string_view country_code, std::string_view client_type,
                                       bool current_vies_validation_valid);

struct InvoiceVatSettings {
  support::Decimal vat_rate;
  std::string vat_category;
  std::string vat_reference;
  bool operator==(const InvoiceVatSettings&) const = default;
};

// The rate, category and reference invoice lines take for a client: its
// stored values when its type is `manual`, else `derive()` (called only then),
// whatever is stored.
InvoiceVatSettings get_default_invoice_vat_settings(const VatDefaults& stored,
                                                    const std::function<VatDefaults()>& derive);

// What one invoice line takes for a client whose lines take `settings`
// (get_default_invoice_vat_settings) and whose type is `transaction_vat_type`:
// goods (`goods`) or any other line (a service, or a line of no catalogue
// item). The client's treatment names one of the two; the other follows
// from it: reverse charge (AE) is for services, goods take the
// intra-Community supply (0.00, "K", `eu_supply`); the export (G) is for
// goods, services take the services basis (0.00, "E", `service_outside_eu`).
// A `manual` client's own choice stands for every line.
InvoiceVatSettings line_vat_settings(const InvoiceVatSettings& settings,
                                     std::string_view transaction_vat_type, bool goods);

// Whether every service line of the client takes the services basis of
// line_vat_settings even where its catalogue item has an exemption or no-VAT
// treatment of its own (a course exempt as education): a service to a
// business outside the EU is supplied where that business is established,
// so the home exemption does not apply, and one document cannot carry two
// exemption reasons for one category. True for a business (not a natural
// person) whose lines take the export (`settings` category "G"); never for a
// `manual` client, whose own choice stands.
bool services_take_client_basis(const InvoiceVatSettings& settings,
                                std::string_view transaction_vat_type,
                                std::string_view client_type);

}  // namespace tarvelo::clients
