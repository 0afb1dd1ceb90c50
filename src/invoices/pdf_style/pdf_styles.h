// The paragraph style sheet of one rendering, derived from its profile.
//
// Styles: LvNormal, LvSmall, LvTiny, LvBold, HeaderCompany,
// HeaderInvoiceTitle, HeaderMeta, LvRight, LvRightBold, LvCenterSmall and
// ProformaNotice. Layouts derive further styles by copying one of these and
// changing some fields; those stay local to their builder. The sheet belongs
// to one rendering.
#pragma once

#include <filesystem>

#include "pdf/paragraph_style.h"

namespace tarvelo::invoices {

struct PdfStyleProfile;

// Registers the fonts (register_fonts(), so a missing font file fails here
// with InvoicePdfValidationError), then builds the eleven styles.
pdf::StyleSheet build_pdf_styles(const PdfStyleProfile& profile);
pdf::StyleSheet build_pdf_styles(const PdfStyleProfile& profile,
                                 const std::filesystem::path& fonts_dir);

}  // namespace tarvelo::invoices
