// The error of a SOAP exchange that produced no usable answer. A SOAP fault is
// an answer, not this error (see soap_client.h).
#pragma once

#include <stdexcept>
#include <string>

namespace tarvelo::xml {

class SoapError : public std::runtime_error {
 public:
  enum class Kind {
    ClientMissing,  // the HTTP client library could not be initialised
    Transport,      // no connection, name not found, TLS refused, transfer broken
    Timeout,        // the time limit ran out
    TooLarge,       // the answer was longer than the size cap
    HttpStatus,     // an HTTP status that carries no SOAP answer
    Malformed,      // the answer is not the XML that was expected
  };

  // `message` is English, for the log.
  SoapError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace tarvelo::xml
