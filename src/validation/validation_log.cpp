// Status text and log lines of a stored validation.
#include "validation/validation_log.h"

#include <fmt/format.h>

#include <vector>

#include "core/logger.h"

namespace tarvelo::validation {

std::string_view xml_validation_status_of(const ValidationResult& result) {
  // Only overall_valid counts, so a valid result that has warnings is still "valid".
  return result.overall_valid ? "valid" : "invalid";
}

std::string xml_validation_status_text(const ValidationResult& result) {
  std::vector<std::string> lines;
  // The blocks come in a fixed order: statuses, then errors, then warnings; the errors and
  // warnings are the merged, de-duplicated lists.
  if (!result.ui_statuses.empty()) {
    lines.emplace_back("Validācijas statusi:");
    for (const ValidationUiStatus& status : result.ui_statuses) {
      lines.push_back(status.label + ": " + status.status_label);
    }
  }
  if (!result.errors.empty()) {
    lines.emplace_back("Kļūdas:");
    lines.insert(lines.end(), result.errors.begin(), result.errors.end());
  }
  if (!result.warnings.empty()) {
    lines.emplace_back("Brīdinājumi:");
    lines.insert(lines.end(), result.warnings.begin(), result.warnings.end());
  }
  std::string text;
  // Lines are joined with one newline between them and none at the end, and a result with no
  // statuses, errors or warnings gives an empty string; for example, one status and one error give
  // four lines, each heading followed by its line.
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

void log_validation_result(std::int64_t invoice_id, const ValidationResult& result) {
  support::Logger& logger = core::xml_validation_logger();
  // This reads the lists of each section and not the merged lists, so a text shared by two levels
  // is logged once for each level.
  for (Level level : LEVELS) {
    const auto& section = result.section(level);
    // Absent sections, such as the levels after a refusal, write no lines.
    if (!section) continue;
    for (const std::string& error : section->errors) {
      logger.warning(fmt::format("invoice_id={} validation_level={} error={}", invoice_id,
                                 level_key(level), error));
    }
    for (const std::string& warning : section->warnings) {
      logger.info(fmt::format("invoice_id={} validation_level={} warning={}", invoice_id,
                              level_key(level), warning));
    }
  }
}

}  // namespace tarvelo::validation
