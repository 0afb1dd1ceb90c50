// The EN 16931 level: the published EN 16931 validation stylesheet for UBL
// run on the document by the XSLT processor (the long-lived worker of
// xml/xslt_worker.h, which compiles the stylesheet once while its file stays
// the same, with its time limit), and the failed assertions of its SVRL report
// turned into errors.
//
// Thread-safe; never throws: a missing stylesheet answers not configured, any
// other failure (the processor, the time limit, an unreadable report) answers
// invalid with "EN16931 Schematron validācija neizdevās: " and its text.
#pragma once

#include <string_view>

#include "validation/validation_options.h"
#include "validation/validation_result.h"

namespace tarvelo::validation {

// Rules whose failed assertions are dropped (EN16931_NON_BLOCKING_RULE_IDS).
inline constexpr std::string_view EN16931_NON_BLOCKING_RULE_IDS[] = {"UBL-CR-652"};

// The Latvian text that replaces the report's for a rule (EN16931_RULE_MESSAGES),
// or nothing.
std::optional<std::string_view> en16931_rule_message(std::string_view rule_id);

// Configured; valid exactly when the report has no failed assertion that
// counts; one error per such assertion, in report order: the rule id (its
// `id`, else the first [RULE-ID] of its text), ": " and its text unless the
// text already names the rule. Throws xml::XmlError for a report that cannot
// be read.
LevelAnswer en16931_answer_from_report(std::string_view svrl_report);

LevelAnswer validate_en16931_schematron(std::string_view document,
                                        const ValidationOptions& options);

}  // namespace tarvelo::validation
