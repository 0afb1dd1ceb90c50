// Form fields shared by the company and client forms.
//
// Fields are plain values (see framework/forms.h); build one per form.
#pragma once

#include <string>
#include <vector>

#include "framework/forms.h"

namespace tarvelo::core {

// COUNTRY_CHOICES as select choices (code, Latvian name), Latvia first; also
// the choices of the models' country_code columns.
std::vector<framework::Choice> country_choices();

// The country select: choices COUNTRY_CHOICES, label "Valsts", not required
// (each can be changed as on any field). The posted code is trimmed and
// upper-cased before the choice is checked, so "lv" is taken as "LV"; an
// empty value passes as "".
class CountryCodeChoiceField : public framework::Field {
 public:
  explicit CountryCodeChoiceField(std::string name = "country_code");
};

}  // namespace tarvelo::core
