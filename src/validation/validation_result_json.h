// ValidationResult as JSON: the form a validation run stores and the JSON
// answers of the document endpoints carry. Keys keep the record's order:
// overall_valid, is_valid, basic, syntax, xsd, en16931, peppol, errors,
// warnings, ui_statuses, then system_error and external only when set. A
// section is {label, configured, valid, status, status_label, css_class,
// errors, warnings} (css_class only when it has one; an empty record is {}).
//
// Pure functions; thread-safe. Reading throws std::invalid_argument for text
// that is not JSON or not such a record.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "validation/validation_result.h"

namespace tarvelo::validation {

nlohmann::ordered_json to_json(const ValidationResult& result);
nlohmann::ordered_json to_json(const ValidationUiStatus& status);
nlohmann::ordered_json to_json(const ValidationSection& section);

// Missing keys keep their defaults, so older stored runs still read.
ValidationResult validation_result_from_json(const nlohmann::json& value);
// The stored JSON text.
ValidationResult parse_validation_result(std::string_view text);
ValidationUiStatus ui_status_from_json(const nlohmann::json& value);

}  // namespace tarvelo::validation
