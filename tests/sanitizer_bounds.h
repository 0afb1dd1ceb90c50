// Whether a test's memory or time bound applies in this build. The sanitizer
// build (TARVELO_SANITIZE) keeps shadow memory and quarantined blocks and runs
// several times slower, so a bound measured for the plain build says nothing
// there; the rest of such a test still runs under the sanitizers.
//
//   if (testing::bound_applies("shadow memory")) EXPECT_LT(peak, 300 * kMiB);
#pragma once

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace tarvelo::testing {

inline bool built_with_sanitizers() {
#ifdef TARVELO_SANITIZE
  return true;
#else
  const char* value = std::getenv("TARVELO_SANITIZE");
  return value && *value && std::string_view(value) != "0";
#endif
}

// False (after printing why the bound is skipped) in the sanitizer build.
inline bool bound_applies(const char* why_not_under_sanitizers) {
  if (!built_with_sanitizers()) return true;
  std::cout << "[  SKIPPED ] bound not checked under the sanitizers: " << why_not_under_sanitizers
            << std::endl;
  return false;
}

}  // namespace tarvelo::testing
