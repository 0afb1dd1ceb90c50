// The country select.
#include "core/forms.h"

#include <vector>

#include "core/addressing.h"

namespace tarvelo::core {

std::vector<framework::Choice> country_choices() {
  std::vector<framework::Choice> choices;
  // The choices keep the order of COUNTRY_CHOICES, with each code and name copied into owned
  // strings.
  for (const CountryChoice& country : COUNTRY_CHOICES)
    choices.push_back({std::string(country.code), std::string(country.name)});
  return choices;
}

CountryCodeChoiceField::CountryCodeChoiceField(std::string name)
    : framework::Field(framework::Field::choice(std::move(name), country_choices())) {
  label("Valsts");
  required(false);
  normalizer([](std::string code) { return normalize_country_code(code); });
}

void add_structured_address_fields(framework::Form& form, const StructuredAddress& initial) {
  using framework::Field;
  // Builds each optional text field the same way; the limits are 255 for the address lines, 32 for
  // the postal code and 120 for the city and region.
  auto text = [](const char* name, const char* label, std::size_t max, const std::string& value) {
    return Field::text(name).label(label).max_length(max).optional().initial(value);
  };
  form.add(text("address_line1", "Iela / adrese 1", 255, initial.address_line1));
  form.add(text("address_line2", "Papildu adrese / birojs / box", 255, initial.address_line2));
  form.add(text("postal_code", "Pasta indekss", 32, initial.postal_code));
  form.add(text("city", "Pilsēta", 120, initial.city));
  form.add(text("country_subentity", "Novads / reģions", 120, initial.country_subentity));
  form.add(CountryCodeChoiceField("country_code").initial(initial.country_code));
  // The hidden field carries the existing free-text legal address through the form, so that
  // cleaning returns it with the rest.
  form.add(Field::hidden("legal_address")
               .label("Esošā juridiskā adrese")
               .optional()
               .max_length(framework::FREE_TEXT_MAX_LENGTH)
               .initial(initial.legal_address));
}

StructuredAddress cleaned_structured_address(const framework::Form& form) {
  // Filled by position, so this list must follow StructuredAddress's member order, or the values
  // would land in the wrong members without any error.
  StructuredAddress address{
      form.text("address_line1"),     form.text("address_line2"),
      form.text("postal_code"),       form.text("city"),
      form.text("country_subentity"), normalize_country_code(form.text("country_code")),
      form.text("legal_address")};
  // A cleared select normalizes to "" and is stored as "LV", so the cleaned address always has a
  // country code.
  if (address.country_code.empty()) address.country_code = "LV";
  return address;
}

}  // namespace tarvelo::core
