// The company profile form.
#include "companies/company_form.h"

#include "companies/logo.h"
#include "core/addressing.h"
#include "core/forms.h"
#include "framework/model.h"

namespace tarvelo::companies {

using framework::Field;

const std::vector<framework::Choice>& company_endpoint_scheme_choices() {
  static const std::vector<framework::Choice> choices = {
      {"", "Automātiski"},
      {"0218", "Latvijas reģistrācijas numurs"},
      {"vat_prefix", "PVN numurs pēc valsts prefiksa"}};
  return choices;
}

CompanyProfileForm::CompanyProfileForm(const CompanyProfile& profile) : profile_(profile) {
  const bool stored = profile.id != 0;
  auto text = [](const char* name, const char* label, std::size_t max, bool required = false) {
    Field f = Field::text(name).label(label).max_length(max);
    if (!required) f.optional();
    return f;
  };
  form_.add(text("name", "Uzņēmuma nosaukums", 255, true).initial(profile.name));
  form_.add(Field::file("logo").label("Uzņēmuma logo").optional());
  form_.add(text("registration_number", "Reģistrācijas numurs", 64, true)
                .initial(profile.registration_number));
  form_.add(text("vat_number", "PVN numurs", 64).initial(profile.vat_number));
  form_.add(text("address_line1", "Iela / adrese 1", 255).initial(profile.address_line1));
  form_.add(
      text("address_line2", "Papildu adrese / birojs / box", 255).initial(profile.address_line2));
  form_.add(text("postal_code", "Pasta indekss", 32).initial(profile.postal_code));
  form_.add(text("city", "Pilsēta", 120).initial(profile.city));
  form_.add(text("country_subentity", "Novads / reģions", 120).initial(profile.country_subentity));
  form_.add(core::CountryCodeChoiceField("country_code").initial(profile.country_code));
  form_.add(Field::hidden("legal_address")
                .label("Esošā juridiskā adrese")
                .optional()
                .initial(profile.legal_address));
  form_.add(Field::email("email").label("E-pasts").max_length(254).initial(profile.email));
  form_.add(text("phone", "Tālrunis", 64).initial(profile.phone));
  form_.add(text("goods_issuer_name", "Preces izsniedz", 255).initial(profile.goods_issuer_name));
  form_.add(text("endpoint_id", "E-rēķina identifikators", 128)
                .attr("placeholder", "Atstāj tukšu automātiskai noteikšanai")
                .help_text("Automātiski izmantos Latvijas reģistrācijas numuru vai PVN numuru ar "
                           "atpazītu valsts prefiksu.")
                .initial(profile.endpoint_id));
  form_.add(Field::choice("endpoint_scheme", company_endpoint_scheme_choices())
                .label("Identifikatora tips")
                .optional()
                .invalid_choice_message(std::string(ENDPOINT_SCHEME_CHOICE_ERROR))
                .initial(stored ? invoices::endpoint_form_scheme_value(profile.endpoint_scheme)
                                : std::string()));
  form_.add(text("invoice_prefix", "Rēķinu prefikss", 16, true)
                .validator([](const framework::FieldValue& v) {
                  return invoice_prefix_error(std::get<std::string>(v));
                })
                .initial(profile.invoice_prefix));
  form_.add(
      text("default_currency", "Noklusējuma valūta", 3, true).initial(profile.default_currency));
  form_.on_clean([this](framework::Form& form) { clean(form); });
}

bool CompanyProfileForm::is_valid() { return form_.is_valid(); }

void CompanyProfileForm::clean(framework::Form& form) {
  // The logo: a new upload is checked and replaced by its re-encoded PNG.
  if (const framework::UploadedFile* upload = form.file("logo");
      upload && !(upload->filename.empty() && upload->content.empty())) {
    try {
      validate_logo_file(*upload);
      new_logo_ = sanitize_logo_upload(*upload);
    } catch (const LogoError& e) {
      form.add_error("logo", e.what());
    }
  }

  CompanyProfile& p = profile_;
  p.name = form.text("name");
  p.registration_number = form.text("registration_number");
  p.vat_number = form.text("vat_number");
  p.address_line1 = form.text("address_line1");
  p.address_line2 = form.text("address_line2");
  p.postal_code = form.text("postal_code");
  p.city = form.text("city");
  p.country_subentity = form.text("country_subentity");
  p.country_code = core::normalize_country_code(form.text("country_code"));
  if (p.country_code.empty()) p.country_code = "LV";
  p.legal_address = form.text("legal_address");
  p.email = form.text("email");
  p.phone = form.text("phone");
  p.goods_issuer_name = form.text("goods_issuer_name");
  p.invoice_prefix = form.text("invoice_prefix");
  p.default_currency = form.text("default_currency");
  p.endpoint_id = form.text("endpoint_id");

  // An unknown scheme has its message already; the endpoint is not resolved.
  if (!form.errors("endpoint_scheme").empty()) return;
  p.endpoint_scheme = form.text("endpoint_scheme");
  if (p.endpoint_id.empty() && p.endpoint_scheme.empty()) return;
  invoices::EndpointResolution resolution = p.endpoint_resolution();
  if (resolution.error.empty()) return;
  form.add_error(resolution.error == invoices::ENDPOINT_EMAIL_NOT_ALLOWED_ERROR ? "endpoint_id"
                                                                                : "endpoint_scheme",
                 resolution.error);
}

}  // namespace tarvelo::companies
