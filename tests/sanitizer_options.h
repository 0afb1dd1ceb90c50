// The sanitizer run's settings for a child that a test starts with a whole
// environment of its own. The run tells every process where to write its
// reports and which leaks of the system libraries to pass over; a child that
// did not inherit these would report to its output (often read or dropped by
// the test) and stop at those libraries' kept memory.
//
//   spec.environment = {{"PATH", "/usr/bin:/bin"}, ...};
//   testing::keep_sanitizer_options(spec.environment);
#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace tarvelo::testing {

// Copies the sanitizers' settings of this process into `environment`; outside
// the sanitizer run there are none and nothing changes.
inline void keep_sanitizer_options(std::map<std::string, std::string>& environment) {
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TARVELO_SANITIZE"})
    if (const char* value = std::getenv(name)) environment[name] = value;
}

}  // namespace tarvelo::testing
