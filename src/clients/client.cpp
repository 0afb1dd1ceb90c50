// The client's descriptor, derived properties, lookups and save path.
#include "clients/client.h"

#include <algorithm>

#include "clients/client_vat.h"
#include "companies/company_profile.h"
#include "core/addressing.h"
#include "core/forms.h"
#include "db/database.h"
#include "framework/model_registry.h"
#include "support/text.h"

namespace tarvelo::clients {

using framework::Column;
using framework::Op;
using framework::Query;
using framework::TextWidget;

std::string Client::identification_label() const {
  // Only natural persons show the personal-code label. Legal persons and any other client_type
  // value show the registration-number label.
  return client_type == CLIENT_TYPE_NATURAL_PERSON ? "Personas kods" : "Reģ. Nr.";
}

invoices::EndpointResolution Client::endpoint_resolution() const {
  // The client is resolved in the buyer role of its endpoint party.
  return invoices::resolve_endpoint_identifier(invoices::endpoint_party_of(*this),
                                               invoices::EndpointRole::buyer);
}

std::string Client::resolved_delivery_address() const {
  // The legal address is built from the structured address fields, not from the legal_address
  // text.
  std::string legal = core::format_structured_address(core::structured_address_of(*this));
  if (use_legal_address_as_delivery) return legal;
  // A delivery address made only of whitespace counts as empty, so it falls back to the legal
  // address.
  std::string delivery = support::trim(delivery_address);
  return delivery.empty() ? legal : delivery;
}

// Maps a VAT status to its badge class. "not_checked" and any value outside the list get
// "badge-draft".
std::string vat_status_badge_class(std::string_view status) {
  if (status == "valid") return "badge-paid";
  if (status == "invalid") return "badge-cancelled";
  if (status == "unavailable") return "badge-due-soon";
  if (status == "not_required") return "badge-prepared";
  return "badge-draft";
}

std::string Client::vat_status_badge_class() const {
  return clients::vat_status_badge_class(vat_validation_status);
}

const framework::Model<Client>& client_model() {
  static const framework::Model<Client> model = [] {
    // Building the company profile model first makes the table referenced by the foreign key known
    // before this model is registered.
    companies::company_profile_model();  // the referenced table is known first
    framework::Model<Client> m("clients", "client", &Client::id);
    m.verbose_name("klients", "klienti").ordering({"name"});
    // Cascade: deleting a company profile deletes its clients.
    m.column(Column::foreign_key("company_profile", "companies_companyprofile",
                                 framework::OnDelete::Cascade)
                 .label("Uzņēmums"),
             &Client::company_profile);
    m.column(
        Column::text("client_type")
            .label("Klienta tips")
            .max_length(20)
            .choices({{"legal_person", "Juridiska persona"}, {"natural_person", "Fiziska persona"}})
            .default_value("legal_person"),
        &Client::client_type);
    m.column(Column::text("name").label("Nosaukums").max_length(255), &Client::name);
    m.column(Column::text("registration_number").label("Reģ. Nr. / Personas kods").max_length(64),
             &Client::registration_number);
    m.column(Column::text("vat_number").label("PVN numurs").max_length(64).blank(),
             &Client::vat_number);
    m.column(Column::text("legal_address")
                 .label("Esošā juridiskā adrese")
                 .widget(TextWidget::Multiline)
                 .max_length(framework::FREE_TEXT_MAX_LENGTH)
                 .blank(),
             &Client::legal_address);
    m.column(Column::text("address_line1").label("Iela / adrese 1").max_length(255).blank(),
             &Client::address_line1);
    m.column(Column::text("address_line2")
                 .label("Papildu adrese / birojs / box")
                 .max_length(255)
                 .blank(),
             &Client::address_line2);
    m.column(Column::text("postal_code").label("Pasta indekss").max_length(32).blank(),
             &Client::postal_code);
    m.column(Column::text("city").label("Pilsēta").max_length(120).blank(), &Client::city);
    m.column(Column::text("country_subentity").label("Novads / reģions").max_length(120).blank(),
             &Client::country_subentity);
    m.column(Column::boolean("use_legal_address_as_delivery")
                 .label("Izmantot juridisko adresi kā piegādes adresi")
                 .default_value(true),
             &Client::use_legal_address_as_delivery);
    m.column(Column::text("delivery_address")
                 .label("Piegādes adrese")
                 .widget(TextWidget::Multiline)
                 .max_length(framework::FREE_TEXT_MAX_LENGTH)
                 .blank(),
             &Client::delivery_address);
    m.column(Column::text("country_code")
                 .label("Valsts")
                 .max_length(2)
                 .choices(core::country_choices())
                 .default_value("LV"),
             &Client::country_code);
    m.column(
        Column::text("email").label("E-pasts").max_length(254).widget(TextWidget::Email).blank(),
        &Client::email);
    m.column(Column::text("phone").label("Tālrunis").max_length(64).blank(), &Client::phone);
    m.column(Column::text("contact_person").label("Kontaktpersona").max_length(255).blank(),
             &Client::contact_person);
    // These statuses are the keys that vat_status_badge_class maps to badges.
    m.column(Column::text("vat_validation_status")
                 .label("PVN statuss")
                 .max_length(20)
                 .choices({{"not_checked", "Nav pārbaudīts"},
                           {"valid", "Derīgs"},
                           {"invalid", "Nederīgs"},
                           {"unavailable", "Nav pieejams"},
                           {"not_required", "Nav nepieciešams"}})
                 .default_value("not_checked"),
             &Client::vat_validation_status);
    m.column(
        Column::datetime("vat_validation_checked_at").label("PVN pārbaudes laiks").null().blank(),
        &Client::vat_validation_checked_at);
    m.column(Column::text("vat_validation_message")
                 .label("PVN pārbaudes ziņojums")
                 .widget(TextWidget::Multiline)
                 .blank(),
             &Client::vat_validation_message);
    m.column(Column::text("vies_company_name").label("VIES nosaukums").max_length(255).blank(),
             &Client::vies_company_name);
    m.column(Column::text("vies_company_address")
                 .label("VIES adrese")
                 .widget(TextWidget::Multiline)
                 .blank(),
             &Client::vies_company_address);
    m.column(Column::text("transaction_vat_type")
                 .label("Darījuma PVN tips")
                 .max_length(40)
                 .choices({{"domestic", "Iekšzemes darījums"},
                           {"eu_b2b_reverse_charge", "ES B2B reverse charge"},
                           {"eu_b2c_standard_vat", "ES B2C standarta PVN"},
                           {"export_outside_eu", "Eksports ārpus ES"},
                           {"non_taxable", "Ar PVN neapliekams"},
                           {"manual", "Manuāli noteikts"}})
                 .default_value("domestic"),
             &Client::transaction_vat_type);
    // Two decimal places within five digits allow rates up to 999.99. The default is 21.
    m.column(Column::decimal("default_vat_rate", 2)
                 .label("Noklusējuma PVN likme")
                 .max_digits(5)
                 .default_value(support::Decimal::from_int(21)),
             &Client::default_vat_rate);
    m.column(Column::text("default_vat_category")
                 .label("Noklusējuma PVN kategorija")
                 .max_length(8)
                 .default_value("S"),
             &Client::default_vat_category);
    m.column(Column::text("default_vat_reference")
                 .label("Noklusējuma PVN atsauce")
                 .widget(TextWidget::Multiline)
                 .max_length(framework::FREE_TEXT_MAX_LENGTH)
                 .blank(),
             &Client::default_vat_reference);
    m.column(Column::text("endpoint_id").label("E-rēķina identifikators").max_length(128).blank(),
             &Client::endpoint_id);
    m.column(Column::text("endpoint_scheme")
                 .label("Identifikatora tips")
                 .max_length(16)
                 .blank()
                 .default_value("9939"),
             &Client::endpoint_scheme);
    m.column(Column::text("einvoice_default_buyer_reference")
                 .label("Noklusētā pircēja atsauce / struktūrvienība")
                 .max_length(255)
                 .blank(),
             &Client::einvoice_default_buyer_reference);
    m.column(Column::text("einvoice_default_accounting_cost")
                 .label("Noklusētais uzskaites kods / izmaksu centrs")
                 .max_length(255)
                 .blank(),
             &Client::einvoice_default_accounting_cost);
    m.column(Column::boolean("is_active").label("Aktīvs").default_value(true), &Client::is_active);
    m.column(Column::text("notes")
                 .label("Piezīmes")
                 .widget(TextWidget::Multiline)
                 .max_length(framework::FREE_TEXT_MAX_LENGTH)
                 .blank(),
             &Client::notes);
    // created_at is set once on insert, while updated_at is refreshed on every save.
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(), &Client::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunots").auto_now(), &Client::updated_at);
    m.display([](const Client& c) { return c.name; });
    framework::register_model(m);
    return m;
  }();
  return model;
}

// The company id is part of the filter, so an id that belongs to another company gives nullopt,
// the same as an id that does not exist.
std::optional<Client> find_company_client(std::int64_t company_profile_id, std::int64_t id) {
  auto found = client_model().list(
      Query().where("id", id).where("company_profile", company_profile_id).limit(1));
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<Client> clients_with_registration_number(std::int64_t company_profile_id,
                                                     std::string_view number,
                                                     std::int64_t exclude_id) {
  Query query = Query()
                    .where("company_profile", company_profile_id)
                    .where("registration_number", number)
                    .order_by({"id"});
  // An exclude_id of 0, as for a client not yet inserted, excludes nothing. Otherwise the client
  // itself is left out, so only other clients with this number are returned.
  if (exclude_id != 0) query.where("id", Op::Ne, exclude_id);
  return client_model().list(query);
}

namespace {

// An empty field list means a full save, which writes every column.
bool saves(const std::vector<std::string>& fields, std::string_view name) {
  return fields.empty() || std::find(fields.begin(), fields.end(), name) != fields.end();
}

void add_fields(std::vector<std::string>& fields, const auto& names) {
  // Adding names to an empty list would turn a full save into a partial one, so it is left as it
  // is.
  if (fields.empty()) return;  // a full save writes every column anyway
  for (const std::string& name : names)
    if (!saves(fields, name)) fields.push_back(name);
}

// The third save step: a changed identity voids the last check's outcome.
void reset_vies_state_on_identity_change(Client& client, std::vector<std::string>& fields) {
  // A client not yet inserted has no stored identity to compare with.
  if (client.id == 0) return;
  auto row = db::connection().query_one(
      "SELECT country_code, vat_number FROM clients_client WHERE id = ?", client.id);
  if (!row) return;
  const std::string stored_country = row->get_text("country_code");
  const std::string stored_vat = row->get_text("vat_number");
  ViesIdentity stored = normalized_vies_identity(stored_country, stored_vat);
  // For a partial save, a field not being written keeps its stored value. Saving only {"name"}
  // with a changed vat_number in memory therefore leaves the identity unchanged and causes no
  // reset.
  ViesIdentity next =
      normalized_vies_identity(saves(fields, "country_code") ? client.country_code : stored_country,
                               saves(fields, "vat_number") ? client.vat_number : stored_vat);
  // Identities are compared after normalisation, so a change in spacing or case alone does not
  // reset the check, provided normalized_vies_identity folds it.
  if (stored == next) return;

  client.vat_validation_status = VAT_STATUS_NOT_CHECKED;
  client.vat_validation_checked_at.reset();
  client.vat_validation_message.clear();
  client.vies_company_name.clear();
  client.vies_company_address.clear();
  clear_vies_raw_response(client);
  // The derived VAT fields are recomputed from the cleared status without a save of their own. The
  // following add_fields calls make sure a partial update writes them.
  apply_client_vat_logic(client, /*save=*/false);
  add_fields(fields, VIES_STATE_FIELDS);
  add_fields(fields, VIES_DERIVED_VAT_FIELDS);
}

}  // namespace

// The order matters. Address sync may change the field list, the VIES reset depends on that list,
// and only then is the row written.
void save_client(Client& client, std::vector<std::string> fields) {
  fields = core::sync_address_on_save(client, std::move(fields));
  reset_vies_state_on_identity_change(client, fields);
  // The typed calls rebuild the record from its row; keep what only lives in memory.
  auto raw = std::move(client.vies_raw_response);
  auto identity = std::move(client.vies_validated_identity);
  ViesValidityCache cache = client.vies_validity_cache;
  // Insert writes every column and ignores fields. Update writes only the listed fields, or all of
  // them when the list is empty.
  if (client.id == 0)
    client_model().insert(client);
  else
    client_model().update(client, fields);
  client.vies_raw_response = std::move(raw);
  client.vies_validated_identity = std::move(identity);
  client.vies_validity_cache = cache;
}

}  // namespace tarvelo::clients
