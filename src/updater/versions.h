// Release versions and update channels.
//
// A version text reads as a sequence of whole numbers: leading lower-case
// "v"s dropped, everything from the first hyphen dropped, split at dots, and
// parts taken while each is all digits ("v1.2.3-beta" is 1.2.3, "1.2rc.4" is
// 1, "V1.2" is empty). Sequences compare element by element; a prefix is the
// older ("1.0" < "1.0.0"); the empty sequence is older than any other.
//
// Channels follow the build-channel rule (`dev` for dev/tester/testers, any
// other or empty value `commercial`). Pure functions except where a function
// reads the installed settings or the environment; all thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::updater {

std::vector<std::uint64_t> version_tuple(std::string_view version);

// 1 when `candidate` is newer than `current`, -1 when older, 0 when the same.
int compare_versions(std::string_view current, std::string_view candidate);

// The running application version. In a `dev` build the environment value
// TARVELO_APP_VERSION_OVERRIDE (when set and not empty) stands in for it, so
// a test can play the updated application; commercial builds ignore it.
std::string get_current_version();

std::string normalize_update_channel(std::string_view channel);
// The running build's channel, normalised.
std::string get_current_channel();

// "Komerciālā versija", "Lokālā DEV versija", or "Nav noteikts" for an empty channel.
std::string channel_label(std::string_view channel);

}  // namespace tarvelo::updater
