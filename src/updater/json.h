// The JSON value type of the updater's files (key order kept). Only the
// forward declaration: .cpp files that touch values include the library.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tarvelo::updater {

using Json = nlohmann::ordered_json;

}  // namespace tarvelo::updater
