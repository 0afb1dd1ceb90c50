// The block structure both delivery-note layouts share, driven by the
// measures, colours and styles each layout chooses (NoteLayoutSpec). Only
// the two layout files use it.
#pragma once

#include <optional>
#include <vector>

#include "delivery_notes/delivery_note.h"
#include "delivery_notes/pdf_content.h"
#include "pdf/block.h"
#include "pdf/color.h"
#include "pdf/paragraph_style.h"
#include "pdf/table_style.h"

namespace tarvelo::delivery_notes::layout_detail {

struct BoxLook {
  std::optional<pdf::Color> background;
  double border_width = 0.25;
  pdf::Color border_color;
  pdf::Padding padding;
  bool inner_lines = false;
};

struct NoteLayoutSpec {
  double width = 0;  // points
  std::string_view language;

  // Header.
  double header_left = 0, header_right = 0;
  double logo_width = 0, logo_height = 0;
  pdf::ParagraphStyle company_style, title_style;
  double number_size = 12;
  double top_line_width = 0;
  pdf::Color top_line_color;
  std::optional<pdf::Color> header_bg;
  pdf::Padding header_padding;

  double gap_after_header = 0, section_gap = 0, inner_gap = 0, small_gap = 0;

  // Meta strip.
  pdf::ParagraphStyle meta_label_style, meta_value_style;
  BoxLook meta_box;

  // Parties.
  pdf::ParagraphStyle party_title_style, party_body_style;
  pdf::Color party_title_bg;
  double party_title_line_width = 0;
  pdf::Color party_title_line_color;
  std::optional<pdf::Color> party_body_bg;
  BoxLook party_box;

  pdf::ParagraphStyle section_style;

  // Goods table.
  pdf::ParagraphStyle table_header_style, table_cell_style;
  std::vector<double> priced_widths, delivery_only_widths;
  pdf::Color table_header_bg;
  std::vector<pdf::Color> row_bands;
  double grid_width = 0.25;
  pdf::Color grid_color;
  pdf::Padding table_padding;

  // Totals.
  double totals_label_width = 0, totals_value_width = 0;
  pdf::ParagraphStyle totals_label_style, totals_value_style;
  BoxLook totals_box;

  // Delivery information.
  pdf::ParagraphStyle info_label_style, info_value_style;
  BoxLook info_box;

  // Signatures.
  double signature_height = 0;
  pdf::ParagraphStyle signature_title_style, signature_small_style, signature_body_style;
  BoxLook signature_box;
  double signature_gaps[4] = {0, 0, 0, 0};  // after title, label, name, signature line
};

// The whole story in the shared order.
pdf::Story build_note_story(const DeliveryNote& note, const NoteLayoutSpec& spec,
                            const DeliveryNotePdfContent& content);

// A copy of `base` with another size, leading, colour (and font).
pdf::ParagraphStyle derived_style(const pdf::ParagraphStyle& base, double size, double leading,
                                  pdf::Color color, std::string_view font = {});

}  // namespace tarvelo::delivery_notes::layout_detail
