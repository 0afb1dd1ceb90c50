// The endpoint fields of the company and client forms.
#include "invoices/codes/endpoint_form_fields.h"

namespace tarvelo::invoices {

const std::vector<framework::Choice>& endpoint_scheme_form_choices() {
  // Built on the first call and returned by reference. The empty value is the automatic choice.
  static const std::vector<framework::Choice> choices = {
      {"", "Automātiski"},
      {std::string(LATVIAN_REGISTRATION_EAS), "Latvijas reģistrācijas numurs"},
      {std::string(ENDPOINT_SCHEME_VAT_PREFIX), "PVN numurs pēc valsts prefiksa"}};
  return choices;
}

void add_endpoint_fields(framework::Form& form, const std::string& endpoint_id,
                         const std::string& scheme, bool stored, std::string help) {
  using framework::Field;
  form.add(Field::text("endpoint_id")
               .label("E-rēķina identifikators")
               .max_length(128)
               .optional()
               .attr("placeholder", "Atstāj tukšu automātiskai noteikšanai")
               .help_text(std::move(help))
               .initial(endpoint_id));
  // A new record's initial scheme is always empty, which shows as automatic, whatever `scheme`
  // holds.
  form.add(Field::choice("endpoint_scheme", endpoint_scheme_form_choices())
               .label("Identifikatora tips")
               .optional()
               .invalid_choice_message(std::string(ENDPOINT_SCHEME_CHOICE_ERROR))
               .initial(stored ? endpoint_form_scheme_value(scheme) : std::string()));
}

void add_endpoint_resolution_error(framework::Form& form, const EndpointParty& party,
                                   EndpointRole role) {
  // When neither field was entered, the endpoint is detected automatically, so no resolution error
  // is checked.
  if (party.endpoint_id.empty() && party.endpoint_scheme.empty()) return;
  EndpointResolution resolution = resolve_endpoint_identifier(party, role);
  if (resolution.error.empty()) return;
  // The e-mail message is about the identifier itself, so it goes on endpoint_id. Every other
  // message goes on endpoint_scheme.
  form.add_error(
      resolution.error == ENDPOINT_EMAIL_NOT_ALLOWED_ERROR ? "endpoint_id" : "endpoint_scheme",
      resolution.error);
}

}  // namespace tarvelo::invoices
