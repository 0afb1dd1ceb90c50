// The record of one e-invoice validation: a section per level (basic, XML
// syntax, UBL 2.1 XSD, EN 16931, Peppol pre-check), the merged errors and
// warnings, and the status lines pages and JSON answers show. It holds texts,
// truth values, optional values and lists only, so that it is stored as JSON
// unchanged (validation_result_json.h).
//
// Plain values; safe to copy and to hand between threads.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::validation {

// The levels in their fixed order.
enum class Level { basic, syntax, xsd, en16931, peppol };
inline constexpr std::array<Level, 5> LEVELS = {Level::basic, Level::syntax, Level::xsd,
                                                Level::en16931, Level::peppol};
// "basic", "syntax", "xsd", "en16931", "peppol".
std::string_view level_key(Level level);
// SECTION_LABELS: "Pamata validācija", "XML syntax", "UBL 2.1 XSD", "EN16931",
// "Peppol BIS Billing 3.0 pre-check".
std::string_view section_label(Level level);

// Section states.
inline constexpr std::string_view STATUS_VALID = "valid";
inline constexpr std::string_view STATUS_INVALID = "invalid";
inline constexpr std::string_view STATUS_WARNING = "warning";
inline constexpr std::string_view STATUS_NOT_CONFIGURED = "not_configured";

// What one checker answers.
struct LevelAnswer {
  bool configured = false;       // whether the level could run (its rule files exist)
  std::optional<bool> is_valid;  // true, false, or no verdict
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

struct ValidationSection {
  std::string label;
  bool configured = false;
  std::optional<bool> valid;
  std::string status;        // one of the STATUS_ values
  std::string status_label;  // "OK", "Kļūda", "Brīdinājums", "Nav konfigurēts"
  // "badge-paid", "badge-cancelled", "badge-due-soon", "badge-draft"; the
  // sections of a few refusals carry none.
  std::optional<std::string> css_class;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// A section with status, label and class derived from the verdict: not
// configured, else `valid` false -> invalid, else any warning -> warning,
// else `valid` true -> valid, else warning.
ValidationSection make_section(std::string_view label, bool configured, std::optional<bool> valid,
                               std::vector<std::string> errors, std::vector<std::string> warnings);
ValidationSection section_from_answer(std::string_view label, LevelAnswer answer);
// "{label} validācija nav konfigurēta.", no verdict.
ValidationSection not_configured_section(std::string_view label);
// Configured, no verdict, "{label} validācija netika veikta: {reason}".
inline constexpr std::string_view NOT_RUN_DEFAULT_REASON = "XML saturs vēl nav ģenerēts.";
ValidationSection not_run_section(std::string_view label,
                                  std::string_view reason = NOT_RUN_DEFAULT_REASON);
// Configured, invalid, "{label} validācija neizdevās. Lūdzu, pārbaudiet
// rēķina datus vai mēģiniet vēlreiz.".
ValidationSection crash_section(std::string_view label);

// One line of the status list. `key` is the level key, "local-<n>" for the
// n-th pre-generation check, or "external".
struct ValidationUiStatus {
  std::string key;
  std::string label;
  std::string status;
  std::string status_label;
  std::optional<std::string> css_class;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// The answer of the external full-validation hook, kept in the result.
struct ExternalValidation {
  bool enabled = false;
  std::string status;
  std::string message;
};

struct ValidationResult {
  bool overall_valid = false;
  bool is_valid = false;  // always equal to overall_valid
  // Nothing stands for an empty record: a level that a refusal came before.
  std::optional<ValidationSection> basic, syntax, xsd, en16931, peppol;
  std::vector<std::string> errors;    // of all sections in level order, each text once
  std::vector<std::string> warnings;  // likewise
  std::vector<ValidationUiStatus> ui_statuses;
  bool system_error = false;                   // a technical failure's result
  std::optional<ExternalValidation> external;  // the external hook's answer, when attached

  std::optional<ValidationSection>& section(Level level);
  const std::optional<ValidationSection>& section(Level level) const;
};

// The result of five made sections: merged lists, the verdict (no configured
// section with `valid` false) and one status line per level, class
// "badge-draft" where a section has none.
ValidationResult result_from_sections(std::array<ValidationSection, 5> sections);

// The status line of a level's section.
ValidationUiStatus ui_status_of(Level level, const ValidationSection& section);

// Appends each text of `texts` that `into` does not hold yet.
void append_unique(std::vector<std::string>& into, const std::vector<std::string>& texts);

}  // namespace tarvelo::validation
