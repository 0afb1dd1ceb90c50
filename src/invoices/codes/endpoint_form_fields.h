// The e-invoice endpoint fields of the company and client forms: the
// identifier with its placeholder and help, the scheme select of three
// choices, and where an unresolvable endpoint's message goes.
//
// Plain functions over framework forms; no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/forms.h"
#include "invoices/codes/einvoice_endpoint_schemes.h"

namespace tarvelo::invoices {

inline constexpr std::string_view ENDPOINT_SCHEME_CHOICE_ERROR =
    "Izvēlies derīgu e-rēķina identifikatora tipu.";

// Automatic (""), "0218" and "vat_prefix", with their Latvian labels.
const std::vector<framework::Choice>& endpoint_scheme_form_choices();

// Adds endpoint_id (with `help`) and endpoint_scheme, showing `endpoint_id`
// and, for a stored record (`stored`), endpoint_form_scheme_value of its
// `scheme`; a new record's model default scheme is none of the choices, so
// it shows as automatic.
void add_endpoint_fields(framework::Form& form, const std::string& endpoint_id,
                         const std::string& scheme, bool stored, std::string help);

// When an identifier or a scheme was entered and the endpoint does not
// resolve: the e-mail message on endpoint_id, any other on endpoint_scheme.
void add_endpoint_resolution_error(framework::Form& form, const EndpointParty& party,
                                   EndpointRole role);

}  // namespace tarvelo::invoices
