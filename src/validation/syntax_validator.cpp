// Well-formedness through the safe parser.
#include "validation/syntax_validator.h"

#include "validation/ubl_document.h"

namespace tarvelo::validation {

std::string syntax_error_message(std::string_view parser_message) {
  return "XML sintakses kļūda: " + std::string(parser_message);
}

// The parsed document is thrown away; this level is always configured, and a well-formed document
// gives no errors and no warnings.
LevelAnswer validate_xml_syntax(std::string_view document) {
  try {
    parse_document(document);
    return {true, true, {}, {}};
  } catch (const xml::XmlError& e) {
    // This is the same text that check_ubl_structure reports for the same parse failure.
    return {true, false, {syntax_error_message(e.what())}, {}};
  }
}

}  // namespace tarvelo::validation
