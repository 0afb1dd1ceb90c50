// The management command `generate_test_invoice_pdf`: a one-page A4 PDF with
// Latvian letters in the two invoice fonts, "unicode-font-test.pdf" in the PDF
// export folder (replacing an older one), for checking the fonts by eye.
// Missing font files stop it with the fonts' error.
#pragma once

#include <filesystem>

#include "framework/commands.h"

namespace tarvelo::services {

// Writes the test PDF into `folder` (created when missing); returns its path.
std::filesystem::path write_unicode_font_test_pdf(const std::filesystem::path& folder);

framework::Command generate_test_invoice_pdf_command();

}  // namespace tarvelo::services
