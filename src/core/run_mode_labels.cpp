// Latvian words for the run mode values.
#include "core/run_mode_labels.h"

#include <utility>

#include "support/text.h"

namespace tarvelo::core {
namespace {

using Words = std::pair<std::string_view, std::string_view>;

template <std::size_t N>
std::string label_of(std::string_view value, const Words (&words)[N]) {
  // The key is trimmed and its ASCII letters lower-cased, so ` Commercial ` matches `commercial`.
  const std::string key = support::to_lower_ascii(support::trim(value));
  // A blank value, after trimming, gets the "Nav norādīts" label instead of an empty string.
  if (key.empty()) return "Nav norādīts";
  for (const auto& [code, label] : words)
    if (key == code) return std::string(label);
  // An unknown value is returned as given, untrimmed and in its original case.
  return std::string(value);
}

}  // namespace

std::string app_build_label(std::string_view app_build) {
  static constexpr Words kWords[] = {
      {"commercial", "Komerciālais būvējums"},
      {"desktop-mvp", "Darbvirsmas izmēģinājuma būvējums"},
      {"desktop-preview", "Darbvirsmas priekšskatījuma būvējums"},
  };
  return label_of(app_build, kWords);
}

std::string app_env_label(std::string_view app_env) {
  // Underscore and hyphen spellings are listed as separate entries because the lookup compares
  // exactly after lower-casing.
  static constexpr Words kWords[] = {
      {"desktop", "Darbvirsmas lietotne"},
      {"local_desktop", "Lokālā darbvirsmas vide"},
      {"dev", "Izstrādes vide"},
      {"development", "Izstrādes vide"},
      {"demo", "Demonstrācijas vide"},
      {"local_mvp", "Lokālā izmēģinājuma vide"},
      {"local-mvp", "Lokālā izmēģinājuma vide"},
      {"desktop_preview", "Darbvirsmas priekšskatījums"},
      {"desktop-preview", "Darbvirsmas priekšskatījums"},
  };
  return label_of(app_env, kWords);
}

std::string app_mode_label(std::string_view app_mode) {
  // Some codes, such as `desktop` and `demo`, also appear in the environment table; here they get
  // the mode wording instead.
  static constexpr Words kWords[] = {
      {"desktop", "Darbvirsmas režīms"},
      {"local", "Lokālais režīms"},
      {"demo", "Demonstrācijas režīms"},
      {"local_mvp", "Lokālais izmēģinājuma režīms"},
      {"local-mvp", "Lokālais izmēģinājuma režīms"},
      {"desktop_preview", "Darbvirsmas priekšskatījums"},
      {"desktop-preview", "Darbvirsmas priekšskatījums"},
  };
  return label_of(app_mode, kWords);
}

}  // namespace tarvelo::core
