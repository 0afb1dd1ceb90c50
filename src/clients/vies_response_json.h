// The raw VIES answer record as JSON, keys in their fixed order. Includes the
// JSON library: for the .cpp files that write records, never for headers.
#pragma once

#include <nlohmann/json.hpp>

#include "clients/vies_response.h"

namespace tarvelo::clients {

nlohmann::ordered_json vies_raw_response_json(const ViesRawResponse& raw);

}  // namespace tarvelo::clients
