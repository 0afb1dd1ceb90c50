// Schema choice and the answers of the XSD level.
#include "validation/xsd_validator.h"

#include <system_error>

#include "validation/syntax_validator.h"
#include "validation/ubl_document.h"
#include "xml/xsd_schema.h"

namespace tarvelo::validation {

// A document that does not parse counts as configured and invalid. A missing or unloadable schema
// gives not configured, no verdict and a message in the last slot.
LevelAnswer validate_ubl_xsd(std::string_view document, const RuleFiles& files) {
  std::optional<xml::Document> parsed;
  try {
    parsed.emplace(parse_document(document));
  } catch (const xml::XmlError& e) {
    return {true, false, {syntax_error_message(e.what())}, {}};
  }
  // Any root namespace other than the CreditNote one, an empty one included, selects the Invoice
  // schema.
  const std::filesystem::path& schema_path = parsed->root_namespace() == UBL_CREDIT_NOTE_NAMESPACE
                                                 ? files.credit_note_xsd
                                                 : files.invoice_xsd;
  // The error_code overload keeps exists from throwing on an unreadable path; such a path is
  // treated as missing.
  std::error_code ec;
  if (schema_path.empty() || !std::filesystem::exists(schema_path, ec)) {
    return {false, std::nullopt, {}, {"UBL 2.1 XSD validācija nav konfigurēta."}};
  }
  std::shared_ptr<const xml::XsdSchema> schema;
  try {
    // The returned shared pointer keeps the parsed schema alive for the whole validation below.
    schema = xml::shared_schema_cache().get(schema_path);
  } catch (const xml::SchemaLoadError& e) {
    return {
        false, std::nullopt, {}, {std::string("UBL 2.1 XSD shēmu neizdevās ielādēt: ") + e.what()}};
  }
  xml::XsdSchema::Outcome outcome = schema->validate(*parsed);
  return {true, outcome.valid, std::move(outcome.errors), {}};
}

}  // namespace tarvelo::validation
