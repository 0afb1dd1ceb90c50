// The current-validity rule and its per-object cache.
#include "clients/vies_validity.h"

#include "clients/vat_service.h"

namespace tarvelo::clients {

bool is_current_vies_validation_valid(const ViesValidityFacts& facts,
                                      const ViesEvidenceLookup& lookup) {
  // Any status other than valid is false at once, without a lookup.
  if (facts.status != VAT_STATUS_VALID) return false;
  const ViesIdentity current = normalized_vies_identity(facts.country_code, facts.vat_number);
  if (current.country_code.empty() || current.vat_number.empty()) return false;
  // A recorded identity that matches decides yes without asking the lookup for the evidence row.
  if (facts.validated_identity && same_vies_identity(*facts.validated_identity, current)) {
    return true;
  }
  // Without a saved row, a check time or a lookup there is no evidence to consult, so the answer
  // is false.
  if (!facts.saved || !facts.checked_at || !lookup) return false;
  std::optional<ViesEvidenceFacts> evidence = lookup(*facts.checked_at, facts.status);
  if (!evidence || evidence->validation_status != VAT_STATUS_VALID) return false;
  return same_vies_identity(normalized_vies_identity(evidence->country_code, evidence->vat_number),
                            current);
}

bool ViesValidityCache::decide(const ViesValidityFacts& facts, const ViesEvidenceLookup& lookup) {
  Key key{facts.status, facts.checked_at,
          normalized_vies_identity(facts.country_code, facts.vat_number), facts.validated_identity};
  // The lookup is not part of the key, so an equal key returns the stored answer even when a
  // different lookup is passed.
  if (key_ && *key_ == key) return value_;
  value_ = is_current_vies_validation_valid(facts, lookup);
  key_ = std::move(key);
  return value_;
}

}  // namespace tarvelo::clients
