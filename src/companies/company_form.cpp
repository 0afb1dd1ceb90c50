// The company profile form.
#include "companies/company_form.h"

#include "companies/logo.h"
#include "core/addressing.h"
#include "core/forms.h"
#include "invoices/codes/einvoice_currencies.h"
#include "invoices/codes/endpoint_form_fields.h"

namespace tarvelo::companies {

using framework::Field;

// The constructor adds the fields in page order, each starting from the given profile's value, and
// registers clean last so that it runs inside is_valid. Fields the form never reads back (id,
// logo, iban, bank_name, created_at, updated_at) keep the values passed in.
CompanyProfileForm::CompanyProfileForm(const CompanyProfile& profile) : profile_(profile) {
  // Builds a text field with a name, label, maximum length and initial value. It is optional
  // unless `required` is true.
  auto text = [](const char* name, const char* label, std::size_t max, const std::string& value,
                 bool required = false) {
    Field f = Field::text(name).label(label).max_length(max).initial(value);
    if (!required) f.optional();
    return f;
  };
  form_.add(text("name", "Uzņēmuma nosaukums", 255, profile.name, true));
  // The file field has no initial value. An empty upload leaves the stored logo unchanged, because
  // clean skips it.
  form_.add(Field::file("logo").label("Uzņēmuma logo").optional());
  form_.add(
      text("registration_number", "Reģistrācijas numurs", 64, profile.registration_number, true));
  form_.add(text("vat_number", "PVN numurs", 64, profile.vat_number));
  core::add_structured_address_fields(form_, core::structured_address_of(profile));
  form_.add(Field::email("email").label("E-pasts").max_length(254).initial(profile.email));
  form_.add(text("phone", "Tālrunis", 64, profile.phone));
  form_.add(text("goods_issuer_name", "Preces izsniedz", 255, profile.goods_issuer_name));
  invoices::add_endpoint_fields(
      form_, profile.endpoint_id, profile.endpoint_scheme, profile.id != 0,
      "Automātiski izmantos Latvijas reģistrācijas numuru vai PVN numuru ar atpazītu valsts "
      "prefiksu.");
  // The validator reads the value as a string. An empty prefix passes invoice_prefix_error and is
  // caught by the required flag, while "REK-1" fails on its hyphen.
  form_.add(text("invoice_prefix", "Rēķinu prefikss", 16, profile.invoice_prefix, true)
                .validator([](const framework::FieldValue& v) {
                  return invoice_prefix_error(std::get<std::string>(v));
                }));
  form_.add(text("default_currency", "Noklusējuma valūta", 3, profile.default_currency, true)
                .validator([](const framework::FieldValue& v) {
                  return invoices::currency_code_error(std::get<std::string>(v));
                }));
  // The callback holds `this`, so clean always writes into this object's profile_ and new_logo_.
  form_.on_clean([this](framework::Form& form) { clean(form); });
}

// The field validators and the clean callback all run inside this call. profile() and new_logo()
// hold cleaned values only after it has run.
bool CompanyProfileForm::is_valid() { return form_.is_valid(); }

void CompanyProfileForm::clean(framework::Form& form) {
  // The logo: a new upload is checked and replaced by its re-encoded PNG.
  if (const framework::UploadedFile* upload = form.file("logo");
      upload && !(upload->filename.empty() && upload->content.empty())) {
    // The file checks run before the decode. If either step throws LogoError, its message goes on
    // the logo field and new_logo_ stays empty.
    try {
      validate_logo_file(*upload);
      new_logo_ = sanitize_logo_upload(*upload);
    } catch (const LogoError& e) {
      form.add_error("logo", e.what());
    }
  }

  // `p` is a reference, so each assignment below changes profile_ itself.
  CompanyProfile& p = profile_;
  p.name = form.text("name");
  p.registration_number = form.text("registration_number");
  p.vat_number = form.text("vat_number");
  core::assign_structured_address(p, core::cleaned_structured_address(form));
  p.email = form.text("email");
  p.phone = form.text("phone");
  p.goods_issuer_name = form.text("goods_issuer_name");
  p.invoice_prefix = form.text("invoice_prefix");
  p.default_currency = form.text("default_currency");
  // endpoint_id is copied before the scheme check. On a scheme error it is stored, while
  // endpoint_scheme keeps its previous value.
  p.endpoint_id = form.text("endpoint_id");
  // An unknown scheme has its message already; the endpoint is not resolved.
  if (!form.errors("endpoint_scheme").empty()) return;
  p.endpoint_scheme = form.text("endpoint_scheme");
  // The resolution is checked on the profile as just filled. It therefore sees every value copied
  // above, not the stored ones.
  invoices::add_endpoint_resolution_error(form, invoices::endpoint_party_of(p),
                                          invoices::EndpointRole::supplier);
}

}  // namespace tarvelo::companies
