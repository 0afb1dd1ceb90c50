// The outcome ladder of the VIES check.
#include "clients/vat_service.h"

#include "clients/vat_countries.h"
#include "core/logger.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::clients {
namespace {

// Every outcome goes through here, so each one carries a check time taken at the moment of
// deciding and the identity that was checked. The VIES-specific fields stay empty unless the
// caller fills them in afterwards.
ViesCheckOutcome decided(ViesIdentity identity, const char* status, std::string message) {
  ViesCheckOutcome outcome;
  outcome.status = status;
  outcome.message = std::move(message);
  outcome.checked_at = support::now_utc();
  outcome.validated_identity = std::move(identity);
  return outcome;
}

}  // namespace

ViesCheckOutcome validate_vat_number_vies(std::string_view client_type,
                                          std::string_view country_code,
                                          std::string_view vat_number,
                                          const ViesServiceOptions& options) {
  // The normalised identity is recorded even when no check is needed, so the outcome always names
  // what it was decided for.
  ViesIdentity identity = normalized_vies_identity(country_code, vat_number);
  // The client type is tested before the country, so a natural person outside the EU gets the
  // natural-person message.
  if (client_type == CLIENT_TYPE_NATURAL_PERSON) {
    return decided(identity, VAT_STATUS_NOT_REQUIRED,
                   "Fiziskai personai PVN pārbaude nav nepieciešama.");
  }
  if (!is_eu_country(country_code)) {
    return decided(identity, VAT_STATUS_NOT_REQUIRED,
                   "Ārpus ES klientiem VIES pārbaude nav nepieciešama.");
  }
  // The format is checked before any network call, so a malformed number is `invalid` with the
  // format message and VIES is never asked.
  VatFormatCheck format = validate_vat_number_format(country_code, vat_number);
  if (!format.ok) return decided(identity, VAT_STATUS_INVALID, format.message);

  VatNumberParts parts = split_vat_number(vat_number, country_code);
  // vies_country_code maps the number's own prefix to the code VIES expects; the request uses that
  // prefix, not the client's country field.
  const std::string sent_country = vies_country_code(parts.prefix);
  ViesCall call = call_vies_check_vat(sent_country, parts.rest, options);
  // A missing HTTP client is logged and gives `unavailable` with its own message, so it can be
  // told apart from a failed call.
  if (call.result == ViesCall::Result::ClientMissing) {
    core::log_warning("VIES check of {}{} not made: {}", sent_country, parts.rest, call.failure);
    return decided(identity, VAT_STATUS_UNAVAILABLE, "PVN pārbaudes modulis nav uzinstalēts.");
  }
  // Any other unanswered result (a fault, a bad URL or endpoint, a transport error) gives
  // `unavailable` without a raw response.
  if (call.result != ViesCall::Result::Answered) {
    core::log_warning("VIES check of {}{} failed: {}", sent_country, parts.rest, call.failure);
    return decided(identity, VAT_STATUS_UNAVAILABLE, "PVN pārbaude šobrīd nav pieejama.");
  }

  ViesRawResponse raw = serialize_vies_response(call.answer, sent_country, parts.rest);
  ViesCheckOutcome outcome;
  // An empty `valid` means the answer gave no usable verdict. That is `unavailable`, not
  // `invalid`, but its raw record is still kept at the end.
  if (!raw.valid) {
    outcome = decided(identity, VAT_STATUS_UNAVAILABLE,
                      "PVN pārbaude atgrieza nekorektu atbildi. Mēģini vēlreiz vēlāk.");
  } else if (*raw.valid) {
    outcome = decided(identity, VAT_STATUS_VALID, "PVN numurs derīgs VIES sistēmā.");
    // The company name and address are copied only when VIES confirms the number.
    outcome.vies_company_name = raw.name;
    outcome.vies_company_address = raw.address;
  } else {
    outcome = decided(identity, VAT_STATUS_INVALID, "PVN numurs nav derīgs VIES sistēmā.");
  }
  outcome.raw_response = std::move(raw);
  return outcome;
}

ViesCheckOutcome validate_vat_number_vies(std::string_view client_type,
                                          std::string_view country_code,
                                          std::string_view vat_number) {
  // The default options are built anew on each call, so a change to the settings takes effect on
  // the next check.
  return validate_vat_number_vies(client_type, country_code, vat_number,
                                  default_vies_service_options());
}

}  // namespace tarvelo::clients
