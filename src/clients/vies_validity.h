// The current-validity rule: whether a client's stored `valid` VIES status
// still belongs to its current country and VAT number. There is no expiry by
// age: a `valid` stands while the identity it was made for is the client's.
//
// The rule works on plain facts about the client and asks the caller for the
// evidence row of the last check only when the in-memory identity cannot
// decide. ViesValidityCache keeps one decision per client object so that a
// list of clients costs no repeated lookups. Pure functions; a cache belongs to
// its client object and is used from that object's thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "clients/vat_number.h"

namespace tarvelo::clients {

struct ViesValidityFacts {
  std::string status;        // stored vat_validation_status
  std::string country_code;  // the client's current country
  std::string vat_number;    // the client's current VAT number
  // The identity the last check on this object was made for, if one was.
  std::optional<ViesIdentity> validated_identity;
  bool saved = false;                                               // the client has a row
  std::optional<std::chrono::system_clock::time_point> checked_at;  // vat_validation_checked_at
};

// The evidence row of one check.
struct ViesEvidenceFacts {
  std::string validation_status;
  std::string country_code;
  std::string vat_number;
};

// Finds the evidence row the client's stored result came from: the client's
// row whose checked_at equals the given time and whose validation_status is
// the given stored status (the first match among prefetched rows, newest
// first, when the caller has them, else the latest created such row, ties by
// the highest id); nothing for none. Another attempt of the same second
// (one that could not reach VIES and left the result as it was) has another
// status and never stands in for it.
using ViesEvidenceLookup = std::function<std::optional<ViesEvidenceFacts>(
    std::chrono::system_clock::time_point, std::string_view)>;

// The rule: the status must be `valid` and the current identity complete; then
// a matching identity recorded on the object decides yes; otherwise a saved,
// checked client's evidence row of that check must be `valid` and made for the
// current identity ("GR" and "EL" counting as one country).
bool is_current_vies_validation_valid(const ViesValidityFacts& facts,
                                      const ViesEvidenceLookup& lookup);

class ViesValidityCache {
 public:
  // The rule's answer; decided afresh only when the status, the check time,
  // the current identity or the recorded identity differ from the last call's.
  bool decide(const ViesValidityFacts& facts, const ViesEvidenceLookup& lookup);

  // Forgets the decision.
  void clear() { key_.reset(); }

 private:
  struct Key {
    std::string status;
    std::optional<std::chrono::system_clock::time_point> checked_at;
    ViesIdentity current;
    std::optional<ViesIdentity> recorded;
    bool operator==(const Key&) const = default;
  };
  std::optional<Key> key_;
  bool value_ = false;
};

}  // namespace tarvelo::clients
