// The two document fonts and their process-wide registry.
//
// Every PDF of the application uses exactly two fonts: "LocalUnicode" (the
// Liberation Sans Regular file) and "LocalUnicodeBold" (the Bold file). They
// are loaded through a private fontconfig set that holds only those files, so
// no system font is ever picked by accident. Registration is process-wide and
// guarded by one lock: a name, once registered, keeps its file for the life of
// the process; later calls only add names that are still missing. Bold markup
// inside a "LocalUnicode" paragraph switches to "LocalUnicodeBold".
//
// Thread safety: all functions may be called from any thread at any time.
#pragma once

#include <filesystem>
#include <string_view>

namespace tarvelo::pdf {

inline constexpr std::string_view kFontRegular = "LocalUnicode";
inline constexpr std::string_view kFontBold = "LocalUnicodeBold";
inline constexpr std::string_view kFontRegularFile = "LiberationSans-Regular.ttf";
inline constexpr std::string_view kFontBoldFile = "LiberationSans-Bold.ttf";

// Strict registration: checks on every call that both files exist in
// `fonts_dir` (also after an earlier success) and throws FontMissingError
// naming the first missing one; then registers each name not registered yet.
void register_fonts(const std::filesystem::path& fonts_dir);

// Lenient registration: registers each name that is not registered yet and
// whose file exists in `fonts_dir`; a missing file is skipped silently. A
// rendering that uses an unregistered font fails with PdfError.
void register_available_fonts(const std::filesystem::path& fonts_dir);

// Whether a font of that name (kFontRegular or kFontBold) is registered.
bool is_font_registered(std::string_view name);

namespace detail {
// Forgets every registration, so a test can start from nothing. Renderings in
// progress keep the fonts they already hold.
void reset_fonts_for_testing();
}  // namespace detail

}  // namespace tarvelo::pdf
