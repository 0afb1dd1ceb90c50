// ProductServiceForm: the catalogue's create and edit form.
//
// Fields in order: item_type, code, name, description, unit (a select of
// the units' Latvian names; any recognised spelling is taken), unit_code
// (hidden), default_unit_price (LocalDecimalField, at least 0),
// default_vat_rate (VatRateDecimalField), default_vat_category,
// default_vat_reference (with an empty first choice),
// default_vat_reference_custom, is_active.
//
// is_valid cleans the fields, applies the form's rules (the reference pair
// normalised, the unit recognised, the reference required, allowed and
// consistent with the category and rate; every failure reported) and then
// the model's validation, whose messages join the form's. save writes the
// item. A plain value; one thread at a time; uses this thread's connection
// only in save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/forms.h"
#include "framework/request.h"
#include "framework/template_data.h"
#include "products/product_service.h"

namespace tarvelo::products {

inline constexpr std::string_view PRICE_INVALID_ERROR =
    "Ievadi cenu kā skaitli, piemēram, 100 vai 100,00.";
inline constexpr std::string_view VAT_RATE_ERROR = "PVN likmei jābūt no 0 līdz 100 procentiem.";
inline constexpr std::string_view FORM_REFERENCE_REQUIRED_ERROR =
    "PVN pamatojums ir obligāts 0% vai Bez PVN noklusējumiem.";

class ProductServiceForm {
 public:
  // The form for `item`: a stored item (its values shown, the unit at its
  // recognised display code), or a new one with its initial values.
  explicit ProductServiceForm(ProductService item);

  void bind(const framework::Request& request) { form_.bind(request); }
  void bind(const framework::QueryDict& data) { form_.bind(data); }

  bool is_valid();
  // The item as it is saved (after is_valid passed).
  const ProductService& item() const { return item_; }
  // Inserts the item (no id yet) or updates all its columns; returns its id.
  std::int64_t save();

  framework::Form& form() { return form_; }
  framework::TemplateData to_template() const { return form_.to_template(); }

 private:
  void apply_cleaned_values();
  void apply_form_rules();
  void apply_model_validation();

  ProductService item_;
  framework::Form form_;
};

}  // namespace tarvelo::products
