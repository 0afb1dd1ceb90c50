// A catalogue item: one of the company's goods or services with the defaults
// an invoice line takes when the user picks it (unit and unit code, price,
// VAT rate, VAT category and VAT reference). Lines keep their own copies of
// every value, so items are switched inactive rather than deleted.
//
// The model's clean (run by the page form, the administration site and
// full_clean) recognises the unit, refuses negative amounts and keeps the
// VAT reference consistent with the category and rate; see
// clean_product_service.
//
// Data access uses this thread's database connection; errors are
// db::DatabaseError and framework::ModelValidationError. Thread-safe to read
// the descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/model_record.h"
#include "support/decimal.h"

namespace tarvelo::products {

inline constexpr std::string_view ITEM_TYPE_GOODS = "goods";
inline constexpr std::string_view ITEM_TYPE_SERVICE = "service";

struct ProductService {
  std::int64_t id = 0;
  std::int64_t company_profile = 0;  // deleted with its company
  std::string item_type = std::string(ITEM_TYPE_SERVICE);
  std::string code;  // article code, may be empty
  std::string name;
  std::string description;
  std::string unit;       // display code of a known unit ("gab.")
  std::string unit_code;  // its e-invoice code ("H87")
  support::Decimal default_unit_price = support::Decimal::from_minor(0, 2);
  support::Decimal default_vat_rate = support::Decimal::from_minor(2100, 2);
  std::string default_vat_category = "standard";
  std::string default_vat_reference;         // a reference key, "custom" or ""
  std::string default_vat_reference_custom;  // the free-text basis of "custom"
  bool is_active = true;
  std::string created_at;  // UTC texts
  std::string updated_at;

  bool is_goods() const { return item_type == ITEM_TYPE_GOODS; }
  // "Aktīvs" / "Neaktīvs".
  std::string status_label() const;
  // "badge-paid" for an active item, "badge-cancelled" otherwise.
  std::string status_badge_class() const;
};

// Ordered by item_type (goods first), name, code; text: the name.
const framework::Model<ProductService>& product_service_model();

// The item types (value, Latvian label): goods "Prece", service
// "Pakalpojums". VAT categories and references take the choices of invoice
// lines (invoices/codes/invoice_choices.h).
const std::vector<framework::Choice>& item_type_choices();

inline constexpr std::string_view UNIT_ERROR = "Izvēlies derīgu mērvienību no saraksta.";
inline constexpr std::string_view NEGATIVE_PRICE_ERROR = "Cena nedrīkst būt negatīva.";
inline constexpr std::string_view NEGATIVE_VAT_RATE_ERROR = "PVN likme nedrīkst būt negatīva.";
inline constexpr std::string_view MODEL_REFERENCE_REQUIRED_ERROR =
    "PVN pamatojums ir obligāts šai PVN kategorijai.";
inline constexpr std::string_view SERVICE_EU_ERROR =
    "PVN atsauce 'Pakalpojumu sniegšana ES' šajā XML fāzē nav apstiprināta.";
inline constexpr std::string_view STRUCTURED_RATE_ERROR =
    "Strukturēta PVN atsauce izmantojama tikai 0% PVN noklusējumiem.";
inline constexpr std::string_view ZERO_REASON_ERROR =
    "PVN 0% kategorijai XML nedrīkst norādīt TaxExemptionReason. Izvēlies strukturētu PVN "
    "atsauci vai atstāj atsauci tukšu.";

// Sets unit and unit_code from the unit that `unit` (or `unit_code` when
// `unit` is empty) names; false, changing nothing, when none is recognised.
bool apply_recognised_unit(ProductService& item);
// Whether the item must carry a VAT reference: its category is exempt,
// reverse_charge or non_taxable, or `reference_key` is structured.
bool vat_reference_required(std::string_view category, std::string_view reference_key);
bool is_structured_vat_reference(std::string_view reference_key);

// The model's own validation, in order; the first failure stops it. May
// normalise the unit and the reference pair of `item`.
void clean_product_service(ProductService& item, framework::ValidationErrors& errors);

// The item `id` of company `company_profile_id`, or nothing (also for an
// item of another company).
std::optional<ProductService> find_company_product_service(std::int64_t company_profile_id,
                                                           std::int64_t id);

}  // namespace tarvelo::products
