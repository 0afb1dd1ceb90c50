// The VIES outcome and VAT defaults on a client record.
#include "clients/client_vat.h"

#include "clients/vat_service.h"
#include "framework/timestamps.h"
#include "support/text.h"

namespace tarvelo::clients {

ViesIdentity current_vies_identity(const Client& client) {
  return normalized_vies_identity(client.country_code, client.vat_number);
}

// Changing the recorded identity is one of the changes that makes the cached validity decision be
// recomputed.
void mark_current_vies_identity(Client& client) {
  client.vies_validated_identity = current_vies_identity(client);
}

void clear_vies_raw_response(Client& client) { client.vies_raw_response.reset(); }

// The facts are gathered fresh on every call, and the client's cache decides whether they differ
// from the ones last decided. An absent or unparsable check time leaves checked_at at its default.
bool is_current_vies_validation_valid(Client& client, const ViesEvidenceLookup& lookup) {
  ViesValidityFacts facts;
  facts.status = client.vat_validation_status;
  facts.country_code = client.country_code;
  facts.vat_number = client.vat_number;
  facts.validated_identity = client.vies_validated_identity;
  facts.saved = client.id != 0;
  if (client.vat_validation_checked_at) {
    if (auto when = framework::parse_utc_timestamp_text(*client.vat_validation_checked_at))
      facts.checked_at = *when;
  }
  // Without a lookup, one that finds no evidence row stands in, so the cache always receives a
  // callable.
  ViesEvidenceLookup find = lookup;
  if (!find)
    find = [](std::chrono::system_clock::time_point, std::string_view) {
      return std::optional<ViesEvidenceFacts>();
    };
  return client.vies_validity_cache.decide(facts, find);
}

// Only `valid` can be downgraded; `invalid`, `unavailable` and the rest pass through as stored.
std::string effective_vat_validation_status(Client& client, const ViesEvidenceLookup& lookup) {
  if (client.vat_validation_status == VAT_STATUS_VALID &&
      !is_current_vies_validation_valid(client, lookup))
    return VAT_STATUS_NOT_CHECKED;
  return client.vat_validation_status;
}

std::string effective_vat_validation_status_display(Client& client,
                                                    const ViesEvidenceLookup& lookup) {
  const std::string status = effective_vat_validation_status(client, lookup);
  return client_model().descriptor().column("vat_validation_status")->choice_label(status);
}

std::string effective_vat_status_badge_class(Client& client, const ViesEvidenceLookup& lookup) {
  return vat_status_badge_class(effective_vat_validation_status(client, lookup));
}

// Validity is passed as a plain flag, so a `valid` that no longer stands derives the same defaults
// as an unchecked number.
VatDefaults derived_client_vat_defaults(Client& client, const ViesEvidenceLookup& lookup) {
  return determine_client_vat_logic(client.country_code, client.client_type,
                                    is_current_vies_validation_valid(client, lookup));
}

InvoiceVatSettings get_default_invoice_vat_settings(Client& client,
                                                    const ViesEvidenceLookup& lookup) {
  VatDefaults stored{client.transaction_vat_type, client.default_vat_rate,
                     client.default_vat_category, client.default_vat_reference};
  // The derivation is handed over as a callable, so the validity rule runs only if the settings
  // need the derived defaults.
  return get_default_invoice_vat_settings(
      stored, [&] { return derived_client_vat_defaults(client, lookup); });
}

// Validity is assumed here to ask whether the client would be reverse-charged once valid. For
// example, a legal person of another EU country with a number and status not_checked gives
// business_with_number true, not invalid, not valid, so the result is true; with status invalid it
// is false.
bool reverse_charge_awaits_vies(Client& client, const ViesEvidenceLookup& lookup) {
  if (client.transaction_vat_type == VAT_TYPE_MANUAL) return false;
  const bool business_with_number =
      !support::trim(client.vat_number).empty() &&
      determine_client_vat_logic(client.country_code, client.client_type, true)
              .transaction_vat_type == VAT_TYPE_EU_B2B_REVERSE_CHARGE;
  if (!business_with_number && client.transaction_vat_type != VAT_TYPE_EU_B2B_REVERSE_CHARGE)
    return false;
  return client.vat_validation_status != VAT_STATUS_INVALID &&
         !is_current_vies_validation_valid(client, lookup);
}

// A `manual` client returns before any derivation or save. Otherwise all four defaults are
// overwritten together from one derivation.
Client& apply_client_vat_logic(Client& client, bool save, const ViesEvidenceLookup& lookup) {
  if (client.transaction_vat_type == VAT_TYPE_MANUAL) return client;
  VatDefaults derived = derived_client_vat_defaults(client, lookup);
  client.transaction_vat_type = derived.transaction_vat_type;
  client.default_vat_rate = derived.default_vat_rate;
  client.default_vat_category = derived.default_vat_category;
  client.default_vat_reference = derived.default_vat_reference;
  if (save) save_client(client, {VIES_DERIVED_VAT_FIELDS.begin(), VIES_DERIVED_VAT_FIELDS.end()});
  return client;
}

}  // namespace tarvelo::clients
