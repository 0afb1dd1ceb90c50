// Decimal inputs of invoice lines: the quantity field (three places, shown in
// the short quantity form, "2" for 2.000) and the input attributes the page
// script reads from quantity and money inputs.
//
// Plain values; thread-safe.
#pragma once

#include <optional>
#include <string>

#include "products/decimal_fields.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

// A LocalDecimalField whose stored values show through format_quantity.
class QuantityDecimalField : public products::LocalDecimalField {
 public:
  using products::LocalDecimalField::LocalDecimalField;
  // A stored quantity as the field shows it: 2.500 gives "2.5".
  static std::string display(const support::Decimal& value);
};

// One unit of the last of `places` decimal places in fixed-point form
// (3 gives "0.001", 0 gives "1").
std::string decimal_step(int places);

// The attributes of a quantity input with `places` places and an optional
// minimum: class "form-control manual-decimal-input <extra_class>", input
// mode, no auto-completion, step, data-decimals, pattern and min.
void add_quantity_input_attrs(framework::Field& field, const std::string& extra_class, int places,
                              const std::optional<support::Decimal>& min_value);
// The attributes of a money input: class "form-control manual-decimal-input
// <extra_class>", input mode, no auto-completion, data-decimals "2" and the
// two-place pattern.
void add_money_input_attrs(framework::Field& field, const std::string& extra_class);

}  // namespace tarvelo::invoices
