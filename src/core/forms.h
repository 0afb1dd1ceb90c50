// Form fields shared by the company and client forms.
//
// Fields are plain values (see framework/forms.h); build one per form.
#pragma once

#include <string>
#include <vector>

#include "core/addressing.h"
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

// The structured address fields of the company and client forms, in their
// order: address_line1, address_line2, postal_code, city, country_subentity,
// the country select and the hidden legal_address, none required.
void add_structured_address_fields(framework::Form& form, const StructuredAddress& initial);
// Their cleaned values: the country code normalised, an empty one "LV".
StructuredAddress cleaned_structured_address(const framework::Form& form);

// Writes an address into a record with the structured members and legal_address.
template <class Party>
void assign_structured_address(Party& party, const StructuredAddress& address) {
  party.address_line1 = address.address_line1;
  party.address_line2 = address.address_line2;
  party.postal_code = address.postal_code;
  party.city = address.city;
  party.country_subentity = address.country_subentity;
  party.country_code = address.country_code;
  party.legal_address = address.legal_address;
}

}  // namespace tarvelo::core
