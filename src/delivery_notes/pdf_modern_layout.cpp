// The modern corporate delivery-note layout: a fixed design on 182 mm.
#include "delivery_notes/pdf_layouts.h"
#include "delivery_notes/pdf_note_layout.h"
#include "pdf/fonts.h"
#include "pdf/units.h"

namespace tarvelo::delivery_notes {

using layout_detail::BoxLook;
using layout_detail::derived_style;
using pdf::mm;

// Fills one NoteLayoutSpec with fixed measures and hands it to the shared story builder. Only
// colours from the profile and the language vary per note.
pdf::Story build_modern_corporate_delivery_note_story(const DeliveryNote& note,
                                                      const pdf::StyleSheet& styles,
                                                      const invoices::PdfStyleProfile& profile,
                                                      const DeliveryNotePdfContent& content) {
  const pdf::Color section_bg = pdf::Color::hex(DELIVERY_NOTE_MODERN_CORPORATE_SECTION_BG);
  const pdf::ParagraphStyle& bold = styles.at("LvBold");
  const pdf::ParagraphStyle& normal = styles.at("LvNormal");
  const pdf::ParagraphStyle& small = styles.at("LvSmall");
  // Each box gets a 0.25 pt border in the profile's grid colour and no inner lines. h fills the
  // first two padding slots and v the last two.
  auto box = [&](std::optional<pdf::Color> bg, double h, double v) {
    return BoxLook{bg, 0.25, profile.grid, {h, h, v, v}, false};
  };

  layout_detail::NoteLayoutSpec s;
  s.width = mm(DELIVERY_NOTE_MODERN_CORPORATE_WIDTH_MM);
  s.language = profile.language;
  // 84 + 98 mm equals the 182 mm page width.
  s.header_left = mm(84);
  s.header_right = mm(98);
  s.logo_width = mm(48);
  s.logo_height = mm(20);
  s.company_style = styles.at("HeaderCompany");
  s.title_style = derived_style(styles.at("HeaderInvoiceTitle"), 27, 31, profile.accent);
  s.number_size = 12;
  s.top_line_width = 3.2;
  s.top_line_color = profile.accent;
  s.header_padding = {0, 0, 8, 8};
  s.gap_after_header = mm(3.5);
  s.section_gap = mm(4);
  s.inner_gap = mm(1.2);
  s.small_gap = mm(2.4);

  s.meta_label_style = derived_style(small, 6.8, 8, profile.muted_text, pdf::kFontBold);
  s.meta_value_style = derived_style(bold, 8.5, 10, profile.header_text);
  s.meta_box = box(profile.strip_bg, 8, 5);

  // party_body_bg is left unset. Because parties() replaces the box background with it, party
  // bodies here have no fill.
  s.party_title_style = bold;
  s.party_body_style = normal;
  s.party_title_bg = section_bg;
  s.party_title_line_width = 1.0;
  s.party_title_line_color = profile.accent;
  s.party_box = box(std::nullopt, 8, 6);

  s.section_style = derived_style(bold, 8.8, 11, profile.accent);

  s.table_header_style = bold;
  s.table_cell_style = styles.at("LvTiny");
  // Priced tables have six columns and delivery-only tables five. Both sum to 182 mm:
  // 10+75+19+18+28+32 and 10+87+22+20+43.
  s.priced_widths = {mm(10), mm(75), mm(19), mm(18), mm(28), mm(32)};
  s.delivery_only_widths = {mm(10), mm(87), mm(22), mm(20), mm(43)};
  s.table_header_bg = profile.table_header_bg;
  s.row_bands = {pdf::kWhite, profile.strip_bg};
  s.grid_width = 0.25;
  s.grid_color = profile.grid;
  s.table_padding = {5, 5, 3.5, 3.5};

  // The totals table is 102 mm wide and is placed against the right edge by totals().
  s.totals_label_width = mm(48);
  s.totals_value_width = mm(54);
  s.totals_label_style = bold;
  s.totals_value_style = styles.at("LvRightBold");
  s.totals_box = box(profile.totals_bg, 8, 4);

  s.info_label_style = s.meta_label_style;
  s.info_value_style = normal;
  s.info_box = box(section_bg, 5, 2.4);

  s.signature_height = mm(32);
  s.signature_title_style = bold;
  s.signature_small_style = small;
  s.signature_body_style = normal;
  s.signature_box = box(std::nullopt, 4, 3);
  // The gaps are, in order, the spacers after the title, the name label, the name and the
  // signature line.
  const double gaps[4] = {mm(1.2), mm(0.2), mm(3.2), mm(1.2)};
  std::copy(std::begin(gaps), std::end(gaps), s.signature_gaps);
  return layout_detail::build_note_story(note, s, content);
}

}  // namespace tarvelo::delivery_notes
