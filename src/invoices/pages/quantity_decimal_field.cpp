// The quantity field's display and the decimal input attributes.
#include "invoices/pages/quantity_decimal_field.h"

#include "invoices/quantity_format.h"

namespace tarvelo::invoices {

// format_quantity takes an optional, so the stored value is wrapped.
std::string QuantityDecimalField::display(const support::Decimal& value) {
  return format_quantity(std::optional<support::Decimal>(value));
}

// Three places give "0." plus "00" plus "1", which is "0.001". One place gives "0.1", and zero or
// fewer give "1".
std::string decimal_step(int places) {
  if (places <= 0) return "1";
  return "0." + std::string(static_cast<std::size_t>(places - 1), '0') + "1";
}

void add_quantity_input_attrs(framework::Field& field, const std::string& extra_class, int places,
                              const std::optional<support::Decimal>& min_value) {
  field.attr("class", "form-control manual-decimal-input " + extra_class);
  field.attr("inputmode", "decimal");
  field.attr("autocomplete", "off");
  field.attr("step", decimal_step(places));
  field.attr("data-decimals", std::to_string(places));
  // Unsigned digits, then optionally a dot or comma and up to `places` digits. With 3 places the
  // pattern is ^\d+([.,]\d{0,3})?$, so a minus sign never matches.
  field.attr("pattern", "^\\d+([.,]\\d{0," + std::to_string(places) + "})?$");
  // A minimum is set only when one is given, written in plain decimal form.
  if (min_value) field.attr("min", plain_decimal_text(*min_value));
}

// Unlike quantity inputs, money inputs get no step or min, and the pattern is fixed at two places.
void add_money_input_attrs(framework::Field& field, const std::string& extra_class) {
  field.attr("class", "form-control manual-decimal-input " + extra_class);
  field.attr("inputmode", "decimal");
  field.attr("autocomplete", "off");
  field.attr("data-decimals", "2");
  field.attr("pattern", "^\\d+([.,]\\d{0,2})?$");
}

}  // namespace tarvelo::invoices
