// Reading, checking and showing the Latvian decimal fields.
#include "products/decimal_fields.h"

#include <algorithm>
#include <variant>

#include "framework/forms.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "support/text.h"

namespace tarvelo::products {
namespace {

using support::Decimal;

// An empty message of the field's own means the built-in Latvian text is used instead.
std::string or_standard(const std::string& own, std::string standard) {
  return own.empty() ? std::move(standard) : own;
}

// Digits before and after the point, as a decimal field counts them
// (leading zeros of the whole part do not count).
void count_digits(const Decimal& value, int& whole, int& fraction) {
  // The sign is dropped so that negative values count the same digits as positive ones, and the
  // fraction count comes from the value's scale rather than from the text.
  std::string digits = value.abs().to_string();
  std::size_t point = digits.find('.');
  std::string integral = digits.substr(0, point);
  // When the whole part is all zeros, find_first_not_of gives npos and the min clamps it to the
  // size, so "0" or "000" is erased completely and counts 0 whole digits.
  integral.erase(0, std::min(integral.find_first_not_of('0'), integral.size()));
  whole = static_cast<int>(integral.size());
  fraction = value.scale();
}

}  // namespace

// Drops spaces, tabs and both kinds of no-break space anywhere in the text, and turns a decimal
// comma into a point, so "1 234,50" becomes "1234.50" before it is parsed.
std::string LocalDecimalField::normalize(std::string_view text) {
  std::string trimmed = support::trim(text);
  std::string out;
  out.reserve(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    char c = trimmed[i];
    if (c == ' ' || c == '\t') continue;
    if (trimmed.compare(i, 2, "\xC2\xA0") == 0) {  // no-break space
      // The ++i here and the loop's own ++i together step past both bytes of the sequence.
      ++i;
      continue;
    }
    if (trimmed.compare(i, 3, "\xE2\x80\xAF") == 0) {  // narrow no-break space
      i += 2;
      continue;
    }
    out += c == ',' ? '.' : c;
  }
  return out;
}

// Rounds half up to the field's places before formatting, so 2.345 with 2 places shows as 2.35.
std::string LocalDecimalField::display(const Decimal& value, int decimal_places) {
  return framework::format_form_decimal(value.quantize(decimal_places, support::Rounding::HalfUp));
}

std::optional<Decimal> LocalDecimalField::cleaned(const framework::Form& form,
                                                  std::string_view name) {
  std::string text = form.text(name);
  // Empty or rejected input gives no value, so a caller only gets numbers that passed the
  // validator.
  if (text.empty() || !form.errors(name).empty()) return std::nullopt;
  return Decimal::try_parse(text);
}

LocalDecimalField::LocalDecimalField(std::string name, int max_digits, int decimal_places,
                                     std::optional<Decimal> min_value,
                                     std::optional<Decimal> max_value, Messages messages)
    : framework::Field(framework::Field::text(std::move(name))) {
  attr("class", "form-control manual-decimal-input");
  attr("inputmode", "decimal");
  attr("autocomplete", "off");
  normalizer([](std::string text) { return normalize(text); });
  // With a required message of its own, the framework's required check is switched off, and the
  // validator below returns that message for empty text instead.
  if (!messages.required.empty()) required(false);
  // Checks run in a fixed order: empty, parse, range, then digits. The first failure is the only
  // message given.
  validator([=](const framework::FieldValue& value) -> std::optional<std::string> {
    const std::string* text = std::get_if<std::string>(&value);
    if (!text || text->empty()) {
      if (!messages.required.empty()) return messages.required;
      return std::nullopt;
    }
    std::optional<Decimal> number = Decimal::try_parse(*text);
    if (!number) return or_standard(messages.invalid, "Ievadiet skaitli.");
    if (min_value && *number < *min_value)
      return or_standard(messages.min_value,
                         "Pārliecinieties, ka vērtība ir lielāka vai vienāda ar " +
                             framework::format_form_decimal(*min_value) + ".");
    if (max_value && *number > *max_value)
      return or_standard(messages.max_value,
                         "Pārliecinieties, ka vērtība ir mazāka vai vienāda ar " +
                             framework::format_form_decimal(*max_value) + ".");
    int whole = 0, fraction = 0;
    count_digits(*number, whole, fraction);
    if (fraction > decimal_places)
      return or_standard(messages.digits, "Pārliecinieties, ka aiz komata nav vairāk par " +
                                              std::to_string(decimal_places) + " cipariem.");
    // For the VAT field (5 digits, 2 places) this allows 3 whole digits, so 100 passes this check.
    if (whole > max_digits - decimal_places)
      return or_standard(messages.digits, "Pārliecinieties, ka pirms komata nav vairāk par " +
                                              std::to_string(max_digits - decimal_places) +
                                              " cipariem.");
    return std::nullopt;
  });
}

// Allows 0 to 100 with at most two decimal places, and reports every failure, an empty field
// included, with the same message.
VatRateDecimalField::VatRateDecimalField(std::string name, const std::string& message)
    : LocalDecimalField(std::move(name), 5, 2, Decimal::from_int(0), Decimal::from_int(100),
                        Messages{message, message, message, message, message}) {}

std::string VatRateDecimalField::display_rate(const Decimal& rate) {
  return invoices::decimal_rate(rate).to_string();
}

}  // namespace tarvelo::products
