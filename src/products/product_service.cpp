// The catalogue item's descriptor, its choice lists and the model's clean.
#include "products/product_service.h"

#include <algorithm>

#include "companies/company_profile.h"
#include "framework/model_registry.h"
#include "invoices/codes/einvoice_units.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/codes/invoice_choices.h"

namespace tarvelo::products {

using framework::Column;
using framework::Query;
using framework::TextWidget;

std::string ProductService::status_label() const { return is_active ? "Aktīvs" : "Neaktīvs"; }

std::string ProductService::status_badge_class() const {
  return is_active ? "badge-paid" : "badge-cancelled";
}

// Built once on first call, with goods listed before service.
const std::vector<framework::Choice>& item_type_choices() {
  static const std::vector<framework::Choice> choices = {
      {std::string(ITEM_TYPE_GOODS), "Prece"}, {std::string(ITEM_TYPE_SERVICE), "Pakalpojums"}};
  return choices;
}

// The unit text wins; unit_code is looked at only when unit is empty. For example, unit "" and
// unit_code "H87" set both fields from that unit's entry. When nothing is recognised, the item is
// left untouched.
bool apply_recognised_unit(ProductService& item) {
  const invoices::EinvoiceUnit* unit =
      invoices::normalize_unit(item.unit.empty() ? item.unit_code : item.unit);
  if (!unit) return false;
  item.unit = std::string(unit->display_code);
  item.unit_code = std::string(unit->xml_unit_code);
  return true;
}

// A linear search of STRUCTURED_VAT_REFERENCE_KEYS for the exact key.
bool is_structured_vat_reference(std::string_view reference_key) {
  const auto& keys = invoices::STRUCTURED_VAT_REFERENCE_KEYS;
  return std::find(keys.begin(), keys.end(), reference_key) != keys.end();
}

bool vat_reference_required(std::string_view category, std::string_view reference_key) {
  return category == invoices::VAT_CATEGORY_EXEMPT ||
         category == invoices::VAT_CATEGORY_REVERSE_CHARGE ||
         category == invoices::VAT_CATEGORY_NON_TAXABLE ||
         is_structured_vat_reference(reference_key);
}

// Each check returns after its error, so at most one message is added. The unit is rewritten
// first, and that rewrite stays even when a later check fails. The reference pair is normalised
// into one key before the VAT rules are applied.
void clean_product_service(ProductService& item, framework::ValidationErrors& errors) {
  if (!apply_recognised_unit(item)) {
    errors.add("unit", std::string(UNIT_ERROR));
    return;
  }
  if (item.default_unit_price.is_negative()) {
    errors.add("default_unit_price", std::string(NEGATIVE_PRICE_ERROR));
    return;
  }
  if (item.default_vat_rate.is_negative()) {
    errors.add("default_vat_rate", std::string(NEGATIVE_VAT_RATE_ERROR));
    return;
  }
  auto [reference, custom] = invoices::normalize_vat_reference_form_values(
      item.default_vat_reference, item.default_vat_reference_custom);
  const std::string key = invoices::normalize_vat_reference(reference, custom).key;
  const bool structured = is_structured_vat_reference(key);
  const bool required = vat_reference_required(item.default_vat_category, key);
  // For example, category exempt with neither a reference nor custom text fails here.
  if (required && key.empty()) {
    errors.add("default_vat_reference", std::string(MODEL_REFERENCE_REQUIRED_ERROR));
    return;
  }
  if (key == invoices::VAT_REFERENCE_SERVICE_EU) {
    errors.add("default_vat_reference", std::string(SERVICE_EU_ERROR));
    return;
  }
  // A structured reference needs a zero rate: key structured with rate 21.00 fails, while 0.00
  // passes.
  if (structured && !item.default_vat_rate.is_zero()) {
    errors.add("default_vat_rate", std::string(STRUCTURED_RATE_ERROR));
    return;
  }
  // A zero-rate item may carry only a structured reference or none at all.
  if (item.default_vat_category == invoices::VAT_CATEGORY_ZERO && !key.empty() && !structured) {
    errors.add("default_vat_reference", std::string(ZERO_REASON_ERROR));
    return;
  }
  // A reference that is neither required nor structured is dropped. For example, a standard item
  // with custom text is stored with both fields empty.
  if (!required && !structured) reference.clear(), custom.clear();
  item.default_vat_reference = reference;
  item.default_vat_reference_custom = custom;
}

// Built and registered on first call only, since the static local is initialised once. Calling
// company_profile_model first means the referenced table is registered before the foreign key
// names it.
const framework::Model<ProductService>& product_service_model() {
  static const framework::Model<ProductService> model = [] {
    companies::company_profile_model();  // the referenced table is known first
    framework::Model<ProductService> m("products", "productservice", &ProductService::id);
    m.verbose_name("produkts vai pakalpojums", "produkti un pakalpojumi")
        .ordering({"item_type", "name", "code"});
    m.column(Column::foreign_key("company_profile", "companies_companyprofile",
                                 framework::OnDelete::Cascade)
                 .label("Uzņēmums"),
             &ProductService::company_profile);
    m.column(Column::text("item_type")
                 .label("Tips")
                 .max_length(16)
                 .choices(item_type_choices())
                 .default_value(std::string(ITEM_TYPE_SERVICE)),
             &ProductService::item_type);
    m.column(Column::text("code").label("Kods / artikuls").max_length(64).blank(),
             &ProductService::code);
    m.column(Column::text("name").label("Nosaukums").max_length(255), &ProductService::name);
    m.column(Column::text("description")
                 .label("Apraksts")
                 .widget(TextWidget::Multiline)
                 .max_length(framework::FREE_TEXT_MAX_LENGTH)
                 .blank(),
             &ProductService::description);
    m.column(Column::text("unit").label("Mērvienība").max_length(32), &ProductService::unit);
    m.column(Column::text("unit_code").label("Mērvienības kods").max_length(16).blank(),
             &ProductService::unit_code);
    // Two places, at most 12 digits, default 0.00. The rate below uses five digits and defaults to
    // from_minor(2100, 2), that is 21.00.
    m.column(Column::decimal("default_unit_price", 2)
                 .label("Noklusētā cena")
                 .max_digits(12)
                 .default_value(support::Decimal::from_minor(0, 2)),
             &ProductService::default_unit_price);
    m.column(Column::decimal("default_vat_rate", 2)
                 .label("PVN likme (%)")
                 .max_digits(5)
                 .default_value(support::Decimal::from_minor(2100, 2)),
             &ProductService::default_vat_rate);
    m.column(Column::text("default_vat_category")
                 .label("PVN kategorija")
                 .max_length(32)
                 .choices(invoices::VAT_CATEGORY_CHOICES)
                 .default_value(std::string(invoices::VAT_CATEGORY_STANDARD)),
             &ProductService::default_vat_category);
    m.column(Column::text("default_vat_reference")
                 .label("PVN pamatojums")
                 .max_length(32)
                 .choices(invoices::VAT_REFERENCE_CHOICES)
                 .blank(),
             &ProductService::default_vat_reference);
    m.column(Column::text("default_vat_reference_custom")
                 .label("Cits PVN pamatojums")
                 .max_length(255)
                 .blank(),
             &ProductService::default_vat_reference_custom);
    m.column(Column::boolean("is_active").label("Aktīvs").default_value(true),
             &ProductService::is_active);
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(),
             &ProductService::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunots").auto_now(),
             &ProductService::updated_at);
    m.display([](const ProductService& item) { return item.name; });
    m.clean(clean_product_service);
    framework::register_model(m);
    return m;
  }();
  return model;
}

// The id and the company must both match, so an existing item of another company gives nothing,
// just like a missing one.
std::optional<ProductService> find_company_product_service(std::int64_t company_profile_id,
                                                           std::int64_t id) {
  auto found = product_service_model().list(
      Query().where("id", id).where("company_profile", company_profile_id).limit(1));
  if (found.empty()) return std::nullopt;
  return found.front();
}

}  // namespace tarvelo::products
