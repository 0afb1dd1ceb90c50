// The UBL 2.1 XSD level: the document validated against the Invoice or the
// CreditNote schema (chosen by the root's namespace). Parsed schemas are kept
// in the process's shared schema cache (xml/xsd_schema.h): at most 4, by
// path, for the life of the process; each call validates with a context of
// its own.
//
// Thread-safe; never throws for a bad document or a missing schema.
#pragma once

#include <string_view>

#include "validation/validation_options.h"
#include "validation/validation_result.h"

namespace tarvelo::validation {

// Not well-formed: configured, invalid, the syntax error. Schema file
// missing: not configured, "UBL 2.1 XSD validācija nav konfigurēta.". Schema
// unreadable: not configured, "UBL 2.1 XSD shēmu neizdevās ielādēt: " and the
// error. Otherwise configured, the verdict and libxml2's error log.
LevelAnswer validate_ubl_xsd(std::string_view document, const RuleFiles& files);

}  // namespace tarvelo::validation
