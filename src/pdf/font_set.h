// Internal: the registered fonts as one immutable snapshot (file per face and
// the private fontconfig set holding them). A new snapshot with a higher
// generation replaces the old one whenever a registration adds a font; each
// thread's text engine rebuilds its font map when it sees a new generation.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

typedef struct _FcConfig FcConfig;

namespace tarvelo::pdf {

enum class Face : std::uint8_t { regular = 0, bold = 1 };

struct FontSet {
  std::uint64_t generation = 0;
  std::array<std::optional<std::filesystem::path>, 2> files;  // indexed by Face
  FcConfig* config = nullptr;                                 // owned; holds only `files`

  FontSet() = default;
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  ~FontSet();
};

// The current snapshot; never null (generation 0 has no fonts).
std::shared_ptr<const FontSet> current_font_set();

// The face a font name stands for; throws PdfError for any other name.
Face face_for_font_name(std::string_view name);

// The public name of a face ("LocalUnicode" or "LocalUnicodeBold").
std::string_view font_name(Face face);

}  // namespace tarvelo::pdf
