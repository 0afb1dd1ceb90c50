// The client form.
#include "clients/client_form.h"

#include "clients/vat_countries.h"
#include "clients/vat_number.h"
#include "core/addressing.h"
#include "core/forms.h"
#include "db/database.h"
#include "db/transaction.h"
#include "invoices/codes/endpoint_form_fields.h"

namespace tarvelo::clients {

using framework::Field;

namespace {

std::vector<framework::Choice> choices_of(std::string_view column) {
  return client_model().descriptor().column(column)->choice_list();
}

// Builds an optional single-line text field with the given length limit and starting value, used
// for the form's non-required text inputs.
Field text(const char* name, const char* label, std::size_t max, std::string initial) {
  return Field::text(name).label(label).max_length(max).optional().initial(std::move(initial));
}

}  // namespace

// The form works on its own copy of the client, so cleaning never touches the caller's object;
// each field starts from that copy's stored value.
ClientForm::ClientForm(const Client& client) : client_(client) {
  const Client& c = client;
  form_.add(Field::choice("client_type", choices_of("client_type"))
                .label("Klienta tips")
                .attr("data-client-type", "true")
                .initial(c.client_type));
  form_.add(Field::text("name").label("Nosaukums").max_length(255).initial(c.name));
  form_.add(Field::text("registration_number")
                .label("Reģ. Nr. / Personas kods")
                .max_length(64)
                .initial(c.registration_number));
  // The VAT number is normalised before clean reads it, so the EU format check and the stored
  // value both see the normalised form.
  form_.add(text("vat_number", "PVN numurs", 64, c.vat_number).normalizer([](std::string v) {
    return normalize_vat_number(v);
  }));
  core::add_structured_address_fields(form_, core::structured_address_of(c));
  form_.add(Field::checkbox("use_legal_address_as_delivery")
                .label("Izmantot juridisko adresi kā piegādes adresi")
                .initial(c.use_legal_address_as_delivery));
  form_.add(Field::textarea("delivery_address")
                .label("Piegādes adrese")
                .optional()
                .max_length(framework::FREE_TEXT_MAX_LENGTH)
                .attr("rows", "3")
                .initial(c.delivery_address));
  form_.add(Field::email("email").label("E-pasts").max_length(254).optional().initial(c.email));
  form_.add(text("phone", "Tālrunis", 64, c.phone));
  form_.add(text("contact_person", "Kontaktpersona", 255, c.contact_person));
  // The last flag tells the endpoint fields whether the client is already stored (non-zero id).
  invoices::add_endpoint_fields(
      form_, c.endpoint_id, c.endpoint_scheme, c.id != 0,
      "Automātiski izmantos Latvijas reģistrācijas numuru Latvijas klientiem vai PVN numuru ar "
      "atpazītu valsts prefiksu.");
  form_.add(text("einvoice_default_buyer_reference", "Noklusētā pircēja atsauce / struktūrvienība",
                 255, c.einvoice_default_buyer_reference)
                .attr("placeholder", "Piemēram: Grāmatvedība, nodaļa vai struktūrvienības kods"));
  form_.add(text("einvoice_default_accounting_cost", "Noklusētais uzskaites kods / izmaksu centrs",
                 255, c.einvoice_default_accounting_cost)
                .attr("placeholder", "Piemēram: izmaksu centrs vai projekta kods"));
  form_.add(Field::choice("transaction_vat_type", choices_of("transaction_vat_type"))
                .label("Darījuma PVN tips")
                .initial(c.transaction_vat_type));
  // Five digits with two places allow rates up to 999.99; the starting value is shown with two
  // places, e.g. 21 as "21.00".
  form_.add(Field::decimal("default_vat_rate")
                .label("Noklusējuma PVN likme")
                .max_digits(5)
                .decimal_places(2)
                .input_type("number")
                .attr("step", "0.01")
                .initial(c.default_vat_rate.to_string(2)));
  form_.add(Field::text("default_vat_category")
                .label("Noklusējuma PVN kategorija")
                .max_length(8)
                .initial(c.default_vat_category));
  form_.add(Field::textarea("default_vat_reference")
                .label("Noklusējuma PVN atsauce")
                .optional()
                .max_length(framework::FREE_TEXT_MAX_LENGTH)
                .attr("rows", "2")
                .initial(c.default_vat_reference));
  form_.add(Field::textarea("notes")
                .label("Piezīmes")
                .optional()
                .max_length(framework::FREE_TEXT_MAX_LENGTH)
                .attr("rows", "4")
                .initial(c.notes));
  // The hook captures this, so cleaning writes into this form's own client_.
  form_.on_clean([this](framework::Form& form) { clean(form); });
}

// Copies the cleaned values into client_ first, so that the cross-field checks below judge the
// client as it would be saved, not as it was loaded.
void ClientForm::clean(framework::Form& form) {
  Client& c = client_;
  c.client_type = form.text("client_type");
  c.name = form.text("name");
  c.registration_number = form.text("registration_number");
  c.vat_number = form.text("vat_number");
  core::assign_structured_address(c, core::cleaned_structured_address(form));
  c.use_legal_address_as_delivery = form.flag("use_legal_address_as_delivery");
  c.delivery_address = form.text("delivery_address");
  c.email = form.text("email");
  c.phone = form.text("phone");
  c.contact_person = form.text("contact_person");
  c.endpoint_id = form.text("endpoint_id");
  c.einvoice_default_buyer_reference = form.text("einvoice_default_buyer_reference");
  c.einvoice_default_accounting_cost = form.text("einvoice_default_accounting_cost");
  c.transaction_vat_type = form.text("transaction_vat_type");
  // An empty or unparsable rate keeps the client's previous rate; a typed rate is rounded half up
  // to two places, e.g. 21.005 becomes 21.01.
  if (auto rate = form.decimal("default_vat_rate"))
    c.default_vat_rate = rate->quantize(2, support::Rounding::HalfUp);
  c.default_vat_category = form.text("default_vat_category");
  c.default_vat_reference = form.text("default_vat_reference");
  c.notes = form.text("notes");

  // A number that can never pass VIES is refused as typed, not found out at
  // the first check or in the e-invoice.
  if (!c.vat_number.empty() && form.errors("vat_number").empty() && is_eu_country(c.country_code)) {
    const VatFormatCheck format = validate_vat_number_format(c.country_code, c.vat_number);
    if (!format.ok) form.add_error("vat_number", format.message);
  }

  // A new client of no known company (company_profile 0) skips the lookup; the client's own id is
  // excluded, so editing a stored client never finds itself as its duplicate.
  if (!c.registration_number.empty() && form.errors("registration_number").empty() &&
      c.company_profile != 0)
    report_duplicate(
        form, clients_with_registration_number(c.company_profile, c.registration_number, c.id));

  // With an invalid scheme the client keeps its previous scheme and no resolution error is added
  // on top of the scheme's own.
  if (!form.errors("endpoint_scheme").empty()) return;
  c.endpoint_scheme = form.text("endpoint_scheme");
  // The resolution check runs on the fully cleaned client, so the endpoint it judges is the one
  // the saved client would resolve to.
  invoices::add_endpoint_resolution_error(form, invoices::endpoint_party_of(c),
                                          invoices::EndpointRole::buyer);
}

// Only the first holder (lowest id) is reported, and its active flag decides which message is
// shown and which duplicate slot the page links to.
void ClientForm::report_duplicate(framework::Form& form, const std::vector<Client>& holders) {
  if (holders.empty()) return;
  const Client& holder = holders.front();
  if (holder.is_active) {
    active_duplicate_ = holder;
    form.add_error("registration_number", std::string(DUPLICATE_ACTIVE_CLIENT_ERROR));
  } else {
    inactive_duplicate_ = holder;
    form.add_error("registration_number", std::string(DUPLICATE_INACTIVE_CLIENT_ERROR));
  }
}

// The lookup is repeated after the failed save to find the holder for the page's link, excluding
// the client's own id as clean does.
bool ClientForm::take_unique_violation(const db::DatabaseError& error) {
  if (!is_client_registration_unique_violation(error)) return false;
  std::vector<Client> holders = clients_with_registration_number(
      client_.company_profile, client_.registration_number, client_.id);
  if (holders.empty()) {
    // Gone again by now; the number was taken all the same.
    form_.add_error("registration_number", std::string(DUPLICATE_ACTIVE_CLIENT_ERROR));
    return true;
  }
  report_duplicate(form_, holders);
  return true;
}

// The write transaction wraps the save, so a unique violation leaves nothing written; only that
// violation becomes a form error, and any other database error is rethrown unchanged.
bool save_client_with_duplicate_guard(ClientForm& form) {
  try {
    db::write_transaction(db::connection(), [&] { save_client(form.client()); });
    return true;
  } catch (const db::DatabaseError& error) {
    if (!form.take_unique_violation(error)) throw;
    return false;
  }
}

// A unique violation counts only when its message names this constraint or the
// company/registration column pair, so other unique constraints are not reported as duplicate
// registration numbers.
bool is_client_registration_unique_violation(const db::DatabaseError& error) {
  if (!error.is_unique_violation()) return false;
  const std::string_view text = error.what();
  return text.find("unique_client_registration_per_company") != std::string_view::npos ||
         text.find(
             "UNIQUE constraint failed: clients_client.company_profile_id, "
             "clients_client.registration_number") != std::string_view::npos;
}

}  // namespace tarvelo::clients
