// Plain recovery codes waiting for their one display. The session carries only
// an opaque handle (`new_recovery_code`); the code itself stays in this
// process's memory, so it never reaches the session table, and taking it
// forgets it. A code not shown within an hour is dropped, and a restart drops
// them all (the user then makes a new one with a password reset).
//
// Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::invoice_system {

// Keeps `code` and returns a new random handle for it.
std::string keep_recovery_code_for_display(std::string code);
// The code of `handle`, removed; none when unknown or expired.
std::optional<std::string> take_recovery_code_for_display(std::string_view handle);

}  // namespace tarvelo::invoice_system
