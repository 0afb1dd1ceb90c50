// The pseudo-random draws of the test-data generator: a 64-bit Mersenne
// Twister seeded from the SHA-256 of a seed text, with draws of our own (the
// standard library's distributions differ between implementations), so that
// one seed text always gives the same data. Not for anything secret.
#pragma once

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace tarvelo::services {

class SeedRandom {
 public:
  explicit SeedRandom(std::string_view seed_text);

  // A fraction in [0, 1) with 53 random bits.
  double fraction();
  // A whole number from `low` to `high`, both included (low <= high).
  std::int64_t between(std::int64_t low, std::int64_t high);
  // One of `items` (not empty).
  template <typename T>
  const T& choice(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(items.size()) - 1))];
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace tarvelo::services
