// Reading the open-source component catalogue for the Help window.
#include "core/open_source_catalogue.h"

#include <nlohmann/json.hpp>

#include <mutex>

#include "core/settings.h"
#include "support/json_file.h"

namespace tarvelo::core {
namespace {

// Converts JSON recursively: objects and arrays keep their shape and key order (ordered_json),
// strings and booleans keep their type, null becomes an empty value, and every other kind, such as
// a number, becomes its JSON text, e.g. 3.5 becomes "3.5".
framework::TemplateData to_template(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      framework::TemplateData out = framework::TemplateData::object();
      for (const auto& [key, item] : value.items()) out[key] = to_template(item);
      return out;
    }
    case nlohmann::json::value_t::array: {
      framework::TemplateData out = framework::TemplateData::list();
      for (const auto& item : value) out.push_back(to_template(item));
      return out;
    }
    case nlohmann::json::value_t::string:
      return framework::TemplateData(value.get<std::string>());
    case nlohmann::json::value_t::boolean:
      return framework::TemplateData(value.get<bool>());
    case nlohmann::json::value_t::null:
      return {};
    default:
      return framework::TemplateData(value.dump());
  }
}

}  // namespace

framework::TemplateData read_component_catalogue(const std::filesystem::path& base_dir) {
  const std::filesystem::path path = base_dir / "static" / "licenses" / "components.json";
  const std::optional<std::string> bytes = support::read_file_bytes(path);
  if (!bytes)
    throw CatalogueMissing("Open-source component catalogue is missing at canonical path: " +
                           path.string());
  // Parsing with exceptions off gives a discarded value on malformed input, so bad JSON and a top
  // level that is not an object end in the same runtime_error.
  const nlohmann::ordered_json value = nlohmann::ordered_json::parse(*bytes, nullptr, false);
  if (value.is_discarded() || !value.is_object())
    throw std::runtime_error("Open-source component catalogue is not valid JSON: " + path.string());
  return to_template(value);
}

// The mutex is held during the read, so callers that arrive together read the file once. `kept` is
// assigned only after the read returns; a throw leaves it null, and the next call tries again.
std::shared_ptr<const framework::TemplateData> component_data() {
  static std::mutex mutex;
  static std::shared_ptr<const framework::TemplateData> kept;
  std::lock_guard lock(mutex);
  if (!kept)
    kept = std::make_shared<const framework::TemplateData>(
        read_component_catalogue(settings().base_dir));
  return kept;
}

}  // namespace tarvelo::core
