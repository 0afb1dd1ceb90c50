// Parsing XML that comes from outside the program (a service's answers and
// descriptions, uploaded files): no network access, no document type
// declaration (so no external DTD, no entity declarations and nothing to
// substitute), no XInclude, and a cap on the size of the input.
//
// Thread safety: may be called from any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "xml/document.h"

namespace tarvelo::xml {

struct ParseLimits {
  // Inputs larger than this are refused before parsing.
  std::size_t max_bytes = 4 * 1024 * 1024;
};

// The parsed document. Throws XmlError for input over the size cap, input that
// is not well-formed, and any document that carries a document type declaration.
Document parse_untrusted_xml(std::string_view bytes, const ParseLimits& limits = {});

// Prepares libxml2 for use from several threads; every helper of this module
// calls it, so callers need not. Idempotent and thread-safe.
void ensure_xml_library();

}  // namespace tarvelo::xml
