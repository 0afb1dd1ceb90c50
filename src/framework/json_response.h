// JSON answers for pages that speak JSON to their scripts. Includes the JSON
// library: include it only from the .cpp files that need it.
#pragma once

#include <nlohmann/json.hpp>

#include "framework/response.h"

namespace tarvelo::framework {

// application/json, UTF-8 kept, key order as given.
inline Response json_response(const nlohmann::ordered_json& value, int status = 200) {
  return Response::json_text(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                             status);
}

}  // namespace tarvelo::framework
