// The XML syntax level: whether the document is well-formed (parsed with no
// network, no document type declaration and a size cap).
//
// Pure; thread-safe; never throws for a bad document.
#pragma once

#include <string>
#include <string_view>

#include "validation/validation_result.h"

namespace tarvelo::validation {

// "XML sintakses kļūda: " followed by the parser's message.
std::string syntax_error_message(std::string_view parser_message);

// Configured and valid, or configured, invalid and the syntax error.
LevelAnswer validate_xml_syntax(std::string_view document);

}  // namespace tarvelo::validation
