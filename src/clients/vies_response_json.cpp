// The raw VIES answer record in its JSON form.
#include "clients/vies_response_json.h"

namespace tarvelo::clients {

nlohmann::ordered_json vies_raw_response_json(const ViesRawResponse& raw) {
  nlohmann::ordered_json out;
  out["requestDate"] = raw.request_date;
  out["countryCode"] = raw.country_code;
  out["vatNumber"] = raw.vat_number;
  // An unknown validity is written as JSON null rather than left out, so every record carries all
  // eight keys, in the order of these assignments.
  out["valid"] = raw.valid ? nlohmann::ordered_json(*raw.valid) : nlohmann::ordered_json(nullptr);
  out["name"] = raw.name;
  out["address"] = raw.address;
  out["requestIdentifier"] = raw.request_identifier;
  out["consultationNumber"] = raw.consultation_number;
  return out;
}

}  // namespace tarvelo::clients
