// The month spread and the seeded draws of the test-data generator.
#include <gtest/gtest.h>

#include "services/seed_random.h"
#include "services/seed_test_data_command.h"

namespace tarvelo::services {
namespace {

TEST(MonthlyInvoiceCounts, WeightsTwoThreeFourWithTheShortfallFromTheEnd) {
  struct Case {
    int count, months;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {150, 12, {3, 5, 6, 8, 10, 11, 13, 15, 17, 19, 21, 22}},
      {5, 3, {1, 1, 3}},
      {20, 1, {20}},
      {2, 4, {0, 0, 1, 1}},
      {0, 12, std::vector<int>(12, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(monthly_invoice_counts(c.count, c.months), c.expected) << c.count << "/" << c.months;
}

TEST(SeedRandom, TheSeedTextFixesEveryDraw) {
  const auto draws = [](const char* seed) {
    SeedRandom random(seed);
    std::vector<std::int64_t> out;
    for (int i = 0; i < 50; ++i) {
      out.push_back(random.between(75, 250));
      out.push_back(static_cast<std::int64_t>(random.fraction() * 1e9));
      out.push_back(random.choice(std::vector<std::int64_t>{7, 14, 30}));
    }
    return out;
  };
  EXPECT_EQ(draws("tarvelo-seed-2025-150-0"), draws("tarvelo-seed-2025-150-0"));
  EXPECT_NE(draws("tarvelo-seed-2025-150-0"), draws("tarvelo-seed-2025-150-1"));
  SeedRandom random("range");
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t value = random.between(1, 3);
    EXPECT_TRUE(value >= 1 && value <= 3);
    const double f = random.fraction();
    EXPECT_TRUE(f >= 0 && f < 1);
  }
}

}  // namespace
}  // namespace tarvelo::services
