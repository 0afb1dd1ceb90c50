// Version sequences, their order, and the running build's version and channel.
#include "updater/versions.h"

#include <cstdlib>
#include <limits>

#include "core/build_channel.h"
#include "core/settings.h"
#include "core/version.h"

namespace tarvelo::updater {

std::vector<std::uint64_t> version_tuple(std::string_view version) {
  // Every leading lower-case 'v' is dropped, not just one, so "vv2" reads as 2; a text of nothing
  // but 'v's becomes empty and yields no parts.
  std::size_t start = version.find_first_not_of('v');
  version = start == std::string_view::npos ? std::string_view() : version.substr(start);
  // Whatever follows the first hyphen is ignored, so "2.0-rc1" and "2.0" give the same sequence
  // and compare equal.
  version = version.substr(0, version.find('-'));
  std::vector<std::uint64_t> parts;
  while (true) {
    std::size_t dot = version.find('.');
    std::string_view part = version.substr(0, dot);
    // An empty part ends the sequence: "1..2" gives {1}, "1.2." gives {1, 2}, and an empty text
    // gives {}.
    if (part.empty()) break;
    std::uint64_t value = 0;
    for (char c : part) {
      // A non-digit abandons the part being read and keeps only the parts already pushed:
      // "1.2rc.4" gives {1}.
      if (c < '0' || c > '9') return parts;
      std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      // Absurdly long numbers saturate instead of wrapping.
      value = value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10
                  ? std::numeric_limits<std::uint64_t>::max()
                  : value * 10 + digit;
    }
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return parts;
}

int compare_versions(std::string_view current, std::string_view candidate) {
  std::vector<std::uint64_t> a = version_tuple(current);
  std::vector<std::uint64_t> b = version_tuple(candidate);
  // The order is std::vector's lexicographic comparison of numbers, not text, so {1, 2} < {1, 10},
  // and {1, 0} < {1, 0, 0} because a prefix sorts first.
  if (b > a) return 1;
  if (b < a) return -1;
  return 0;
}

std::string get_current_version() {
  if (get_current_channel() == core::DEV_CHANNEL) {
    if (const char* value = std::getenv("TARVELO_APP_VERSION_OVERRIDE"); value && *value)
      return value;
  }
  // Installed settings take precedence over the compiled-in version constant.
  return core::has_settings() ? core::settings().app_version : core::APP_VERSION;
}

std::string normalize_update_channel(std::string_view channel) {
  return core::normalize_build_channel(std::string(channel));
}

std::string get_current_channel() {
  // The channel comes from the settings when they are installed, otherwise from the build channel,
  // and is normalised either way.
  return normalize_update_channel(core::has_settings() ? core::settings().app_build_channel
                                                       : core::get_build_channel());
}

std::string channel_label(std::string_view channel) {
  if (channel.empty()) return "Nav noteikts";
  if (channel == core::DEV_CHANNEL) return "Lokālā DEV versija";
  if (channel == core::COMMERCIAL_CHANNEL) return "Komerciālā versija";
  // Any other text is returned unchanged as its own label.
  return std::string(channel);
}

}  // namespace tarvelo::updater
