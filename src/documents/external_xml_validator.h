// The hook for a full external Peppol validation of a written e-invoice. No
// external validator is connected yet, so it always answers that it was
// skipped, whatever ENABLE_EXTERNAL_XML_VALIDATION says.
//
// Pure; thread-safe; never throws.
#pragma once

#include <filesystem>
#include <string_view>

#include "validation/validation_result.h"

namespace tarvelo::documents {

inline constexpr std::string_view EXTERNAL_VALIDATION_SKIPPED = "skipped";
inline constexpr std::string_view EXTERNAL_VALIDATION_SKIPPED_MESSAGE =
    "Pilna ārējā Peppol BIS Billing 3.0 Schematron validācija vēl nav pieslēgta.";

// `enabled` false, status "skipped" and the message above.
validation::ExternalValidation validate_xml_external(const std::filesystem::path& xml_path);

}  // namespace tarvelo::documents
