// Internal to the layout builders: short names for the pieces every layout
// file puts together (paragraphs of markup or of stored text, tables).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "invoices/pdf/pdf_blocks.h"
#include "invoices/pdf/pdf_content.h"
#include "invoices/pdf_style/pdf_format.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "invoices/pdf_style/pdf_user_text.h"
#include "pdf/color.h"
#include "pdf/fonts.h"
#include "pdf/spacer.h"
#include "pdf/table.h"
#include "pdf/units.h"
#include "support/text.h"

namespace tarvelo::invoices::layout {

using pdf::CellRange;
using pdf::mm;

// A paragraph of trusted markup.
inline pdf::Block P(const std::string& markup, const pdf::ParagraphStyle& style) {
  return pdf_paragraph(markup, style);
}
// A paragraph of stored text (escaped, line breaks kept).
inline pdf::Block U(std::string_view text, const pdf::ParagraphStyle& style) {
  return pdf_user_paragraph(text, style);
}
// Stored text escaped for markup (line breaks kept).
inline std::string esc(std::string_view text) { return pdf_user_markup(text); }
// A caption escaped for markup.
inline std::string cap(std::string_view key, std::string_view language, bool upper = false) {
  return pdf_user_text(pdf_label(key, language, upper));
}
inline pdf::Block space(double millimetres) { return pdf::spacer(mm(millimetres)); }
// The space before the closing sentence or footer, which never stands alone
// on a page.
inline pdf::Block closing_space(double millimetres) { return pdf::closing_spacer(mm(millimetres)); }

struct TableParts {
  std::vector<pdf::TableRow> rows;
  std::vector<double> widths;  // points
  pdf::TableStyle style;
  pdf::HAlign align = pdf::HAlign::center;
  int repeat_rows = 0;
  std::vector<std::optional<double>> heights;  // points
};
inline pdf::Block make_table(TableParts parts) {
  pdf::TableSpec spec;
  spec.rows = std::move(parts.rows);
  spec.column_widths = std::move(parts.widths);
  spec.style = std::move(parts.style);
  spec.align = parts.align;
  spec.repeat_rows = parts.repeat_rows;
  spec.row_heights = std::move(parts.heights);
  // Only the line tables, which repeat their header, split between rows; a
  // card or a details table of a few rows moves whole to the next page.
  spec.keep_whole = spec.repeat_rows == 0;
  return pdf::table(std::move(spec));
}

inline void append(pdf::Story& story, std::vector<pdf::Block> blocks) {
  for (auto& b : blocks) story.push_back(std::move(b));
}

// Bold captions are the caption and a colon in bold, a blank and the value.
inline std::string bold(std::string_view key, std::string_view language, bool upper = false) {
  return bold_caption(key, language, upper);
}

// A layout's own line table: the layout line rows through the credit switch,
// one repeated header row, top-aligned cells, the layout's rules.
inline pdf::Block layout_line_table(const InvoicePdfView& view, const LineRowStyles& styles,
                                    const LineWidthsMm& widths, pdf::TableStyle style) {
  TableParts parts;
  parts.rows = line_table_rows(view, styles);
  parts.widths = line_table_col_widths(view, widths);
  parts.repeat_rows = 1;
  parts.style = std::move(style);
  parts.style.valign(CellRange::all(), pdf::VAlign::top);
  return make_table(std::move(parts));
}

// The rows of a layout's own totals table: the VAT breakdown in one row
// unless the layout sets it beside the table, then without VAT, VAT and
// payable. The layouts style the rows from the end (row -1 is the payable
// one) and the breakdown row with vat_breakdown_row_style.
struct TotalsStyles {
  const pdf::ParagraphStyle& caption;
  const pdf::ParagraphStyle& amount;
  const pdf::ParagraphStyle& payable_caption;
  const pdf::ParagraphStyle& payable_amount;
  bool upper_payable = false;
  // The width inside the first row's paddings where the breakdown opens
  // the table (one row across both columns: vat_breakdown_row_style); 0
  // where the layout sets the breakdown beside the table
  // (with_vat_breakdown_beside).
  double breakdown_mm = 0;
};
inline std::vector<pdf::TableRow> totals_rows(const InvoicePdfView& view, std::string_view lang,
                                              const TotalsStyles& s) {
  std::vector<pdf::TableRow> rows;
  if (s.breakdown_mm > 0) {
    if (auto breakdown =
            vat_breakdown_table(view, s.caption, s.amount, std::nullopt, s.breakdown_mm, 0))
      rows.push_back({pdf::Cell(std::move(*breakdown)), pdf::Cell{}});
  }
  rows.push_back({P(cap("amount_ex_vat", lang), s.caption),
                  P(money_with_currency(view.subtotal, view), s.amount)});
  rows.push_back({P(cap("total_vat", lang), s.caption),
                  P(money_with_currency(view.vat_total, view), s.amount)});
  rows.push_back(
      {P(pdf_user_text(total_payable_label(view, s.upper_payable, lang)), s.payable_caption),
       P(money_with_currency(view.total, view), s.payable_amount)});
  return rows;
}

// The breakdown row that totals_rows opens a table with: across both
// columns, tight at top and bottom (the sides keep `left` and `right`); the
// three totals under it take `totals_tb` at top and bottom, so that the
// table stays about as tall as the payment block beside it.
inline void vat_breakdown_row_style(pdf::TableStyle& style, const InvoicePdfView& view,
                                    double left, double right, double totals_tb) {
  if (view.vat_groups.empty()) return;
  style.span(CellRange{0, 0, 1, 0})
      .padding(CellRange::row(0), {left, right, 2.5, 2.5})
      .padding(CellRange::rows(1, -1), {left, right, totals_tb, totals_tb});
}
// Millimetres of a width in points.
inline double mm_of(double points) { return points * 25.4 / 72; }

// One entry of a layout's details table: a caption and its value, in markup.
struct DetailField {
  std::string caption;
  std::string value;
};
// The fields of the details tables, in this order: the service date, the
// amount summary, the payment terms and the issuer; captions upper-cased
// when asked.
enum DetailKey { kServiceDate, kAmountSummary, kPaymentTerms, kIssuedBy };
inline std::vector<DetailField> detail_fields(const InvoicePdfView& view, std::string_view lang,
                                              bool upper = false) {
  const std::string summary = invoice_amount_summary_label(view, lang);
  return {
      {cap("service_date", lang, upper), fmt_date(view.invoice.issue_date)},
      {pdf_user_text(upper ? support::to_upper(summary) : summary),
       esc(invoice_amount_summary_value(view, lang))},
      {cap(invoice_payment_caption_key(view), lang, upper), invoice_payment_text(view, lang)},
      {cap("issued_by", lang, upper), esc(view.company.name)},
  };
}
// A row of caption ‖ value for each of the fields named.
inline std::vector<pdf::TableRow> caption_value_rows(const std::vector<DetailField>& fields,
                                                     std::initializer_list<DetailKey> keys,
                                                     const pdf::ParagraphStyle& caption,
                                                     const pdf::ParagraphStyle& value) {
  std::vector<pdf::TableRow> rows;
  for (DetailKey key : keys)
    rows.push_back({P(fields[key].caption, caption), P(fields[key].value, value)});
  return rows;
}
// The four fields as two rows of two cells, each cell made by `cell`:
// service date ‖ amount summary; payment terms ‖ issuer.
template <class CellOf>
std::vector<pdf::TableRow> detail_grid_rows(const std::vector<DetailField>& fields, CellOf cell) {
  return {{cell(fields[kServiceDate]), cell(fields[kAmountSummary])},
          {cell(fields[kPaymentTerms]), cell(fields[kIssuedBy])}};
}

// "#rrggbb" of a colour, for <font color=...>.
inline std::string hex(pdf::Color c) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "#";
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}
// Markup in a font tag with the given colour and, when not zero, size.
inline std::string font(const std::string& markup, pdf::Color color, double size = 0) {
  std::string attrs = " color=\"" + hex(color) + "\"";
  if (size > 0) {
    std::string number = std::to_string(size);
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') number.pop_back();
    attrs = " size=\"" + number + "\"" + attrs;
  }
  return "<font" + attrs + ">" + markup + "</font>";
}

// A party's first line (the name) and the markup of its other lines.
inline std::pair<std::string, std::string> name_and_rest(const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  return {esc(lines.front()), party_markup({lines.begin() + 1, lines.end()})};
}

// A flat cell of `height_mm` on `color`, as wide as the widths, without content.
inline pdf::Block filled_band(std::vector<double> widths, double height_mm,
                              std::vector<pdf::Color> colors) {
  TableParts parts;
  parts.rows = {pdf::TableRow(widths.size())};
  parts.widths = std::move(widths);
  parts.heights = {mm(height_mm)};
  for (std::size_t i = 0; i < colors.size(); ++i)
    parts.style.background(CellRange::cell(static_cast<int>(i), 0), colors[i]);
  parts.style.padding(CellRange::all(), {0, 0, 0, 0});
  return make_table(std::move(parts));
}

// The logo in its box, or an empty cell.
inline pdf::Cell logo_cell(const InvoicePdfView& view, double box_w_mm, double box_h_mm) {
  if (auto logo = logo_only(view, box_w_mm, box_h_mm)) return pdf::Cell(*logo);
  return pdf::Cell{};
}

inline bool has_notes(const InvoicePdfView& view) { return !support::trim(view.notes).empty(); }

// "<b>caption</b><br/>value" (value already markup).
inline std::string stacked(const std::string& caption, const std::string& value) {
  return "<b>" + caption + "</b><br/>" + value;
}

}  // namespace tarvelo::invoices::layout
