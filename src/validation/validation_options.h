// What the validation levels read besides the document: the rule files, the
// endpoint switch and the XSLT processor. validation_options() takes them
// from the installed settings; tests build their own.
//
// Plain values; safe to copy and to share read-only between threads.
#pragma once

#include <filesystem>

#include "validation/validation_result.h"
#include "xml/xslt_runner.h"

namespace tarvelo::validation {

struct RuleFiles {
  std::filesystem::path invoice_xsd;      // UBL_INVOICE_XSD_PATH
  std::filesystem::path credit_note_xsd;  // UBL_CREDIT_NOTE_XSD_PATH
  std::filesystem::path en16931_xslt;     // EN16931_SCHEMATRON_XSLT_PATH
  std::filesystem::path peppol_ruleset;   // PEPPOL_BIS_RULESET_PATH (only its presence counts)
};

struct ValidationOptions {
  RuleFiles rule_files;
  // E_INVOICE_INCLUDE_ENDPOINT_ID: whether the Peppol pre-check asks for endpoints.
  bool include_endpoint_id = true;
  xml::XsltProcessor xslt;
};

// From core::settings(); throws std::logic_error when no settings are installed.
ValidationOptions validation_options();

// Whether the rule file a level reads exists (the XSD level reads the credit
// note schema for a credit note); the basic and syntax levels need none.
bool level_has_rule_files(Level level, const RuleFiles& files, bool credit_note = false);

}  // namespace tarvelo::validation
