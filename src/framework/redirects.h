// Checks for redirect targets taken from a request (`next` and the like).
// Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tarvelo::framework {

// True only for a relative path on this host: it begins with a single '/',
// not "//" or "/\", carries no scheme, no control characters and no
// backslash. "/invoices/?page=2" passes; "//evil.example", "/\evil",
// "https://x", "javascript:..", "invoices/" do not.
bool is_safe_redirect_target(std::string_view target);

// `target` when it is safe, else `fallback`.
std::string safe_redirect_target(std::string_view target, std::string_view fallback);

}  // namespace tarvelo::framework
