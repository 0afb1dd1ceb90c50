// The ten invoice PDF layouts and the dispatch from a profile's layout key.
//
// Each builder takes the document view, the rendering's style sheet and its
// profile record (language included) and returns the layout's page flow;
// the notice box is not part of it (build_invoice_story puts it first). Pure;
// the stories may be rendered on any thread.
#pragma once

#include <string_view>

#include "invoices/pdf/pdf_document_view.h"
#include "invoices/pdf_style/pdf_style_profile.h"
#include "pdf/block.h"
#include "pdf/document.h"
#include "pdf/paragraph_style.h"

namespace tarvelo::invoices {

using LayoutBuilder = pdf::Story (*)(const InvoicePdfView&, const pdf::StyleSheet&,
                                     const PdfStyleProfile&);

pdf::Story build_classic_latvian_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                       const PdfStyleProfile& profile);
pdf::Story build_modern_corporate_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                        const PdfStyleProfile& profile);
pdf::Story build_scandinavian_minimal_story(const InvoicePdfView& view,
                                            const pdf::StyleSheet& styles,
                                            const PdfStyleProfile& profile);
pdf::Story build_industrial_construction_story(const InvoicePdfView& view,
                                               const pdf::StyleSheet& styles,
                                               const PdfStyleProfile& profile);
pdf::Story build_elegant_serif_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                     const PdfStyleProfile& profile);
pdf::Story build_compact_dense_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                     const PdfStyleProfile& profile);
pdf::Story build_dark_professional_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                         const PdfStyleProfile& profile);
pdf::Story build_startup_gradient_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                        const PdfStyleProfile& profile);
pdf::Story build_glassmorphism_modern_story(const InvoicePdfView& view,
                                            const pdf::StyleSheet& styles,
                                            const PdfStyleProfile& profile);
pdf::Story build_neo_brutalism_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                     const PdfStyleProfile& profile);

// The builder of a layout key; the classic builder for an unknown key.
LayoutBuilder layout_builder(std::string_view layout_key);

// The page hook of a layout key: the dark page of "dark_premium", none for
// every other key.
pdf::PageHook layout_page_hook(std::string_view layout_key);

// Fills the whole page with #081220 (the dark professional page).
void draw_dark_professional_page_background(const pdf::PageInfo& page, pdf::Drawing& canvas);

// The notice box (176 mm wide) followed by the layout's page flow.
pdf::Story build_invoice_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                               const PdfStyleProfile& profile);

}  // namespace tarvelo::invoices
