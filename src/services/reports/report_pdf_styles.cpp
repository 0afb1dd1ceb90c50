// The report PDF's styles and tables.
#include "services/reports/report_pdf_styles.h"

namespace tarvelo::services {

namespace {

// Sets name, font, size, leading and a hex colour; alignment and all other fields keep
// ParagraphStyle's defaults.
pdf::ParagraphStyle style(std::string name, std::string_view font, double size, double leading,
                          std::string_view color) {
  pdf::ParagraphStyle s;
  s.name = std::move(name);
  s.font = std::string(font);
  s.font_size = size;
  s.leading = leading;
  s.color = pdf::Color::hex(color);
  return s;
}

// Every style the report looks up by name. The number styles are right-aligned and do not split
// long words, so an amount's digit run is not broken inside a narrow cell.
pdf::StyleSheet make_styles() {
  pdf::StyleSheet sheet;
  const auto R = PDF_FONT_REGULAR, B = PDF_FONT_BOLD;
  sheet.add(style("LvNormal", R, 8, 10.2, "#1f2937"));
  sheet.add(style("LvSmall", R, 6.8, 8.2, "#4b5b73"));
  sheet.add(style("LvTiny", R, 6.2, 7.4, "#4b5b73"));
  sheet.add(style("LvTableCell", R, 6.8, 8.2, "#4b5b73"));
  sheet.add(style("LvTableHeader", B, 6.8, 8.2, "#23314a"));
  auto header_right = style("LvTableHeaderRight", B, 6.8, 8.2, "#23314a");
  header_right.alignment = pdf::HAlign::right;
  sheet.add(header_right);
  auto number = style("LvTableNumber", R, 6.8, 8.2, "#4b5b73");
  number.alignment = pdf::HAlign::right;
  number.split_long_words = false;
  sheet.add(number);
  auto number_small = number;
  number_small.name = "LvTableNumberSmall";
  number_small.font_size = 6.2;
  number_small.leading = 7.4;
  sheet.add(number_small);
  sheet.add(style("LvBold", B, 8, 10.2, "#111827"));
  sheet.add(style("LvTitle", B, 15, 18, "#111827"));
  sheet.add(style("LvSectionTitle", B, 9, 11, "#111827"));
  sheet.add(style("LvKpiLabel", R, 5.8, 7, "#475569"));
  sheet.add(style("LvKpiValue", B, 9.3, 11, "#111827"));
  sheet.add(style("LvKpiHint", R, 5.7, 6.8, "#64748b"));
  return sheet;
}

}  // namespace

// Built once, on first use; C++ initialises the function-local static on one thread only, and
// every later call shares the same sheet.
const pdf::StyleSheet& report_styles() {
  static const pdf::StyleSheet sheet = make_styles();
  return sheet;
}

const pdf::ParagraphStyle& report_style(std::string_view name) { return report_styles().at(name); }

// Escapes the text, so markup characters print literally. markup_paragraph below passes its text
// unescaped, so callers escape any plain text they put inside it, as status_summary_card and
// product_sales_section do.
pdf::Block text_paragraph(std::string_view text, std::string_view style_name) {
  return pdf::paragraph(pdf::escape_text(text), report_style(style_name));
}

pdf::Block markup_paragraph(std::string_view markup, std::string_view style_name) {
  return pdf::paragraph(markup, report_style(style_name));
}

// The column count comes from widths_mm: missing headers or cells print empty, and cells past the
// last width are ignored. Row 0 is the header and repeats on each page; data row r becomes table
// row r + 1, which is why spanned_rows are shifted by one.
pdf::Block build_table(const ReportTable& table) {
  const std::size_t columns = table.widths_mm.size();
  // The last row is bolded as a total only when has_total_row is set and there is more than one
  // row, so a lone row is never styled as a total.
  const bool total = table.has_total_row && table.rows.size() > 1;
  pdf::ParagraphStyle cell = report_style("LvTableCell");
  // font_size and leading change the body cells only; headers keep their sheet sizes.
  cell.font_size = table.font_size;
  cell.leading = table.leading;
  pdf::ParagraphStyle number = report_style("LvTableNumber");
  number.font_size = table.font_size;
  number.leading = table.leading;
  pdf::ParagraphStyle header = report_style("LvTableHeader");
  pdf::ParagraphStyle header_right = report_style("LvTableHeaderRight");

  pdf::TableSpec spec;
  for (double w : table.widths_mm) spec.column_widths.push_back(pdf::mm(w));
  pdf::TableRow head;
  for (std::size_t c = 0; c < columns; ++c)
    head.emplace_back(
        pdf::paragraph(pdf::escape_text(c < table.headers.size() ? table.headers[c] : ""),
                       table.number_columns.count(c) ? header_right : header));
  spec.rows.push_back(std::move(head));
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const bool bold = total && r + 1 == table.rows.size();
    pdf::TableRow row;
    for (std::size_t c = 0; c < columns; ++c) {
      pdf::ParagraphStyle s = table.number_columns.count(c) ? number : cell;
      if (bold) {
        s.font = std::string(PDF_FONT_BOLD);
        s.color = pdf::Color::hex("#23314a");
      }
      const std::string& text = c < table.rows[r].size() ? table.rows[r][c] : std::string();
      row.emplace_back(
          pdf::paragraph(table.markup_columns.count(c) ? text : pdf::escape_text(text), s));
    }
    spec.rows.push_back(std::move(row));
  }
  spec.repeat_rows = 1;
  pdf::TableStyle& st = spec.style;
  st.padding(pdf::CellRange::all(), {4, 4, 3.2, 3.2});
  st.valign(pdf::CellRange::all(), pdf::VAlign::top);
  st.background(pdf::CellRange::row(0), pdf::Color::hex("#eef3f8"));
  // Data rows alternate white and #fbfdff from the first data row; the total row's grey background
  // is applied after this and overrides it.
  if (table.rows.size() > 0)
    st.row_backgrounds(pdf::CellRange::rows(1, -1), {pdf::kWhite, pdf::Color::hex("#fbfdff")});
  if (total) st.background(pdf::CellRange::row(-1), pdf::Color::hex("#f1f5f9"));
  for (std::size_t r : table.spanned_rows) st.span(pdf::CellRange::row(static_cast<int>(r) + 1));
  st.grid(pdf::CellRange::all(), 0.2, pdf::Color::hex("#d9e2ef"));
  return pdf::table(std::move(spec));
}

// A one-column table holding only the title, with 3 pt of padding and a 0.45 pt rule below it, so
// titles line up with tables of the same width.
pdf::Block section_title(std::string_view title, double width_mm) {
  pdf::TableSpec spec;
  spec.column_widths = {pdf::mm(width_mm)};
  spec.rows = {{pdf::Cell(text_paragraph(title, "LvSectionTitle"))}};
  spec.style.padding(pdf::CellRange::all(), {0, 0, 0, 3});
  spec.style.line_below(pdf::CellRange::all(), 0.45, pdf::Color::hex("#d8e1ee"));
  return pdf::table(std::move(spec));
}

// Wraps blocks in a single-cell table to give them their own box, background and padding at the
// given width.
pdf::Block framed(std::vector<pdf::Block> blocks, double width_mm, double frame_width,
                  std::string_view frame_color, std::string_view background, pdf::Padding padding) {
  pdf::TableSpec spec;
  spec.column_widths = {pdf::mm(width_mm)};
  spec.rows = {{pdf::Cell(std::move(blocks))}};
  spec.style.padding(pdf::CellRange::all(), padding);
  spec.style.background(pdf::CellRange::all(), pdf::Color::hex(background));
  spec.style.box(pdf::CellRange::all(), frame_width, pdf::Color::hex(frame_color));
  return pdf::table(std::move(spec));
}

}  // namespace tarvelo::services
