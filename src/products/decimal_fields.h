// Decimal form fields for amounts as Latvian users type them: "1 234,50".
//
// LocalDecimalField trims the typed text, removes its blanks (also no-break
// spaces) and turns commas into points before the decimal is read, then
// checks the optional limits and the digits after and before the point.
// Each failure has the framework's standard message unless the field is
// given its own. A stored value is shown with exactly the field's decimal
// places and a comma ("100,00").
//
// VatRateDecimalField reads the same way within 0..100 with 5 digits and 2
// places, and shows a stored rate without trailing zeros ("21", "12.5").
//
// Both are text inputs (classes "form-control manual-decimal-input", input
// mode "decimal", no auto-completion); the cleaned value is read with
// LocalDecimalField::cleaned. Like every framework::Field they are copied
// into a Form, so everything they know lives in the base field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/forms.h"
#include "support/decimal.h"

namespace tarvelo::products {

class LocalDecimalField : public framework::Field {
 public:
  // Messages in place of the standard ones; empty keeps the standard one.
  // With `required` set, an empty value is refused with it.
  struct Messages {
    std::string invalid;
    std::string required;
    std::string min_value;
    std::string max_value;
    std::string digits;  // too many digits after or before the point
  };

  LocalDecimalField(std::string name, int max_digits, int decimal_places,
                    std::optional<support::Decimal> min_value = std::nullopt,
                    std::optional<support::Decimal> max_value = std::nullopt,
                    Messages messages = {});

  // The typed text as it is read: trimmed, blanks removed, commas as points.
  static std::string normalize(std::string_view text);
  // A stored value as the field shows it: `decimal_places` places, a comma.
  static std::string display(const support::Decimal& value, int decimal_places);
  // The cleaned value of the field `name` of a cleaned form; nothing when it
  // failed or was left empty.
  static std::optional<support::Decimal> cleaned(const framework::Form& form,
                                                 std::string_view name);
};

class VatRateDecimalField : public LocalDecimalField {
 public:
  // Every failure, an empty value included, gives `message`.
  VatRateDecimalField(std::string name, const std::string& message);

  // A stored rate without trailing zeros: "21", "12.5".
  static std::string display_rate(const support::Decimal& rate);
};

}  // namespace tarvelo::products
