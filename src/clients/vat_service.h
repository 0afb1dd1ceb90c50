// The VAT-number check of one client against VIES, as plain values: the
// client's type, country and VAT number go in, the outcome to record on the
// client comes out. Nothing is saved here: the caller records the outcome on
// its client and saves it together with the check's evidence.
//
// A failed check is an outcome, never an error: validate_vat_number_vies does
// not throw (short of running out of memory). Thread safety: may be called from
// any thread; it takes no locks and waits for VIES at most the two limits of
// its options.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "clients/vat_number.h"
#include "clients/vies_client.h"
#include "clients/vies_response.h"

namespace tarvelo::clients {

// vat_validation_status values.
inline constexpr const char* VAT_STATUS_NOT_CHECKED = "not_checked";
inline constexpr const char* VAT_STATUS_VALID = "valid";
inline constexpr const char* VAT_STATUS_INVALID = "invalid";
inline constexpr const char* VAT_STATUS_UNAVAILABLE = "unavailable";
inline constexpr const char* VAT_STATUS_NOT_REQUIRED = "not_required";

// client_type values.
inline constexpr const char* CLIENT_TYPE_LEGAL_PERSON = "legal_person";
inline constexpr const char* CLIENT_TYPE_NATURAL_PERSON = "natural_person";

struct ViesCheckOutcome {
  std::string status;                                // vat_validation_status
  std::string message;                               // vat_validation_message
  std::chrono::system_clock::time_point checked_at;  // vat_validation_checked_at
  std::string vies_company_name;
  std::string vies_company_address;
  // The raw answer record, only when VIES answered with a checkVatResponse.
  std::optional<ViesRawResponse> raw_response;
  // The client's identity at the check: the identity just validated.
  ViesIdentity validated_identity;
};

// The check, in its fixed order: a natural person or a client outside the EU
// needs none; a malformed number is invalid without a call; otherwise VIES is
// asked with the number's prefix ("EL" for Greece) and the rest, and its
// answer (or its absence) decides. The check time is the current clock's now.
ViesCheckOutcome validate_vat_number_vies(std::string_view client_type,
                                          std::string_view country_code,
                                          std::string_view vat_number,
                                          const ViesServiceOptions& options);

// The same with default_vies_service_options().
ViesCheckOutcome validate_vat_number_vies(std::string_view client_type,
                                          std::string_view country_code,
                                          std::string_view vat_number);

}  // namespace tarvelo::clients
