/*
 * Checks when a VIES "valid" status may be trusted: an in-memory identity from the check decides
 * alone, while a stored status needs matching evidence from a lookup, and a cache decides again
 * only when its facts change. The Lookup stub answers one evidence row and counts its calls, so
 * each test can show whether the lookup ran.
 */
#include "clients/vies_validity.h"

#include <gtest/gtest.h>

namespace tarvelo::clients {
namespace {
using std::chrono::system_clock;

// A fixed check time, 470000 hours after the clock's epoch; the Lookup stub answers only for
// exactly this time, so facts built by saved_valid_client line up with it.
const system_clock::time_point kChecked = system_clock::time_point(std::chrono::hours(470000));

// Facts that meet every stored-status condition (status "valid", saved, checked at kChecked), so
// each case below breaks just one of them.
ViesValidityFacts saved_valid_client(std::string country, std::string number) {
  ViesValidityFacts facts;
  facts.status = "valid";
  facts.country_code = std::move(country);
  facts.vat_number = std::move(number);
  facts.saved = true;
  facts.checked_at = kChecked;
  return facts;
}

// A lookup that answers one evidence row for kChecked and counts its calls.
struct Lookup {
  // Returned only for kChecked with status "valid"; any other time or status gets nullopt, and an
  // empty row also means no evidence.
  std::optional<ViesEvidenceFacts> row;
  int calls = 0;
  // The lambda captures this, so the Lookup must outlive every use of the function it returns.
  ViesEvidenceLookup fn() {
    return [this](system_clock::time_point at,
                  std::string_view status) -> std::optional<ViesEvidenceFacts> {
      ++calls;
      return at == kChecked && status == "valid" ? row : std::nullopt;
    };
  }
};

TEST(ViesValidity, InMemoryIdentityDecidesWithoutLookingUpEvidence) {
  // The stored country is lower case and the number has blanks and dots; the test expects it to
  // match the identity anyway.
  ViesValidityFacts facts = saved_valid_client("de", "DE 123.456.789");
  facts.validated_identity = ViesIdentity{"DE", "DE123456789"};
  Lookup lookup;
  EXPECT_TRUE(is_current_vies_validation_valid(facts, lookup.fn()));
  EXPECT_EQ(lookup.calls, 0);
}

TEST(ViesValidity, StoredValidStandsOnlyWithValidEvidenceForTheSameNumber) {
  struct Case {
    const char* what;
    ViesValidityFacts facts;
    std::optional<ViesEvidenceFacts> row;
    bool expected;
  };
  // Greek numbers carry the EL prefix while the country code is GR; evidence filed under EL must
  // still count.
  ViesValidityFacts greek = saved_valid_client("GR", "EL123456789");
  ViesValidityFacts not_valid = saved_valid_client("DE", "DE123456789");
  not_valid.status = "invalid";
  ViesValidityFacts unsaved = saved_valid_client("DE", "DE123456789");
  unsaved.saved = false;
  ViesValidityFacts unchecked = saved_valid_client("DE", "DE123456789");
  unchecked.checked_at.reset();
  // A number that is only a blank counts as no number at all.
  ViesValidityFacts no_number = saved_valid_client("DE", " ");
  // The number was edited after the check: the evidence still matches the old number, but the test
  // expects false.
  ViesValidityFacts changed = saved_valid_client("DE", "DE999999999");
  changed.validated_identity = ViesIdentity{"DE", "DE123456789"};
  const Case cases[] = {
      {"same number", saved_valid_client("DE", "DE123456789"),
       ViesEvidenceFacts{"valid", "de", "de123456789"}, true},
      {"other number", saved_valid_client("DE", "DE123456789"),
       ViesEvidenceFacts{"valid", "DE", "DE987654321"}, false},
      {"evidence not valid", saved_valid_client("DE", "DE123456789"),
       ViesEvidenceFacts{"unavailable", "DE", "DE123456789"}, false},
      {"no evidence", saved_valid_client("DE", "DE123456789"), std::nullopt, false},
      {"Greek evidence under EL", greek, ViesEvidenceFacts{"valid", "EL", "EL123456789"}, true},
      {"status not valid", not_valid, ViesEvidenceFacts{"valid", "DE", "DE123456789"}, false},
      {"not saved", unsaved, ViesEvidenceFacts{"valid", "DE", "DE123456789"}, false},
      {"no check time", unchecked, ViesEvidenceFacts{"valid", "DE", "DE123456789"}, false},
      {"no number", no_number, ViesEvidenceFacts{"valid", "DE", ""}, false},
      {"number changed since the check", changed, ViesEvidenceFacts{"valid", "DE", "DE123456789"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Aggregate initialisation sets row from the case and starts calls at 0.
    Lookup lookup{c.row};
    EXPECT_EQ(is_current_vies_validation_valid(c.facts, lookup.fn()), c.expected);
  }
}

TEST(ViesValidity, CacheDecidesAgainOnlyWhenItsFactsChange) {
  ViesValidityFacts facts = saved_valid_client("DE", "DE123456789");
  Lookup lookup{ViesEvidenceFacts{"valid", "DE", "DE123456789"}};
  ViesValidityCache cache;
  EXPECT_TRUE(cache.decide(facts, lookup.fn()));
  // The same facts again: the result comes from the cache, so the lookup count stays at 1.
  EXPECT_TRUE(cache.decide(facts, lookup.fn()));
  EXPECT_EQ(lookup.calls, 1);
  facts.vat_number = "DE 123 456 789";  // same identity once normalised
  EXPECT_TRUE(cache.decide(facts, lookup.fn()));
  EXPECT_EQ(lookup.calls, 1);
  facts.vat_number = "DE987654321";
  // A different number makes the cache decide again; that fresh lookup finds no matching row.
  EXPECT_FALSE(cache.decide(facts, lookup.fn()));
  EXPECT_EQ(lookup.calls, 2);
  facts.vat_number = "DE123456789";
  // The number is back to the evidenced one, but status "invalid" alone makes the decision false.
  facts.status = "invalid";
  EXPECT_FALSE(cache.decide(facts, lookup.fn()));
}

}  // namespace
}  // namespace tarvelo::clients
