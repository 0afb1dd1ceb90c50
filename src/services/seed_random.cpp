// SeedRandom: the generator behind the reproducible test data.
#include "services/seed_random.h"

#include <string>

#include "support/crypto.h"

namespace tarvelo::services {
namespace {

std::seed_seq::result_type word(const std::string& hex, std::size_t index) {
  return static_cast<std::seed_seq::result_type>(std::stoul(hex.substr(index * 8, 8), nullptr, 16));
}

}  // namespace

SeedRandom::SeedRandom(std::string_view seed_text) {
  // std::seed_seq's mixing is specified exactly, so the state is portable.
  const std::string digest = support::sha256_hex(seed_text);
  std::seed_seq seed{word(digest, 0), word(digest, 1), word(digest, 2), word(digest, 3),
                     word(digest, 4), word(digest, 5), word(digest, 6), word(digest, 7)};
  engine_.seed(seed);
}

double SeedRandom::fraction() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

std::int64_t SeedRandom::between(std::int64_t low, std::int64_t high) {
  const std::uint64_t span = static_cast<std::uint64_t>(high - low) + 1;
  if (span == 0) return static_cast<std::int64_t>(engine_());
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t value;
  do value = engine_();
  while (value >= limit);
  return low + static_cast<std::int64_t>(value % span);
}

}  // namespace tarvelo::services
