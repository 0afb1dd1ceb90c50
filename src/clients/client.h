// A client: a buyer of the company, a legal or natural person, with its
// registration number unique within the company, structured legal address
// and delivery address, VAT number with the outcome of its last VIES check,
// the VAT defaults invoice lines take for it, its e-invoice endpoint and
// defaults, and an active flag. Clients are deactivated, never deleted by the
// pages, so documents keep their buyer.
//
// The unique index unique_client_registration_per_company holds the
// registration number per company for active and deactivated clients alike.
//
// Data access uses this thread's database connection; errors are
// db::DatabaseError (an IntegrityError for a taken registration number) and
// framework::ModelValidationError.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clients/vat_number.h"
#include "clients/vat_service.h"
#include "clients/vies_response.h"
#include "clients/vies_validity.h"
#include "framework/model_record.h"
#include "invoices/codes/einvoice_endpoint_schemes.h"
#include "support/decimal.h"

namespace tarvelo::clients {

struct Client {
  std::int64_t id = 0;
  std::int64_t company_profile = 0;  // deleted with its company
  std::string client_type = CLIENT_TYPE_LEGAL_PERSON;
  std::string name;
  std::string registration_number;  // the personal code of a natural person
  std::string vat_number;
  std::string legal_address;
  std::string address_line1;
  std::string address_line2;
  std::string postal_code;
  std::string city;
  std::string country_subentity;
  bool use_legal_address_as_delivery = true;
  std::string delivery_address;
  std::string country_code = "LV";
  std::string email;
  std::string phone;
  std::string contact_person;
  std::string vat_validation_status = "not_checked";
  std::optional<std::string> vat_validation_checked_at;  // UTC text
  std::string vat_validation_message;
  std::string vies_company_name;
  std::string vies_company_address;
  std::string transaction_vat_type = "domestic";
  support::Decimal default_vat_rate = support::Decimal::from_int(21);
  std::string default_vat_category = "S";
  std::string default_vat_reference;
  std::string endpoint_id;
  std::string endpoint_scheme = "9939";
  std::string einvoice_default_buyer_reference;
  std::string einvoice_default_accounting_cost;
  bool is_active = true;
  std::string notes;
  std::string created_at;  // UTC texts
  std::string updated_at;

  // In memory only, never stored on the row (save_client keeps them): the raw
  // answer of the VIES check just made, the identity that check was made for,
  // and the cached current-validity decision (clients/client_vat.h).
  std::optional<ViesRawResponse> vies_raw_response;
  std::optional<ViesIdentity> vies_validated_identity;
  ViesValidityCache vies_validity_cache;

  // "Personas kods" for a natural person, else "Reģ. Nr.".
  std::string identification_label() const;
  const std::string& registration_or_personal_code() const { return registration_number; }
  // The client's electronic address (the buyer's endpoint resolution).
  invoices::EndpointResolution endpoint_resolution() const;
  std::string resolved_endpoint_id() const { return endpoint_resolution().endpoint_id; }
  std::string resolved_endpoint_scheme() const { return endpoint_resolution().scheme_id; }
  std::string endpoint_resolution_error() const { return endpoint_resolution().error; }
  // The formatted legal address when the legal address serves as delivery
  // address or the delivery address is blank; else the delivery address.
  std::string resolved_delivery_address() const;
  // The CSS class of the stored VAT status.
  std::string vat_status_badge_class() const;
};

// Ordered by name; text: the name.
const framework::Model<Client>& client_model();

// The outcome of the last VIES check as the row keeps it.
inline const std::array<std::string, 5> VIES_STATE_FIELDS = {
    "vies_company_name", "vies_company_address", "vat_validation_status", "vat_validation_message",
    "vat_validation_checked_at"};
// The VAT defaults derived from the country, type and VIES outcome.
inline const std::array<std::string, 4> VIES_DERIVED_VAT_FIELDS = {
    "default_vat_rate", "default_vat_category", "transaction_vat_type", "default_vat_reference"};

// The badge class of a VAT status: valid "badge-paid", invalid
// "badge-cancelled", unavailable "badge-due-soon", not_required
// "badge-prepared", anything else "badge-draft".
std::string vat_status_badge_class(std::string_view status);

// The client `id` of company `company_profile_id`, or nothing (also for a
// client of another company).
std::optional<Client> find_company_client(std::int64_t company_profile_id, std::int64_t id);

// The company's clients whose registration number is exactly `number`
// (`exclude_id` left out), lowest id first.
std::vector<Client> clients_with_registration_number(std::int64_t company_profile_id,
                                                     std::string_view number,
                                                     std::int64_t exclude_id = 0);

// Saves the client, first running in order: the country code normalised,
// legal_address rebuilt from a complete structured address, and, for a
// stored client whose (country, VAT number) identity differs from the row's,
// the VIES state reset to not_checked with the VAT defaults derived afresh (a
// `manual` client keeps its defaults). Then it inserts the client (no id) or
// updates `fields` (all when empty; the fields those steps changed are
// added). The identity compared takes a field from the object only when the
// whole row or that field is saved. No model validation here: forms validate
// before they save.
void save_client(Client& client, std::vector<std::string> fields = {});

}  // namespace tarvelo::clients
