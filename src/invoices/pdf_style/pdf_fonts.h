// The two document fonts of the invoice and delivery-note PDFs.
//
// Both files lie in the fonts folder of the settings (FONTS_DIR). The check
// that they exist runs on every call, also after an earlier registration, so
// a font file deleted while the server runs stops the next rendering with a
// clear message. Registration itself is process-wide and happens once per
// font name (the PDF layer guards it with its lock); any thread may call.
#pragma once

#include <filesystem>
#include <string_view>

#include "pdf/fonts.h"

namespace tarvelo::invoices {

inline constexpr std::string_view PDF_FONT_REGULAR = pdf::kFontRegular;
inline constexpr std::string_view PDF_FONT_BOLD = pdf::kFontBold;
inline constexpr std::string_view PDF_FONT_REGULAR_FILE = pdf::kFontRegularFile;
inline constexpr std::string_view PDF_FONT_BOLD_FILE = pdf::kFontBoldFile;

inline constexpr std::string_view PDF_FONTS_MISSING_MESSAGE =
    "PDF fonti nav atrasti. Ievieto LiberationSans-Regular.ttf un LiberationSans-Bold.ttf mapē "
    "app/static/fonts/.";

// Registers "LocalUnicode" and "LocalUnicodeBold" (bold markup in a regular
// paragraph switches to the bold file) from `fonts_dir`; throws
// InvoicePdfValidationError with PDF_FONTS_MISSING_MESSAGE when either file
// is missing. A file that exists but is no font fails as pdf::PdfError.
void register_fonts(const std::filesystem::path& fonts_dir);

// register_fonts() from the installed settings' fonts folder.
void register_fonts();

}  // namespace tarvelo::invoices
