// The detached signature beside every manifest: the same source with ".sig"
// appended holds the Base64 Ed25519 signature of the manifest's exact bytes.
// With a public key configured (UPDATE_MANIFEST_PUBLIC_KEY, Base64 of the
// 32-byte key), a manifest whose signature is missing, unreadable or made
// with another key is refused before anything of it is used; with no key
// (development builds) manifests are taken unsigned.
//
// Thread-safe. Errors: UpdateError with SIGNATURE_REFUSED_MESSAGE (the reason
// goes to the update log).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::updater {

inline constexpr const char* SIGNATURE_REFUSED_MESSAGE =
    "Atjauninājuma manifesta paraksts nav derīgs. Atjauninājums netika pārbaudīts.";

// The raw 32-byte public key of the configuration, or no value when none is
// configured. A configured key that is not Base64 of 32 bytes is refused
// (UpdateError), so a broken build setting never means "unsigned".
std::optional<std::string> configured_manifest_public_key();

// Checks `signature_text` (Base64, blanks and line breaks ignored; no value
// when the signature file was not found) against `manifest_bytes` with `key`.
// `source` names the manifest in the log line of a refusal.
void verify_manifest_signature(std::string_view manifest_bytes,
                               const std::optional<std::string>& signature_text,
                               const std::string& key, std::string_view source);

}  // namespace tarvelo::updater
