// The server's proof of knowing this run's secret.
#include "framework/server_proof.h"

#include "support/crypto.h"

namespace tarvelo::framework {

std::string server_proof(std::string_view secret, std::string_view challenge) {
  std::string message = "tarvelo-server-proof\n";
  message += challenge;
  return support::hex_encode(support::hmac_sha256(secret, message));
}

}  // namespace tarvelo::framework
