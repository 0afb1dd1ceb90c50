// The Peppol level: a pre-check of the Peppol BIS Billing 3.0 rules written
// in the program (28 rules, PEPPOL_RULE_MESSAGES), switched on by the
// presence of the Peppol rule file, whose content is never read. It always
// adds PEPPOL_PRECHECK_WARNING, because it is not the full rule set.
//
// Thread-safe; never throws for a bad document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "validation/validation_options.h"
#include "validation/validation_result.h"

namespace tarvelo::validation {

inline constexpr std::string_view PEPPOL_PRECHECK_WARNING =
    "Pilna Peppol BIS Billing 3.0 Schematron validācija nav izpildīta; šobrīd veikta tikai "
    "Peppol BIS Billing 3.0 pre-check pārbaude.";
inline constexpr std::string_view PEPPOL_CUSTOMIZATION_ID =
    "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0";
inline constexpr std::string_view PEPPOL_PROFILE_ID = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";

// The message of a Peppol rule id, or nothing for an id not among the 28.
std::optional<std::string_view> peppol_rule_message(std::string_view rule_id);
// "<rule id>: <message>".
std::string peppol_error(std::string_view rule_id);

// Whether `code` (two capital letters) is an ISO 3166-1 alpha-2 country code.
bool is_iso_country_code(std::string_view code);

// Rule file missing: not configured, "Peppol BIS Billing 3.0 pre-check nav
// konfigurēts.". Not well-formed: invalid, "PEPPOL validāciju nevar izpildīt,
// jo XML syntax nav derīgs: " and the parser's message (no warning). Otherwise configured,
// valid exactly when no rule failed, the errors in the order found (each
// once) and always the standing warning.
LevelAnswer validate_peppol_bis(std::string_view document, const ValidationOptions& options);

}  // namespace tarvelo::validation
