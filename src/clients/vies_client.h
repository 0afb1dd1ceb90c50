// The exchange with the VIES `checkVat` service: load its description, take
// the `checkVat` port address (through the endpoint rule), post the request and
// read the `checkVatResponse` by namespace.
//
// Every call asks VIES anew; nothing is cached. Thread safety: may be called
// from any thread; it takes no locks. It never throws: every failure is a
// result with a reason for the log.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "clients/vies_response.h"

namespace tarvelo::xml {
struct SoapAnswer;
}

namespace tarvelo::clients {

inline constexpr const char* VIES_TYPES_NAMESPACE =
    "urn:ec.europa.eu:taxud:vies:services:checkVat:types";

struct ViesServiceOptions {
  std::string wsdl_url;                                  // the description's address
  std::chrono::milliseconds description_timeout{10000};  // loading the description
  std::chrono::milliseconds call_timeout{10000};         // the checkVat call
  std::size_t max_answer_bytes = 1024 * 1024;            // each of description and answer
};

// VIES_WSDL_URL of the installed settings (the built-in address when none are
// installed) with the two 10-second limits.
ViesServiceOptions default_vies_service_options();

struct ViesCall {
  enum class Result {
    Answered,       // `answer` holds the checkVatResponse
    ClientMissing,  // the HTTP client cannot be used
    Failed,         // no usable answer: see `failure`
  };
  Result result = Result::Failed;
  ViesAnswer answer;
  std::string failure;  // English, for the log
};

// Sends `country_code` (two letters, "EL" for Greece) and `vat_number` (without
// its prefix).
ViesCall call_vies_check_vat(const std::string& country_code, const std::string& vat_number,
                             const ViesServiceOptions& options);

// The result of a SOAP answer that came back: a fault, an envelope without a
// checkVatResponse (Failed), or the response's fields (Answered).
ViesCall vies_call_from_answer(const xml::SoapAnswer& answer);

}  // namespace tarvelo::clients
