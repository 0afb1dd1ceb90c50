// The company profile's descriptor, prefix rule, lookup and save path.
#include "companies/company_profile.h"

#include <algorithm>

#include "core/addressing.h"
#include "core/forms.h"
#include "framework/model_registry.h"
#include "support/text.h"

namespace tarvelo::companies {

using framework::Column;
using framework::TextWidget;

// The endpoint is resolved again on every call, with nothing cached. Each of the three inline
// accessors in the header repeats the whole resolution.
invoices::EndpointResolution CompanyProfile::endpoint_resolution() const {
  return invoices::resolve_endpoint_identifier(invoices::endpoint_party_of(*this),
                                               invoices::EndpointRole::supplier);
}

// The character check runs first, then the reserved check. "REK 1" gets the characters message and
// "PRO" gets the reserved one. "pro" passes, because the comparison is case-sensitive.
std::optional<std::string> invoice_prefix_error(std::string_view prefix) {
  if (!prefix.empty() && !support::is_letters_and_digits(prefix))
    return std::string(INVOICE_PREFIX_CHARACTERS_ERROR);
  if (prefix == "PRO" || prefix == "KRE") return std::string(INVOICE_PREFIX_RESERVED_ERROR);
  return std::nullopt;
}

const framework::Model<CompanyProfile>& company_profile_model() {
  // The function-local static is built once, with thread-safe initialisation. This means
  // register_model inside the initializer runs only on the first call.
  static const framework::Model<CompanyProfile> model = [] {
    framework::Model<CompanyProfile> m("companies", "companyprofile", &CompanyProfile::id);
    m.verbose_name("uzņēmuma profils", "uzņēmuma profili").ordering({"name"});
    m.column(Column::text("name").label("Uzņēmuma nosaukums").max_length(255),
             &CompanyProfile::name);
    // Set by the company page from a checked upload only.
    m.column(Column::text("logo").label("Uzņēmuma logo").max_length(100).blank().editable(false),
             &CompanyProfile::logo);
    // Unlike vat_number, this column has no blank(), so the model requires it, as the form does.
    m.column(Column::text("registration_number").label("Reģistrācijas numurs").max_length(64),
             &CompanyProfile::registration_number);
    m.column(Column::text("vat_number").label("PVN numurs").max_length(64).blank(),
             &CompanyProfile::vat_number);
    m.column(Column::text("legal_address")
                 .label("Esošā juridiskā adrese")
                 .widget(TextWidget::Multiline)
                 .max_length(framework::FREE_TEXT_MAX_LENGTH)
                 .blank(),
             &CompanyProfile::legal_address);
    m.column(Column::text("address_line1").label("Iela / adrese 1").max_length(255).blank(),
             &CompanyProfile::address_line1);
    m.column(Column::text("address_line2")
                 .label("Papildu adrese / birojs / box")
                 .max_length(255)
                 .blank(),
             &CompanyProfile::address_line2);
    m.column(Column::text("postal_code").label("Pasta indekss").max_length(32).blank(),
             &CompanyProfile::postal_code);
    m.column(Column::text("city").label("Pilsēta").max_length(120).blank(), &CompanyProfile::city);
    m.column(Column::text("country_subentity").label("Novads / reģions").max_length(120).blank(),
             &CompanyProfile::country_subentity);
    // The country is limited to core::country_choices(). Its default "LV" matches the struct's
    // initial value, so a new record and a new row agree.
    m.column(Column::text("country_code")
                 .label("Valsts")
                 .max_length(2)
                 .choices(core::country_choices())
                 .default_value("LV"),
             &CompanyProfile::country_code);
    m.column(Column::text("email").label("E-pasts").max_length(254).widget(TextWidget::Email),
             &CompanyProfile::email);
    m.column(Column::text("phone").label("Tālrunis").max_length(64).blank(),
             &CompanyProfile::phone);
    m.column(Column::text("goods_issuer_name").label("Preces izsniedz").max_length(255).blank(),
             &CompanyProfile::goods_issuer_name);
    m.column(Column::text("iban").label("IBAN").max_length(34).blank(), &CompanyProfile::iban);
    m.column(Column::text("bank_name").label("Bankas nosaukums").max_length(255).blank(),
             &CompanyProfile::bank_name);
    m.column(Column::text("endpoint_id").label("E-rēķina identifikators").max_length(128).blank(),
             &CompanyProfile::endpoint_id);
    // The default "9939" here matches the struct's initial endpoint_scheme.
    m.column(Column::text("endpoint_scheme")
                 .label("Identifikatora tips")
                 .max_length(16)
                 .blank()
                 .default_value("9939"),
             &CompanyProfile::endpoint_scheme);
    // The default "REK" matches the struct's initial value and passes invoice_prefix_error.
    m.column(
        Column::text("invoice_prefix").label("Rēķinu prefikss").max_length(16).default_value("REK"),
        &CompanyProfile::invoice_prefix);
    m.column(Column::text("default_currency")
                 .label("Noklusējuma valūta")
                 .max_length(3)
                 .default_value("EUR"),
             &CompanyProfile::default_currency);
    // These timestamps are filled by the framework's column options (auto_now_add, auto_now), not
    // by the form.
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(),
             &CompanyProfile::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunots").auto_now(),
             &CompanyProfile::updated_at);
    m.display([](const CompanyProfile& p) { return p.name; });
    // The model-level clean repeats the prefix rule. Any path that validates through the model
    // therefore reports the same message under invoice_prefix.
    m.clean([](CompanyProfile& p, framework::ValidationErrors& errors) {
      if (auto error = invoice_prefix_error(p.invoice_prefix)) errors.add("invoice_prefix", *error);
    });
    framework::register_model(m);
    return m;
  }();
  return model;
}

std::optional<CompanyProfile> current_company_profile() {
  // Sorting by id and keeping one row yields the lowest id, returned as a copy.
  auto first = company_profile_model().list(framework::Query().order_by({"id"}).limit(1));
  // When the table is empty there is no profile yet.
  if (first.empty()) return std::nullopt;
  return first.front();
}

void save_company_profile(CompanyProfile& profile, std::vector<std::string> fields) {
  // This must run before insert or update: it may change the country code and legal_address and
  // add their names to `fields`, and those changes must be written too.
  fields = core::sync_address_on_save(profile, std::move(fields));
  // An id of 0 marks a profile that has never been stored.
  if (profile.id == 0)
    company_profile_model().insert(profile);
  else
    company_profile_model().update(profile, fields);
}

}  // namespace tarvelo::companies
