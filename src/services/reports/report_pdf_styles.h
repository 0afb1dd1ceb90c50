// The report PDF's own small toolkit: its paragraph styles, the look of
// every data table, section titles and boxes. Cell texts are escaped here:
// callers hand in plain text, never markup, unless a function says so.
//
// Blocks are immutable once made; styles are built once per process and
// read-only afterwards (thread-safe).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf.h"

namespace tarvelo::services {

inline constexpr std::string_view PDF_FONT_REGULAR = pdf::kFontRegular;
inline constexpr std::string_view PDF_FONT_BOLD = pdf::kFontBold;

// LvNormal, LvSmall, LvTiny, LvTableCell, LvTableHeader, LvTableHeaderRight,
// LvTableNumber, LvTableNumberSmall, LvBold, LvTitle, LvSectionTitle,
// LvKpiLabel, LvKpiValue, LvKpiHint.
const pdf::StyleSheet& report_styles();
const pdf::ParagraphStyle& report_style(std::string_view name);

// A paragraph of plain text (escaped) in the named style.
pdf::Block text_paragraph(std::string_view text, std::string_view style);
// A paragraph of markup the caller built (stored values already escaped).
pdf::Block markup_paragraph(std::string_view markup, std::string_view style);

struct ReportTable {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;  // plain texts
  std::vector<double> widths_mm;
  std::set<std::size_t> number_columns;  // right-aligned
  std::set<std::size_t> markup_columns;  // body cells given as markup (values escaped)
  std::set<std::size_t> spanned_rows;    // body rows whose first cell spans the row
  bool has_total_row = true;             // the last row, when there is more than one
  double font_size = 6.8;                // body text size / leading
  double leading = 8.2;
};
// The data table: bold header on "#eef3f8" repeated on each page, banded
// body, a fine grid, the total row in bold on "#f1f5f9".
pdf::Block build_table(const ReportTable& table);

// A block-wide title with a rule below.
pdf::Block section_title(std::string_view title, double width_mm = 186);

// `blocks` in one cell of `width_mm` with a frame and a background.
pdf::Block framed(std::vector<pdf::Block> blocks, double width_mm, double frame_width,
                  std::string_view frame_color, std::string_view background,
                  pdf::Padding padding = {4, 4, 4, 4});

}  // namespace tarvelo::services
