// The build channel (`commercial` or `dev`) and the packaged channel marker
// `build_channel.json` that the build writes beside the application.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_home.h"

namespace tarvelo::core {

inline constexpr const char* COMMERCIAL_CHANNEL = "commercial";
inline constexpr const char* DEV_CHANNEL = "dev";
inline constexpr const char* BUILD_CHANNEL_FILE = "build_channel.json";

// Empty gives commercial; tester/testers give dev; any other unknown name commercial.
std::string normalize_build_channel(const std::optional<std::string>& value);

// What the pages call a channel: "Komerciālā versija" for commercial,
// "Izstrādes versija" for dev, empty for none, any other name as it is.
std::string build_channel_label(std::string_view channel);

// The marker's candidate paths in order, without repeats: the application folder,
// then (packaged) `app` under the unpack folder and the unpack folder itself, or
// (a run from the build folder without TARVELO_APP_DIR) the executable's folder.
std::vector<std::filesystem::path> packaged_build_channel_paths();

// The raw `build_channel` value of the first candidate that holds a JSON object
// (or of `path` alone when given); no value when there is none.
std::optional<std::string> read_packaged_build_channel(
    const std::optional<std::filesystem::path>& path = {});

// The server's channel: APP_BUILD_CHANNEL when set and not empty, else the marker.
std::string get_build_channel(const Environment* env = nullptr);

// APP_BUILD_CHANNEL is set and not empty, or the marker yields a non-empty value.
bool has_explicit_build_channel(const Environment* env = nullptr);

// A desktop run whose channel (APP_BUILD_CHANNEL when set at all, else the marker)
// is exactly "commercial" after trimming and lower-casing.
bool is_commercial_secret_key_runtime(const Environment* env,
                                      const std::optional<std::string>& marker_value);

}  // namespace tarvelo::core
