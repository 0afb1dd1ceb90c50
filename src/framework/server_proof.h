// How the desktop launcher's window tells its own server's answers from those
// of any other program that takes the port once the server has stopped.
//
// The launcher and its server child share a secret of this run, which never
// travels. The window sends a challenge of its own with every request (a
// cookie only it holds); the server answers each request that carries one
// with the proof, HMAC-SHA256 of the challenge under the secret. Another
// program sees the challenge only after the server has gone, when nothing can
// compute the proof for it any more. The launcher's start-up wait uses a fresh
// challenge of its own the same way.
#pragma once

#include <string>
#include <string_view>

namespace tarvelo::framework {

inline constexpr const char* SERVER_CHALLENGE_COOKIE = "tarvelo_window";
inline constexpr const char* SERVER_PROOF_HEADER = "X-Tarvelo-Server-Proof";

// Lower-case hex of HMAC-SHA256(secret, challenge), with a label of its own so
// the secret's MAC serves for nothing else.
std::string server_proof(std::string_view secret, std::string_view challenge);

}  // namespace tarvelo::framework
