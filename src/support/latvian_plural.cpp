// Number agreement of Latvian counts.
#include "support/latvian_plural.h"

namespace tarvelo::support {

bool is_latvian_singular(std::int64_t count) {
  // The last digits decide, whatever the sign.
  const std::int64_t n = count < 0 ? -(count % 100) : count % 100;
  return n % 10 == 1 && n != 11;
}

std::string_view latvian_noun(std::int64_t count, std::string_view singular,
                              std::string_view plural) {
  return is_latvian_singular(count) ? singular : plural;
}

std::string latvian_count(std::int64_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(latvian_noun(count, singular, plural));
}

}  // namespace tarvelo::support
