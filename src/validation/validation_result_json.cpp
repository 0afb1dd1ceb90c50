// Writing and reading the stored form of a validation result.
#include "validation/validation_result_json.h"

#include <stdexcept>

namespace tarvelo::validation {
namespace {

using ordered = nlohmann::ordered_json;
using json = nlohmann::json;

ordered texts(const std::vector<std::string>& list) {
  // An array is built even for an empty list, so errors and warnings are always written as [] and
  // never left out.
  ordered out = ordered::array();
  for (const std::string& text : list) out.push_back(text);
  return out;
}

std::vector<std::string> read_texts(const json& value, const char* key) {
  std::vector<std::string> out;
  auto it = value.find(key);
  if (it == value.end() || it->is_null()) return out;
  // get_ref throws json::type_error when the value is not an array, and get<std::string> throws
  // when an item is not a string; the public readers turn both into std::invalid_argument.
  for (const json& item : it->get_ref<const json::array_t&>())
    out.push_back(item.get<std::string>());
  return out;
}

std::string read_text(const json& value, const char* key) {
  auto it = value.find(key);
  // A missing or null key reads as an empty string, and a value of another type throws
  // json::type_error.
  return it == value.end() || it->is_null() ? std::string() : it->get<std::string>();
}

bool read_bool(const json& value, const char* key) {
  auto it = value.find(key);
  // A missing or null key is false, and a non-boolean value throws json::type_error instead of
  // being converted.
  return it != value.end() && !it->is_null() && it->get<bool>();
}

std::optional<std::string> read_optional_text(const json& value, const char* key) {
  auto it = value.find(key);
  if (it == value.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<ValidationSection> read_section(const json& value, std::string_view key) {
  auto it = value.find(std::string(key));
  // A missing, null or empty value, including the {} that to_json writes for an absent section,
  // reads back as no section, so absent sections survive a round trip.
  if (it == value.end() || it->is_null() || it->empty()) return std::nullopt;
  const json& s = *it;
  // This std::invalid_argument is not a json::exception, so validation_result_from_json passes it
  // on with this text instead of wrapping it.
  if (!s.is_object()) throw std::invalid_argument("a section is not an object");
  ValidationSection section;
  section.label = read_text(s, "label");
  section.configured = read_bool(s, "configured");
  // A null or missing "valid" gives no verdict, which matches the null that to_json writes for
  // one.
  if (auto v = s.find("valid"); v != s.end() && !v->is_null()) section.valid = v->get<bool>();
  section.status = read_text(s, "status");
  section.status_label = read_text(s, "status_label");
  section.css_class = read_optional_text(s, "css_class");
  section.errors = read_texts(s, "errors");
  section.warnings = read_texts(s, "warnings");
  return section;
}

// The keys sections and status lines end with.
template <class Record>
void put_status(ordered& out, const Record& record) {
  out["status"] = record.status;
  out["status_label"] = record.status_label;
  // css_class is left out when there is none, and read_optional_text reads it back as nothing.
  if (record.css_class) out["css_class"] = *record.css_class;
  out["errors"] = texts(record.errors);
  out["warnings"] = texts(record.warnings);
}

}  // namespace

ordered to_json(const ValidationSection& section) {
  // ordered_json keeps keys in insertion order, so the stored text lists them in the order written
  // here.
  ordered out;
  out["label"] = section.label;
  out["configured"] = section.configured;
  // No verdict is stored as an explicit null instead of being left out.
  out["valid"] = section.valid ? ordered(*section.valid) : ordered(nullptr);
  put_status(out, section);
  return out;
}

ordered to_json(const ValidationUiStatus& status) {
  ordered out;
  out["key"] = status.key;
  out["label"] = status.label;
  put_status(out, status);
  return out;
}

ordered to_json(const ValidationResult& result) {
  ordered out;
  out["overall_valid"] = result.overall_valid;
  out["is_valid"] = result.is_valid;
  for (Level level : LEVELS) {
    const auto& section = result.section(level);
    // Every level key is always written, and an absent section becomes an empty object.
    out[std::string(level_key(level))] = section ? to_json(*section) : ordered::object();
  }
  out["errors"] = texts(result.errors);
  out["warnings"] = texts(result.warnings);
  ordered statuses = ordered::array();
  for (const ValidationUiStatus& status : result.ui_statuses) statuses.push_back(to_json(status));
  out["ui_statuses"] = std::move(statuses);
  // system_error is written only when it is true, and read_bool reads its absence as false.
  if (result.system_error) out["system_error"] = true;
  if (result.external) {
    out["external"] = {{"enabled", result.external->enabled},
                       {"status", result.external->status},
                       {"message", result.external->message}};
  }
  return out;
}

ValidationUiStatus ui_status_from_json(const json& value) {
  if (!value.is_object()) throw std::invalid_argument("a status line is not an object");
  try {
    return {read_text(value, "key"),
            read_text(value, "label"),
            read_text(value, "status"),
            read_text(value, "status_label"),
            read_optional_text(value, "css_class"),
            read_texts(value, "errors"),
            read_texts(value, "warnings")};
  } catch (const json::exception& e) {
    // Only json errors are wrapped here, while the object check above throws its own message.
    throw std::invalid_argument(std::string("not a validation status line: ") + e.what());
  }
}

ValidationResult validation_result_from_json(const json& value) {
  if (!value.is_object()) throw std::invalid_argument("a validation result is not an object");
  try {
    ValidationResult result;
    result.overall_valid = read_bool(value, "overall_valid");
    // A record without is_valid takes the value of overall_valid, which keeps the two equal.
    result.is_valid =
        value.contains("is_valid") ? read_bool(value, "is_valid") : result.overall_valid;
    // The level keys come from level_key, which is also what to_json writes.
    for (Level level : LEVELS) result.section(level) = read_section(value, level_key(level));
    result.errors = read_texts(value, "errors");
    result.warnings = read_texts(value, "warnings");
    // A missing or null ui_statuses gives an empty list, while a value that is not an array throws
    // and is wrapped below.
    if (auto it = value.find("ui_statuses"); it != value.end() && !it->is_null()) {
      for (const json& item : it->get_ref<const json::array_t&>()) {
        result.ui_statuses.push_back(ui_status_from_json(item));
      }
    }
    result.system_error = read_bool(value, "system_error");
    // external is read only when it is an object, and any other value is ignored instead of
    // refused.
    if (auto it = value.find("external"); it != value.end() && it->is_object()) {
      result.external = ExternalValidation{read_bool(*it, "enabled"), read_text(*it, "status"),
                                           read_text(*it, "message")};
    }
    return result;
  } catch (const json::exception& e) {
    throw std::invalid_argument(std::string("not a validation result: ") + e.what());
  }
}

ValidationResult parse_validation_result(std::string_view text) {
  // With exceptions turned off, bad JSON gives a discarded value instead of a throw, so it reaches
  // the caller as std::invalid_argument like a bad structure does.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) throw std::invalid_argument("validation result is not JSON");
  return validation_result_from_json(value);
}

}  // namespace tarvelo::validation
