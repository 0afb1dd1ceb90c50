// The two page layouts of delivery-note PDFs: the modern corporate layout
// (a fixed design 182 mm wide, for invoices in the modern_corporate layout)
// and the themed layout, whose colours, line widths, signature height and
// density come from a theme made of the family's style profile with the
// family's entry of DELIVERY_NOTE_THEME_VARIANT_CONFIGS laid over it.
//
// Both print, top to bottom: header with title and number, meta strip,
// sender and recipient, goods table (its header row repeated on each page,
// body rows in alternating bands), totals (priced only), delivery
// information (when an item is set) and the two signature boxes kept
// together on one page. Every text from the note enters markup escaped.
// The builders are pure apart from reading the note's company (logo, name)
// and lines through this thread's connection.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "delivery_notes/delivery_note.h"
#include "delivery_notes/pdf_content.h"
#include "invoices/pdf_style/pdf_style_profile.h"
#include "pdf/block.h"
#include "pdf/color.h"
#include "pdf/paragraph_style.h"

namespace tarvelo::delivery_notes {

inline constexpr double DELIVERY_NOTE_MODERN_CORPORATE_WIDTH_MM = 182;
inline constexpr std::string_view DELIVERY_NOTE_MODERN_CORPORATE_SECTION_BG = "#f8fafc";

struct DeliveryNoteTheme {
  pdf::Color accent, title_text, body_text, label_text, value_text, section_text, table_header_text,
      total_text, grid, header_bg, panel_bg, section_bg, row_alt_bg, table_header_bg, totals_bg;
  double border_width = 0.25;
  double top_line_width = 1.2;
  double signature_height_mm = 34;
  bool compact = false;
};

// The nine themed families' overrides, keyed by template id.
struct DeliveryNoteThemeVariant {
  std::string_view template_id;
  std::string_view accent, section_text, panel_bg, section_bg, row_alt_bg, table_header_bg,
      table_header_text, totals_bg;
  double border_width, top_line_width, signature_height_mm;
  // Further keys; empty where the entry does not set them.
  std::string_view header_bg, grid, body_text, label_text, value_text, title_text, total_text;
  bool compact = false;
};
extern const std::span<const DeliveryNoteThemeVariant> DELIVERY_NOTE_THEME_VARIANT_CONFIGS;

// The profile's defaults with the template id's entry over them.
DeliveryNoteTheme delivery_note_theme_config(const invoices::PdfStyleProfile& profile,
                                             std::string_view template_id);
// The themed layout's width: A4 less the profile's side margins, in points.
double delivery_note_available_width(const invoices::PdfStyleProfile& profile);

pdf::Story build_modern_corporate_delivery_note_story(const DeliveryNote& note,
                                                      const pdf::StyleSheet& styles,
                                                      const invoices::PdfStyleProfile& profile,
                                                      const DeliveryNotePdfContent& content);
pdf::Story build_themed_delivery_note_story(const DeliveryNote& note, const pdf::StyleSheet& styles,
                                            const invoices::PdfStyleProfile& profile,
                                            const DeliveryNotePdfContent& content,
                                            std::string_view template_id);

}  // namespace tarvelo::delivery_notes
