// Build channel rules and the packaged channel marker.
#include "core/build_channel.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/app_paths.h"
#include "support/text.h"

namespace tarvelo::core {
namespace fs = std::filesystem;

// Null, empty and unknown names give commercial; others are trimmed and lower-cased first, so "
// Testers " gives dev, a whitespace-only value trims to "" and gives commercial, and "beta" gives
// commercial.
std::string normalize_build_channel(const std::optional<std::string>& value) {
  if (!value || value->empty()) return COMMERCIAL_CHANNEL;
  std::string name = support::to_lower_ascii(support::trim(*value));
  if (name == "tester" || name == "testers") return DEV_CHANNEL;
  if (name == DEV_CHANNEL) return DEV_CHANNEL;
  return COMMERCIAL_CHANNEL;
}

// Exact, case-sensitive match with no normalisation: "Dev" comes back as "Dev".
std::string build_channel_label(std::string_view channel) {
  if (channel == COMMERCIAL_CHANNEL) return "Komerciālā versija";
  if (channel == DEV_CHANNEL) return "Izstrādes versija";
  return std::string(channel);
}

// The application folder is always the first candidate, whatever branch adds more.
std::vector<fs::path> packaged_build_channel_paths() {
  std::vector<fs::path> candidates = {application_dir() / BUILD_CHANNEL_FILE};
  if (is_packaged_build()) {
    fs::path unpack = executable_path().parent_path();
    candidates.push_back(unpack / "app" / BUILD_CHANNEL_FILE);
    candidates.push_back(unpack / BUILD_CHANNEL_FILE);
  } else if (const char* app_dir = std::getenv("TARVELO_APP_DIR"); !app_dir || !*app_dir) {
    // A run from the build folder: the build writes its marker beside the executable,
    // since the application folder there is the shared source tree.
    fs::path exe = executable_path();
    // An empty executable path adds no candidate rather than a bare relative file name.
    if (!exe.empty()) candidates.push_back(exe.parent_path() / BUILD_CHANNEL_FILE);
  }
  std::vector<fs::path> unique;
  // Normalised before the test, so "a/./b" and "a/b" count as one; the first occurrence keeps its
  // place.
  for (const fs::path& candidate : candidates) {
    fs::path normal = candidate.lexically_normal();
    if (std::find(unique.begin(), unique.end(), normal) == unique.end()) unique.push_back(normal);
  }
  return unique;
}

// The marker's `build_channel` when `file` holds a JSON object; nullopt for "not
// an object, try the next candidate"; an object without the key gives "".
static std::optional<std::optional<std::string>> read_marker(const fs::path& file) {
  // An unreadable or missing file returns no value, so the search moves to the next candidate.
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  // A leading UTF-8 byte order mark is removed, since the JSON parser would reject it.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto it = doc.find("build_channel");
  // A missing or null key still stops the search: an engaged outer value holding an empty inner
  // one.
  if (it == doc.end() || it->is_null()) return std::optional<std::string>();
  if (it->is_string()) return std::optional<std::string>(it->get<std::string>());
  // A non-string value is kept as its JSON text, e.g. 1 gives "1", which normalises to commercial.
  return std::optional<std::string>(it->dump());
}

std::optional<std::string> read_packaged_build_channel(const std::optional<fs::path>& path) {
  std::vector<fs::path> candidates =
      path ? std::vector<fs::path>{*path} : packaged_build_channel_paths();
  for (const fs::path& candidate : candidates) {
    // `*found` unwraps one level: the first JSON object ends the search even when it gives no
    // channel, and later candidates are not read.
    if (auto found = read_marker(candidate)) return *found;
  }
  return std::nullopt;
}

std::string get_build_channel(const Environment* env) {
  auto value = env_value(env, "APP_BUILD_CHANNEL");
  // An empty APP_BUILD_CHANNEL falls through to the marker, as if it were not set.
  if (value && !value->empty()) return normalize_build_channel(value);
  return normalize_build_channel(read_packaged_build_channel());
}

bool has_explicit_build_channel(const Environment* env) {
  auto value = env_value(env, "APP_BUILD_CHANNEL");
  if (value && !value->empty()) return true;
  auto marker = read_packaged_build_channel();
  // A marker whose value is an empty string does not count as explicit.
  return marker && !marker->empty();
}

bool is_commercial_secret_key_runtime(const Environment* env,
                                      const std::optional<std::string>& marker_value) {
  if (!is_desktop_runtime_enabled(env)) return false;
  auto value = env_value(env, "APP_BUILD_CHANNEL");
  // Unlike get_build_channel, a set but empty APP_BUILD_CHANNEL wins over `marker_value` here and,
  // trimmed to "", gives false.
  std::optional<std::string> channel = value ? value : marker_value;
  if (!channel) return false;
  // No alias mapping: only "commercial" after trim and lower-case passes; "dev", "tester" and
  // unknown names give false.
  return support::to_lower_ascii(support::trim(*channel)) == COMMERCIAL_CHANNEL;
}

}  // namespace tarvelo::core
