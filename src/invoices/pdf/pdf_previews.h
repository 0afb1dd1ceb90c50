// The layout choice page's preview pictures: page 1 of each layout, drawn
// from the real layout builders with a fixed sample company, client and
// lines, once as a final invoice and once as an advance invoice.
//
// The build runs this (the tarvelo_invoice_previews program) to make the 20
// files the layout registry names; nothing here reads the database.
#pragma once

#include <filesystem>

#include "invoices/pdf/pdf_document_view.h"

namespace tarvelo::invoices {

// The sample document: a final invoice, or an advance invoice.
InvoicePdfView sample_invoice_pdf_view(bool proforma);

// Writes invoice_<id>.png and proforma_<id>.png for the ten layouts into
// `folder` (created), about `width_px` wide, with the fonts of `fonts_dir`.
// Throws InvoicePdfValidationError for missing fonts, pdf::PdfError else.
void write_invoice_layout_previews(const std::filesystem::path& folder,
                                   const std::filesystem::path& fonts_dir, int width_px = 600);

}  // namespace tarvelo::invoices
