// Manifest form and fitness checks.
#include "updater/manifest.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "support/text.h"
#include "updater/update_error.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace {

// Alphabetical, as the missing-keys message lists them.
constexpr std::array<const char*, 12> kRequiredKeys = {"channel",
                                                       "min_supported_version",
                                                       "notes",
                                                       "package_name",
                                                       "package_type",
                                                       "package_url",
                                                       "product",
                                                       "release_date",
                                                       "requires_restart",
                                                       "sha256",
                                                       "size_bytes",
                                                       "version"};

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so a multibyte character
// counts once. The sha256 check requires 64 of them after trimming.
std::size_t code_points(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

// Missing keys, null values and non-object inputs all give an empty string. Strings come back as
// they are; other values come back as compact JSON, so 3 gives "3" and true gives "true", with
// invalid UTF-8 replaced rather than thrown on.
std::string json_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const Json& validate_manifest(const Json& manifest) {
  std::string missing;
  // Every required key is checked before any value, so one error lists all missing keys in
  // kRequiredKeys order, such as "notes, version". A non-object manifest lists all twelve.
  for (const char* key : kRequiredKeys) {
    if (manifest.is_object() && manifest.contains(key)) continue;
    if (!missing.empty()) missing += ", ";
    missing += key;
  }
  if (!missing.empty()) throw ManifestFormError("Atjauninājuma manifestā trūkst lauku: " + missing);
  if (manifest["product"] != "Tarvelo")
    throw ManifestFormError("Atjauninājuma manifesta produkta nosaukumam jābūt Tarvelo.");
  if (manifest["package_type"] != "installer")
    throw ManifestFormError("Atjauninājuma manifesta package_type vērtībai jābūt installer.");
  // The .exe suffix is matched after ASCII lower-casing, so SETUP.EXE passes.
  if (!support::ends_with(support::to_lower_ascii(json_text(manifest, "package_name")), ".exe"))
    throw ManifestFormError("Atjauninājuma pakotnei jābūt atbalstītam .exe instalatoram.");
  if (!manifest["notes"].is_array())
    throw ManifestFormError("Atjauninājuma manifesta piezīmēm jābūt sarakstam.");
  if (code_points(support::trim(json_text(manifest, "sha256"))) != 64)
    throw ManifestFormError(
        "Atjauninājuma manifesta sha256 vērtībai jābūt SHA256 heksadecimālai virknei.");
  return manifest;
}

// Works on a copy; a non-object manifest is returned unchanged.
Json with_normalized_channel(Json manifest) {
  if (manifest.is_object())
    manifest["channel"] = normalize_update_channel(json_text(manifest, "channel"));
  return manifest;
}

bool validate_target_version_is_newer(const Json& manifest) {
  std::string version = json_text(manifest, "version");
  // Throws instead of returning false, so the result is always true. An empty version is refused
  // before any comparison.
  if (version.empty() || compare_versions(get_current_version(), version) <= 0)
    throw UpdateError(NOT_NEWER_MESSAGE);
  return true;
}

bool validate_manifest_for_current_app(const Json& manifest, bool allow_downgrade) {
  std::string channel = normalize_update_channel(json_text(manifest, "channel"));
  std::string running = get_current_channel();
  if (channel != running) {
    throw UpdateError("Atjauninājuma kanāls neatbilst aplikācijai: manifests ir " + channel +
                      ", aplikācija ir " + running + ".");
  }
  std::string minimum = json_text(manifest, "min_supported_version");
  if (compare_versions(get_current_version(), minimum) > 0)
    throw UpdateError("Atjauninājumam nepieciešama vismaz versija " + minimum + ".");
  // allow_downgrade skips only the newer-version check; the channel and minimum-version checks
  // still apply.
  if (!allow_downgrade) validate_target_version_is_newer(manifest);
  return true;
}

// Integers pass as they are. Floats pass only without a fraction, so 12.0 gives 12 and 12.5 gives
// none. Strings pass only as an optional sign followed by digits.
std::optional<std::int64_t> whole_number(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (value.is_string()) {
    std::string text = support::trim(value.get<std::string>());
    // At most 18 characters, so the value stays below the int64 limit and std::stoll cannot
    // overflow. " +42 " trims to "+42" and gives 42, while "-" alone gives none.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    if (!std::all_of(text.begin() + static_cast<long>(start), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return std::stoll(text);
  }
  return std::nullopt;
}

std::string safe_file_component(std::string_view text) {
  // Keeps only the part after the last / or \, then drops every character outside letters, digits,
  // '.', '_' and '-'. "C:\dl\Tar velo.exe" gives "Tarvelo.exe", and "C:setup.exe" gives
  // "setup.exe".
  std::size_t cut = text.find_last_of("/\\");
  if (cut != std::string_view::npos) text.remove_prefix(cut + 1);
  // A drive prefix such as "C:" left after the separators.
  if (text.size() >= 2 && text[1] == ':') text.remove_prefix(2);
  std::string name;
  for (char c : text) {
    bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                c == '.' || c == '_' || c == '-';
    if (keep) name.push_back(c);
  }
  // An empty result, "." or ".." is not a file name, so it is refused.
  if (name.empty() || name == "." || name == "..")
    throw UpdateError("Atjauninājuma manifestā norādītais faila nosaukums nav drošs.");
  return name;
}

}  // namespace tarvelo::updater
