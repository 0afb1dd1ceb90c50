// Sections, their derived status and the merged result.
#include "validation/validation_result.h"

#include <algorithm>
#include <string>

namespace tarvelo::validation {
namespace {

// The status value, label and badge class shown for one section state.
struct StatusLook {
  std::string_view status;
  std::string_view label;
  std::string_view css_class;
};
constexpr StatusLook LOOKS[] = {
    {STATUS_VALID, "OK", "badge-paid"},
    {STATUS_INVALID, "Kļūda", "badge-cancelled"},
    {STATUS_WARNING, "Brīdinājums", "badge-due-soon"},
    {STATUS_NOT_CONFIGURED, "Nav konfigurēts", "badge-draft"},
};

// status_of yields only the four listed values, so make_section never relies on the fallback
// below.
const StatusLook& look_of(std::string_view status) {
  for (const StatusLook& look : LOOKS) {
    if (look.status == status) return look;
  }
  // LOOKS[2] is the STATUS_WARNING entry, so reordering LOOKS changes what an unknown status looks
  // like.
  return LOOKS[2];
}

// The order of the checks settles ties: invalid wins over warnings, and warnings win over valid.
// For example, configured with valid true and one warning gives warning, and configured with no
// verdict and no warnings also gives warning.
std::string_view status_of(bool configured, std::optional<bool> valid, bool has_warnings) {
  if (!configured) return STATUS_NOT_CONFIGURED;
  if (valid == false) return STATUS_INVALID;
  if (has_warnings) return STATUS_WARNING;
  if (valid == true) return STATUS_VALID;
  return STATUS_WARNING;
}

}  // namespace

// Key and label of each level, in level order.
constexpr std::string_view LEVEL_NAMES[][2] = {
    {"basic", "Pamata validācija"},
    {"syntax", "XML syntax"},
    {"xsd", "UBL 2.1 XSD"},
    {"en16931", "EN16931"},
    {"peppol", "Peppol BIS Billing 3.0 pre-check"},
};

// The enum's value is used as the row index, so the rows of LEVEL_NAMES must follow the order of
// Level.
std::string_view level_key(Level level) { return LEVEL_NAMES[static_cast<int>(level)][0]; }

std::string_view section_label(Level level) { return LEVEL_NAMES[static_cast<int>(level)][1]; }

ValidationSection make_section(std::string_view label, bool configured, std::optional<bool> valid,
                               std::vector<std::string> errors, std::vector<std::string> warnings) {
  // The warning flag is read here, before the vectors are moved into the section.
  const StatusLook& look = look_of(status_of(configured, valid, !warnings.empty()));
  return {std::string(label),
          configured,
          valid,
          std::string(look.status),
          std::string(look.label),
          std::string(look.css_class),
          std::move(errors),
          std::move(warnings)};
}

ValidationSection section_from_answer(std::string_view label, LevelAnswer answer) {
  return make_section(label, answer.configured, answer.is_valid, std::move(answer.errors),
                      std::move(answer.warnings));
}

ValidationSection not_configured_section(std::string_view label) {
  // The section is not configured, has no verdict, and its one text is a warning, so it never
  // makes the result invalid.
  return make_section(label, false, std::nullopt, {},
                      {std::string(label) + " validācija nav konfigurēta."});
}

ValidationSection not_run_section(std::string_view label, std::string_view reason) {
  // The section is configured but has no verdict, so its warning text gives it the warning status
  // and it does not make the result invalid.
  return make_section(label, true, std::nullopt, {},
                      {std::string(label) + " validācija netika veikta: " + std::string(reason)});
}

ValidationSection crash_section(std::string_view label) {
  // The section is configured with valid false, so a crashed level makes the whole result invalid.
  return make_section(
      label, true, false,
      {std::string(label) + " validācija neizdevās. Lūdzu, pārbaudiet rēķina datus vai mēģiniet "
                            "vēlreiz."},
      {});
}

std::optional<ValidationSection>& ValidationResult::section(Level level) {
  switch (level) {
    case Level::basic:
      return basic;
    case Level::syntax:
      return syntax;
    case Level::xsd:
      return xsd;
    case Level::en16931:
      return en16931;
    case Level::peppol:
      return peppol;
  }
  // This line is reached only for a value outside the five enumerators, and it falls back to
  // basic.
  return basic;
}

const std::optional<ValidationSection>& ValidationResult::section(Level level) const {
  // The non-const overload only picks a member, so casting away const here changes nothing.
  return const_cast<ValidationResult*>(this)->section(level);
}

void append_unique(std::vector<std::string>& into, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    // Each text is found by a linear search, so merging is quadratic in the list length;
    // duplicates inside texts itself are also dropped, keeping the first one.
    if (std::find(into.begin(), into.end(), text) == into.end()) into.push_back(text);
  }
}

ValidationUiStatus ui_status_of(Level level, const ValidationSection& section) {
  // A section without a class, as some refusal sections have, shows "badge-draft" on its status
  // line.
  return {std::string(level_key(level)),
          section.label,
          section.status,
          section.status_label,
          section.css_class.value_or("badge-draft"),
          section.errors,
          section.warnings};
}

ValidationResult result_from_sections(std::array<ValidationSection, 5> sections) {
  ValidationResult result;
  bool valid = true;
  // sections[i] is taken as the section of LEVELS[i], so the array must be in level order.
  for (std::size_t i = 0; i < LEVELS.size(); ++i) {
    const ValidationSection& section = sections[i];
    // Only a configured section with an explicit false counts against the verdict; for example,
    // valid, valid, crashed, not configured and not run give overall false because of the crashed
    // section alone.
    if (section.configured && section.valid == false) valid = false;
    append_unique(result.errors, section.errors);
    append_unique(result.warnings, section.warnings);
    result.ui_statuses.push_back(ui_status_of(LEVELS[i], section));
    // The section is moved in last because the lines above still read it.
    result.section(LEVELS[i]) = std::move(sections[i]);
  }
  result.overall_valid = valid;
  // is_valid is set together with overall_valid so that the two stay equal.
  result.is_valid = valid;
  return result;
}

}  // namespace tarvelo::validation
