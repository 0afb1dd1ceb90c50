// Error kinds the framework turns into answers: an exception of one of these
// kinds that escapes a page is answered with its status instead of a 500.
#pragma once

#include <stdexcept>

namespace tarvelo::framework {

// A request asked for something suspicious (a path outside its root, a bad host);
// answered with 400.
class SuspiciousOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tarvelo::framework
