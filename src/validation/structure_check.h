// The structure part of the basic level: the root is a UBL 2.1 Invoice or
// CreditNote and every element the export relies on is present (present
// counts, even when empty).
//
// Pure; thread-safe; never throws for a bad document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::validation {

// The Latvian errors, in the order of the required paths; none when the
// structure is complete. A document that is not well-formed gives only its
// syntax error, an unsupported root only "XML saknes elements nav atbalstīts
// UBL 2.1 Invoice vai CreditNote.".
std::vector<std::string> check_ubl_structure(std::string_view document);

}  // namespace tarvelo::validation
