// What the pages and JSON answers say about a document's XML validation:
// its latest stored run and that run's detail status (valid, needs fixes or
// a technical failure) with the errors to show.
//
// Reads through this thread's connection; a run whose stored result cannot
// be read counts as none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "invoices/invoice.h"
#include "invoices/invoice_xml_validation_run.h"

namespace tarvelo::validation {
struct RuleFiles;
}

namespace tarvelo::invoices {

// The document's newest run, or none.
std::optional<InvoiceXmlValidationRun> latest_xml_validation_for(const Invoice& invoice);

struct XmlDetailStatus {
  std::string status;  // "valid", "system_error" or "needs_fix"
  std::string title;
  std::string message;
  std::vector<std::string> errors;
};

// The detail status of a run.
XmlDetailStatus xml_detail_status(const InvoiceXmlValidationRun& run);

// Which of the five validation levels a stored result text ran, so that a
// document checked at two levels is not read as checked at five, each level
// named in Latvian words: "Pārbaudīti visi 5 validācijas līmeņi." or
// "Pārbaudīti 2 no 5 validācijas līmeņiem: <levels>." followed by " Nav
// konfigurēti: <levels>." (only levels whose rule file is missing from
// `files`) and " Izlaisti pēc neizdevušās pārbaudes: <levels>." (levels with
// their rules that a refusal or a failed earlier step kept from running) where
// they apply. `credit_note` picks the XSD of credit notes. Empty for a text
// that holds no level.
std::string validation_levels_text(const std::string& result_json,
                                   const validation::RuleFiles& files, bool credit_note);
// The same with the rule files of the installed settings (none without them).
std::string validation_levels_text(const std::string& result_json, bool credit_note = false);

// The errors of a stored result text: its `errors`, then those of each status
// entry, without empty texts, each once.
std::vector<std::string> validation_result_errors(const std::string& result_json);

}  // namespace tarvelo::invoices
