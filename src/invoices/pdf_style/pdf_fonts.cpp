// Registering the document fonts with the Latvian message for missing files.
#include "invoices/pdf_style/pdf_fonts.h"

#include <string>

#include "core/settings.h"
#include "invoices/pdf_style/pdf_errors.h"
#include "pdf/errors.h"

namespace tarvelo::invoices {

void register_fonts(const std::filesystem::path& fonts_dir) {
  try {
    pdf::register_fonts(fonts_dir);
  } catch (const pdf::FontMissingError&) {
    throw InvoicePdfValidationError(std::string(PDF_FONTS_MISSING_MESSAGE));
  }
}

void register_fonts() { register_fonts(core::settings().fonts_dir); }

}  // namespace tarvelo::invoices
