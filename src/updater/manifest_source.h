// Reading a manifest from a source: an http(s) address (downloaded into a
// ".part" file of the updates folder, deleted afterwards), a `file:` URL or a
// local path (`~` expanded). The bytes (at most 1 MiB) must be UTF-8 JSON, an
// optional byte-order mark allowed; with a pinned public key the detached
// signature beside the source must match them. The manifest that passes the
// form check is stored, channel normalised, as manifest.json.
//
// Threads: safe from any thread (two readers each replace manifest.json
// whole). Errors: UpdateError for source refusals, ManifestFormError for the
// form check, std::filesystem errors for a local file that cannot be read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/json.h"

namespace tarvelo::updater {

inline constexpr std::uintmax_t MAX_MANIFEST_BYTES = 1024 * 1024;

inline constexpr const char* EXE_SOURCE_MESSAGE =
    "Norādīts instalatora .exe fails. Atjauninājumu pārbaudei jānorāda update_manifest.json fails "
    "vai URL.";

// The local path a `file:` URL names (percent escapes decoded; a host other
// than "" or "localhost" gives "\\host/path"), or no value for other texts.
std::optional<std::string> resolve_local_file_url(std::string_view source);

// The bytes of a downloaded manifest as JSON; refuses an address whose path
// ends in ".exe" and bytes that are not UTF-8 JSON (UpdateError).
Json decode_manifest_response(std::string_view bytes, std::string_view source_address);

// A local manifest file as JSON (".exe" paths refused before reading).
Json read_manifest_json(const std::filesystem::path& path);

// The checked, channel-normalised manifest of `source` (nothing stored).
Json read_update_manifest(std::string_view source);

// Replaces manifest.json with `manifest`.
void store_manifest_copy(const Json& manifest);

// read_update_manifest, also stored as manifest.json.
Json fetch_update_manifest(std::string_view source);

}  // namespace tarvelo::updater
