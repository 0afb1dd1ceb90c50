// Waiting in end-to-end tests: a condition looked at every 100 ms until it
// holds or a limit passes. Limits are generous (a loaded machine is slow, a
// fast one never waits them out).
#pragma once

#include <chrono>
#include <thread>

namespace tarvelo::e2e {

// True as soon as `done()` is; false when `limit` passed first.
template <typename Predicate>
bool wait_until(std::chrono::milliseconds limit, Predicate done) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

}  // namespace tarvelo::e2e
