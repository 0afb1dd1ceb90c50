// The themed delivery-note layout: one design whose colours, lines,
// signature height and density come from the family's theme.
#include <algorithm>

#include "delivery_notes/pdf_layouts.h"
#include "delivery_notes/pdf_note_layout.h"
#include "pdf/fonts.h"
#include "pdf/units.h"

namespace tarvelo::delivery_notes {

using layout_detail::BoxLook;
using layout_detail::derived_style;
using pdf::mm;

pdf::Story build_themed_delivery_note_story(const DeliveryNote& note, const pdf::StyleSheet& styles,
                                            const invoices::PdfStyleProfile& profile,
                                            const DeliveryNotePdfContent& content,
                                            std::string_view template_id) {
  // Every colour comes from the theme. The profile supplies the font sizes and the width.
  const DeliveryNoteTheme t = delivery_note_theme_config(profile, template_id);
  const bool c = t.compact;
  // Compact shrinks the body text by 0.3 and small text by 0.2, and table text goes from 6.6 to
  // 6.2. The title works the other way: compact keeps the profile's title size, and the other
  // families add 1.
  const double body = c ? profile.body_size - 0.3 : profile.body_size;
  const double small = c ? profile.small_size - 0.2 : profile.small_size;
  const double tiny = c ? 6.2 : 6.6;
  const double title = c ? profile.header_title_size : profile.header_title_size + 1;
  const double w = delivery_note_available_width(profile);
  // Every box shares the theme's border width and grid colour; `h` fills the first two padding
  // slots and `v` the last two.
  auto box = [&](std::optional<pdf::Color> bg, double h, double v) {
    return BoxLook{bg, t.border_width, t.grid, {h, h, v, v}, false};
  };

  const pdf::ParagraphStyle bold =
      derived_style(styles.at("LvBold"), body, c ? 10 : 10.6, t.value_text);
  const pdf::ParagraphStyle body_style =
      derived_style(styles.at("LvNormal"), body, c ? 9.6 : 10.6, t.body_text);
  const pdf::ParagraphStyle small_style =
      derived_style(styles.at("LvSmall"), small, c ? 8 : 8.8, t.body_text);

  layout_detail::NoteLayoutSpec s;
  s.width = w;
  s.language = profile.language;
  s.header_left = 0.45 * w;
  s.header_right = 0.55 * w;
  s.logo_width = mm(42);
  s.logo_height = mm(17);
  s.company_style = bold;
  s.title_style = derived_style(styles.at("HeaderInvoiceTitle"), title, title + 4, t.title_text);
  s.number_size = 11;
  s.top_line_width = t.top_line_width;
  s.top_line_color = t.accent;
  s.header_bg = t.header_bg;
  // Side padding is used only when the header background differs from kWhite, which the theme
  // leaves in place unless a row sets header_bg. A plain header sits flush, while the dark
  // family's coloured band gets 6 on each side.
  const double side = t.header_bg == pdf::kWhite ? 0 : 6;
  s.header_padding = {side, side, 6, 6};
  s.gap_after_header = mm(c ? 3 : 3.5);
  s.section_gap = mm(c ? 2.6 : 3);
  s.inner_gap = mm(c ? 1.0 : 1.2);
  s.small_gap = mm(c ? 2.2 : 2.4);

  // Labels sit 0.3 below small text but never under 6: a small size of 7 gives 6.7, and one of 6.2
  // gives 5.9, raised to 6.
  s.meta_label_style = derived_style(styles.at("LvSmall"), std::max(small - 0.3, 6.0), c ? 8 : 8.4,
                                     t.label_text, pdf::kFontBold);
  s.meta_value_style = derived_style(styles.at("LvBold"), body, c ? 10 : 10.5, t.value_text);
  s.meta_box = box(t.section_bg, 6, c ? 4 : 5);

  s.party_title_style = bold;
  s.party_body_style = body_style;
  s.party_title_bg = t.section_bg;
  // The party title rule is 0.35 thicker than the borders, so neo_brutalism's 1.0 becomes 1.35.
  s.party_title_line_width = t.border_width + 0.35;
  s.party_title_line_color = t.accent;
  s.party_body_bg = t.panel_bg;
  s.party_box = box(std::nullopt, 6, c ? 5 : 6);

  s.section_style = derived_style(styles.at("LvBold"), body, c ? 10 : 11, t.section_text);

  s.table_header_style =
      derived_style(styles.at("LvBold"), body, c ? 10 : 10.6, t.table_header_text);
  s.table_cell_style = derived_style(styles.at("LvTiny"), tiny, c ? 7.4 : 8, t.body_text);
  // The fixed columns add up to 105 mm priced (10+19+18+27+31) and 94 mm delivery-only
  // (10+22+20+42). The description column takes the rest, so each set of columns fills exactly
  // `w`.
  s.priced_widths = {mm(10), w - mm(105), mm(19), mm(18), mm(27), mm(31)};
  s.delivery_only_widths = {mm(10), w - mm(94), mm(22), mm(20), mm(42)};
  s.table_header_bg = t.table_header_bg;
  s.row_bands = {t.panel_bg, t.row_alt_bg};
  s.grid_width = t.border_width;
  s.grid_color = t.grid;
  s.table_padding = {4, 4, c ? 3.0 : 3.5, c ? 3.0 : 3.5};

  // The totals block is 56% of the width, capped at 103 mm, and is split 47/53 between labels and
  // values.
  const double totals_width = std::min(0.56 * w, mm(103));
  s.totals_label_width = 0.47 * totals_width;
  s.totals_value_width = 0.53 * totals_width;
  s.totals_label_style = bold;
  s.totals_value_style =
      derived_style(styles.at("LvRightBold"), c ? 8.4 : 9, c ? 10 : 11, t.total_text);
  s.totals_box = box(t.totals_bg, 7, 4);

  s.info_label_style = s.meta_label_style;
  s.info_value_style = body_style;
  s.info_box = box(t.panel_bg, 4.5, 2.4);

  s.signature_height = mm(t.signature_height_mm);
  s.signature_title_style = bold;
  s.signature_small_style = small_style;
  s.signature_body_style = body_style;
  s.signature_box = box(t.panel_bg, 4, 3);
  const double gaps[4] = {mm(1.1), mm(0.2), mm(3.0), mm(1.1)};
  // Four gaps are copied, so s.signature_gaps must hold at least four.
  std::copy(std::begin(gaps), std::end(gaps), s.signature_gaps);
  return layout_detail::build_note_story(note, s, content);
}

}  // namespace tarvelo::delivery_notes
