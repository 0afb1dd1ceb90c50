// The catalogue form: its fields, its own rules and the model's validation.
#include "products/product_service_form.h"

#include <algorithm>

#include "invoices/codes/einvoice_units.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/codes/invoice_choices.h"
#include "products/decimal_fields.h"
#include "support/text.h"

namespace tarvelo::products {
namespace {

using framework::Choice;
using framework::Field;
using support::Decimal;

const std::string kSelect = "form-select";

std::vector<Choice> unit_choices() {
  std::vector<Choice> out;
  for (auto& [value, label] : invoices::get_unit_choices("name")) out.push_back({value, label});
  return out;
}

std::vector<Choice> reference_choices() {
  std::vector<Choice> out = {{"", "Nav vajadzīgs standarta PVN gadījumā"}};
  const auto& listed = invoices::VAT_REFERENCE_CHOICES;
  out.insert(out.end(), listed.begin(), listed.end());
  return out;
}

// The display code of the unit the item's unit (or, without one, its unit
// code) names; the stored text when no unit is recognised.
std::string shown_unit(const ProductService& item) {
  ProductService probe = item;
  return apply_recognised_unit(probe) ? probe.unit : item.unit;
}

LocalDecimalField::Messages price_messages() {
  LocalDecimalField::Messages messages;
  messages.invalid = PRICE_INVALID_ERROR;
  messages.min_value = NEGATIVE_PRICE_ERROR;
  return messages;
}

framework::Form make_form(const ProductService& item) {
  framework::Form form;
  form.add(Field::choice("item_type", item_type_choices())
               .label("Tips")
               .attr("class", kSelect)
               .initial(item.item_type));
  form.add(
      Field::text("code").label("Kods / artikuls").optional().max_length(64).initial(item.code));
  form.add(Field::text("name").label("Nosaukums").max_length(255).initial(item.name));
  form.add(Field::textarea("description")
               .label("Apraksts")
               .optional()
               .max_length(framework::FREE_TEXT_MAX_LENGTH)
               .initial(item.description));
  // Any recognised spelling of a unit selects it; the rule below refuses the
  // rest with the unit's own message.
  form.add(Field::choice("unit", unit_choices())
               .label("Mērvienība")
               .optional()
               .attr("class", kSelect)
               .normalizer([](std::string text) {
                 const invoices::EinvoiceUnit* unit = invoices::normalize_unit(text);
                 return unit ? std::string(unit->display_code) : std::string();
               })
               .initial(shown_unit(item)));
  form.add(Field::hidden("unit_code").label("Mērvienības kods").optional().initial(item.unit_code));
  form.add(LocalDecimalField("default_unit_price", 12, 2, Decimal::from_int(0), std::nullopt,
                             price_messages())
               .label("Noklusētā cena")
               .attr("placeholder", "0,00")
               .help_text("Tukšu vērtību neatstāj; ja cena vēl nav zināma, ievadi 0,00.")
               .initial(LocalDecimalField::display(item.default_unit_price, 2)));
  form.add(VatRateDecimalField("default_vat_rate", std::string(VAT_RATE_ERROR))
               .label("PVN likme (%)")
               .attr("placeholder", "21")
               .initial(VatRateDecimalField::display_rate(item.default_vat_rate)));
  form.add(Field::choice("default_vat_category", invoices::VAT_CATEGORY_CHOICES)
               .label("PVN kategorija")
               .attr("class", kSelect)
               .help_text("Standarta PVN der parastai PVN likmei; 0% vai Bez PVN gadījumā "
                          "izvēlies atbilstošu kategoriju.")
               .initial(item.default_vat_category));
  // A stored pair is shown as the form stores it, so an older free-text
  // basis appears as "Cits pamatojums" with its text instead of vanishing.
  auto [reference, custom] = invoices::normalize_vat_reference_form_values(
      item.default_vat_reference, item.default_vat_reference_custom);
  form.add(Field::choice("default_vat_reference", reference_choices())
               .label("PVN pamatojums")
               .optional()
               .attr("class", kSelect)
               .help_text("Nepieciešams 0% vai Bez PVN noklusējumiem.")
               .initial(reference));
  form.add(Field::text("default_vat_reference_custom")
               .label("Cits PVN pamatojums")
               .optional()
               .max_length(255)
               .help_text("Aizpildi tikai tad, ja PVN pamatojumā izvēlēts Cits pamatojums.")
               .initial(custom));
  form.add(Field::checkbox("is_active")
               .label("Aktīvs")
               .attr("class", "form-check-input form-checkbox")
               .initial(item.is_active));
  return form;
}

bool has_message(const std::vector<std::string>& messages, const std::string& message) {
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

}  // namespace

ProductServiceForm::ProductServiceForm(ProductService item)
    : item_(std::move(item)), form_(make_form(item_)) {}

bool ProductServiceForm::is_valid() {
  if (!form_.is_bound()) return false;
  form_.is_valid();  // the fields
  apply_cleaned_values();
  apply_form_rules();
  apply_model_validation();
  return !form_.has_errors();
}

// The cleaned value of every field that passed; a failed one keeps the
// item's value (the unit is taken by the rules).
void ProductServiceForm::apply_cleaned_values() {
  auto passed = [this](std::string_view name) { return form_.errors(name).empty(); };
  auto text = [&](std::string_view name, std::string& target) {
    if (passed(name)) target = form_.text(name);
  };
  text("item_type", item_.item_type);
  text("code", item_.code);
  text("name", item_.name);
  text("description", item_.description);
  text("default_vat_category", item_.default_vat_category);
  text("default_vat_reference", item_.default_vat_reference);
  text("default_vat_reference_custom", item_.default_vat_reference_custom);
  if (auto price = LocalDecimalField::cleaned(form_, "default_unit_price"))
    item_.default_unit_price = *price;
  if (auto rate = LocalDecimalField::cleaned(form_, "default_vat_rate"))
    item_.default_vat_rate = *rate;
  item_.is_active = form_.flag("is_active");
}

void ProductServiceForm::apply_form_rules() {
  auto [reference, custom] = invoices::normalize_vat_reference_form_values(
      item_.default_vat_reference, item_.default_vat_reference_custom);

  // The unit as posted (the select's value is already rewritten), or the
  // hidden code when no unit came.
  item_.unit = support::trim(form_.raw("unit"));
  item_.unit_code = form_.text("unit_code");
  if (!apply_recognised_unit(item_)) form_.add_error("unit", std::string(UNIT_ERROR));

  const std::string key = invoices::normalize_vat_reference(reference, custom).key;
  const bool structured = is_structured_vat_reference(key);
  const bool required = vat_reference_required(item_.default_vat_category, key);
  if (required && key.empty())
    form_.add_error("default_vat_reference", std::string(FORM_REFERENCE_REQUIRED_ERROR));
  if (key == invoices::VAT_REFERENCE_SERVICE_EU)
    form_.add_error("default_vat_reference", std::string(SERVICE_EU_ERROR));
  std::optional<Decimal> rate = LocalDecimalField::cleaned(form_, "default_vat_rate");
  if (structured && rate && !rate->is_zero())
    form_.add_error("default_vat_rate", std::string(STRUCTURED_RATE_ERROR));
  const bool zero_with_reason =
      item_.default_vat_category == invoices::VAT_CATEGORY_ZERO && !key.empty() && !structured;
  if (zero_with_reason) form_.add_error("default_vat_reference", std::string(ZERO_REASON_ERROR));
  // A basis nothing needs (custom text on a standard item) is dropped quietly.
  if (!zero_with_reason && !required && !structured) reference.clear(), custom.clear();
  item_.default_vat_reference = reference;
  item_.default_vat_reference_custom = custom;
}

// The model's column rules and clean on the item as it stands; a message
// joins the form unless its field has failed already or it is there.
void ProductServiceForm::apply_model_validation() {
  const auto& model = product_service_model();
  framework::RowData row = model.to_row(item_);
  framework::ValidationErrors errors = framework::validate_row(model, row);
  item_ = model.from_row(row);
  for (const auto& [field, message] : errors.entries()) {
    const bool on_field = !field.empty() && form_.field(field) != nullptr;
    if (on_field && !form_.errors(field).empty()) continue;
    if (!on_field && has_message(form_.non_field_errors(), message)) continue;
    form_.add_error(on_field ? field : std::string(), message);
  }
}

std::int64_t ProductServiceForm::save() {
  const auto& model = product_service_model();
  if (item_.id == 0)
    model.insert(item_);
  else
    model.update(item_);
  return item_.id;
}

}  // namespace tarvelo::products
