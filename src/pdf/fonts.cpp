// The font registry: which file each of the two fonts comes from, and the
// private fontconfig set built from them.
#include "pdf/fonts.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <string>

#include "pdf/errors.h"
#include "pdf/font_set.h"

namespace tarvelo::pdf {
namespace {

// One lock guards the current snapshot and the generation counter alike.
std::mutex registry_mutex;
std::shared_ptr<const FontSet> registry_state = std::make_shared<FontSet>();
// Counts every snapshot ever made, resets included, so a generation number is never reused.
std::uint64_t last_generation = 0;

std::filesystem::path file_for(const std::filesystem::path& dir, Face face) {
  return dir / (face == Face::regular ? kFontRegularFile : kFontBoldFile);
}

// Builds a new snapshot from `files`; called with the registry lock held.
std::shared_ptr<const FontSet> build_set(
    const std::array<std::optional<std::filesystem::path>, 2>& files) {
  auto set = std::make_shared<FontSet>();
  // The generation is taken before the font files are added. If the build throws, that number is
  // spent, but the current snapshot stays as it was, because the caller assigns it only on
  // success.
  set->generation = ++last_generation;
  set->files = files;
  set->config = FcConfigCreate();
  // When a throw happens after this point, the FontSet is released through the shared pointer and
  // its destructor frees the config.
  if (set->config == nullptr) throw PdfError("fontconfig could not create a font set");
  for (const auto& file : files) {
    if (!file) continue;
    if (!FcConfigAppFontAddFile(set->config, reinterpret_cast<const FcChar8*>(file->c_str()))) {
      throw PdfError("PDF font file cannot be read as a font: " + file->string());
    }
  }
  return set;
}

void register_from(const std::filesystem::path& fonts_dir, bool strict) {
  const std::filesystem::path files[2] = {file_for(fonts_dir, Face::regular),
                                          file_for(fonts_dir, Face::bold)};
  std::error_code ec;
  bool exists[2];
  for (int i = 0; i < 2; ++i) {
    // A filesystem error leaves `exists` false, so it counts as a missing file.
    exists[i] = std::filesystem::is_regular_file(files[i], ec);
    if (strict && !exists[i]) throw FontMissingError(files[i]);
  }
  // The files are checked before the lock is taken; only the merge into the registry runs under
  // it.
  std::lock_guard lock(registry_mutex);
  auto wanted = registry_state->files;
  bool changed = false;
  for (int i = 0; i < 2; ++i) {
    // Only a name that has no file yet is filled in, so a registered name keeps its first file.
    if (!wanted[i] && exists[i]) {
      wanted[i] = std::filesystem::absolute(files[i], ec);
      // If making the path absolute fails, the path is kept as it was given.
      if (ec) wanted[i] = files[i];
      changed = true;
    }
  }
  // Without a change no new generation is made, so the text engines do not rebuild their font
  // maps.
  if (changed) registry_state = build_set(wanted);
}

}  // namespace

FontSet::~FontSet() {
  if (config != nullptr) FcConfigDestroy(config);
}

void register_fonts(const std::filesystem::path& fonts_dir) { register_from(fonts_dir, true); }

void register_available_fonts(const std::filesystem::path& fonts_dir) {
  register_from(fonts_dir, false);
}

bool is_font_registered(std::string_view name) {
  // Throws for an unknown name before looking at the registry.
  Face face = face_for_font_name(name);
  return current_font_set()->files[static_cast<int>(face)].has_value();
}

std::shared_ptr<const FontSet> current_font_set() {
  std::lock_guard lock(registry_mutex);
  return registry_state;
}

Face face_for_font_name(std::string_view name) {
  if (name == kFontRegular) return Face::regular;
  if (name == kFontBold) return Face::bold;
  throw PdfError("unknown PDF font \"" + std::string(name) + "\"; only " +
                 std::string(kFontRegular) + " and " + std::string(kFontBold) + " exist");
}

std::string_view font_name(Face face) { return face == Face::regular ? kFontRegular : kFontBold; }

namespace detail {
void reset_fonts_for_testing() {
  std::lock_guard lock(registry_mutex);
  auto empty = std::make_shared<FontSet>();
  // Even an empty reset takes a new generation, so engines notice that their fonts are gone.
  empty->generation = ++last_generation;
  registry_state = empty;
}
}  // namespace detail

}  // namespace tarvelo::pdf
