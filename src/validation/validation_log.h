// What a stored validation run writes besides the run itself: the invoice's
// XML status and status text, and the per-level lines of the XML log
// (`tarvelo.xml`, xml_validation.log).
//
// Thread-safe (the loggers are).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "validation/validation_result.h"

namespace tarvelo::validation {

// "valid" when the result is overall valid, else "invalid".
std::string_view xml_validation_status_of(const ValidationResult& result);

// The invoice's xml_validation_errors: "Validācijas statusi:" and one
// "<label>: <status label>" line per status entry, "Kļūdas:" and the errors,
// "Brīdinājumi:" and the warnings, each block only when it has lines, all
// joined by line breaks.
std::string xml_validation_status_text(const ValidationResult& result);

// For each level in order: each error of its section at warning level as
// "invoice_id=<id> validation_level=<key> error=<text>", each warning at info
// level as "invoice_id=<id> validation_level=<key> warning=<text>".
void log_validation_result(std::int64_t invoice_id, const ValidationResult& result);

}  // namespace tarvelo::validation
