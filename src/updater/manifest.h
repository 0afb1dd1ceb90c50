// The update manifest: its form check, its fitness for the running
// application, and the readings of its values that the rest of the updater
// shares.
//
// A manifest is one JSON object with twelve required keys (product, version,
// channel, package_type, package_name, package_url, sha256, size_bytes,
// notes, release_date, requires_restart, min_supported_version); other keys
// are kept and passed along. Pure functions (the fitness checks read the
// running version and channel); thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/json.h"

namespace tarvelo::updater {

inline constexpr const char* NOT_NEWER_MESSAGE =
    "Atjauninājums noraidīts: mērķa versija nav jaunāka par pašreizējo versiju.";

// The form check: `manifest` unchanged, or ManifestFormError with the message
// of the first rule that fails (missing keys in alphabetical order first).
const Json& validate_manifest(const Json& manifest);

// The value at `key` as text: a text as it stands, a missing key or null as
// the empty text, any other value in its JSON form.
std::string json_text(const Json& object, std::string_view key);

// A copy of `manifest` with its `channel` normalised (when it is an object).
Json with_normalized_channel(Json manifest);

// Channel, minimum version and (unless `allow_downgrade`) a newer target.
// True, or UpdateError.
bool validate_manifest_for_current_app(const Json& manifest, bool allow_downgrade = false);
// True, or UpdateError with NOT_NEWER_MESSAGE.
bool validate_target_version_is_newer(const Json& manifest);

// `size_bytes` as a whole number (a number without fraction, or a text of
// digits); no value for null or anything else.
std::optional<std::int64_t> whole_number(const Json& value);

// A text from the manifest made into a file name: its last component after
// '/', '\' and a drive prefix, kept to the characters 0-9 A-Z a-z . _ -.
// UpdateError when nothing usable is left (empty, "." or "..").
std::string safe_file_component(std::string_view text);

}  // namespace tarvelo::updater
