// The external validation hook's standing answer.
#include "documents/external_xml_validator.h"

namespace tarvelo::documents {

validation::ExternalValidation validate_xml_external(const std::filesystem::path&) {
  return {false, std::string(EXTERNAL_VALIDATION_SKIPPED),
          std::string(EXTERNAL_VALIDATION_SKIPPED_MESSAGE)};
}

}  // namespace tarvelo::documents
