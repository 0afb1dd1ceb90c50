// The country select.
#include "core/forms.h"

#include <vector>

#include "core/addressing.h"

namespace tarvelo::core {

std::vector<framework::Choice> country_choices() {
  std::vector<framework::Choice> choices;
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

}  // namespace tarvelo::core
