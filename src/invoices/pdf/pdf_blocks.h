// The page blocks several invoice layouts share: the notice box, the line
// table (grid and minimal), the layout line rows with the credit switch, the
// VAT breakdown and the totals table, the VAT basis block, and the notes with
// the closing sentence.
//
// A layout builds its page flow from these and its own tables. Every block
// reads the document view, the rendering's style sheet (build_pdf_styles)
// and its profile record; the language is the profile's. Stored values are
// escaped here. Widths are millimetres where the name says so, else points.
// Pure; the blocks returned may be shared.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "invoices/pdf/pdf_content.h"
#include "invoices/pdf_style/pdf_style_profile.h"
#include "pdf/block.h"
#include "pdf/paragraph_style.h"
#include "pdf/table.h"

namespace tarvelo::invoices {

// The eight column widths of a layout's line table, in mm: description,
// quantity, unit, price, VAT, amount without VAT, VAT amount, total.
using LineWidthsMm = std::array<double, 8>;

enum class TableVariant { grid, minimal };

// The notice box (176 mm unless given) and a 6 mm space: the notice of a
// cancelled or fully credited document in bold, then the document's notice;
// empty when it has neither.
std::vector<pdf::Block> build_proforma_notice(const InvoicePdfView& view,
                                              const pdf::StyleSheet& styles,
                                              const PdfStyleProfile& profile,
                                              double width_mm = 176);

// The shared line table of the classic, corporate and minimal layouts.
pdf::Block build_lines_table(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                             const PdfStyleProfile& profile, const LineWidthsMm& widths,
                             TableVariant variant = TableVariant::grid);

// `block` (`block_mm` wide) with its right edge on the right edge of the
// centred blocks above it (`above_mm` wide) instead of the frame's: where
// the frame is wider than those blocks, a right-aligned box would otherwise
// run past them.
pdf::Block right_under(pdf::Block block, double block_mm, double above_mm);

// The VAT breakdown rows, one per VAT group of the view: the group's caption
// (invoice_pdf_vat_group_captions) and its VAT with the currency, in
// `caption` and `amount` a point smaller. Every layout prints them with its
// totals (beside the totals table, or opening it); they add up to the
// totals under them.
std::vector<pdf::TableRow> vat_group_rows(const InvoicePdfView& view,
                                          const pdf::ParagraphStyle& caption,
                                          const pdf::ParagraphStyle& amount);
// Gives the first `group_rows` rows of a totals table the tight top and
// bottom padding of the breakdown (the sides keep `left` and `right`), with
// the amount on the caption's last line; call after the table's own padding.
void compact_vat_group_rows(pdf::TableStyle& style, std::size_t group_rows, double left,
                            double right);

// The VAT breakdown as a table of its own, `width_mm` wide: the breakdown
// rows (vat_group_rows) with `gap_mm` free on the right, ruled in `rule`
// above and under each row when given; none without groups. Beside a
// totals table (with a gap), or across the first row of one (without).
std::optional<pdf::Block> vat_breakdown_table(const InvoicePdfView& view,
                                              const pdf::ParagraphStyle& caption,
                                              const pdf::ParagraphStyle& amount,
                                              std::optional<pdf::Color> rule, double width_mm,
                                              double gap_mm = 6);
// `totals` (`totals_mm` wide) with the VAT breakdown table in the
// `beside_mm` to its left, both at the top: `beside_mm + totals_mm` wide,
// aligned by `align`, kept whole; `totals` alone without groups. So the
// breakdown takes no height of its own beside a right-aligned totals table.
pdf::Block with_vat_breakdown_beside(const InvoicePdfView& view, pdf::Block totals,
                                     double totals_mm, double beside_mm,
                                     const pdf::ParagraphStyle& caption,
                                     const pdf::ParagraphStyle& amount, pdf::Color rule,
                                     pdf::HAlign align = pdf::HAlign::right);

// The totals table: without VAT, VAT, payable. With `beside_mm` the VAT
// breakdown stands in that width to its left (with_vat_breakdown_beside),
// else its rows open the table.
pdf::Block build_totals_table(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                              const PdfStyleProfile& profile, double first_mm, double second_mm,
                              pdf::HAlign align = pdf::HAlign::right,
                              TableVariant variant = TableVariant::grid, double beside_mm = 0);

// A 7 mm space, the `vat_reference` caption and the items as a bullet list;
// empty without items.
std::vector<pdf::Block> build_vat_reference_block(const InvoicePdfView& view,
                                                  const pdf::StyleSheet& styles,
                                                  std::string_view language);

// The VAT basis block, the notes under their caption, an 8 mm space and the
// closing sentence.
std::vector<pdf::Block> build_notes_and_footer(const InvoicePdfView& view,
                                               const pdf::StyleSheet& styles,
                                               std::string_view language);

// How a layout draws its line rows.
struct LineRowStyles {
  LineRowStyles(pdf::ParagraphStyle header_style, pdf::ParagraphStyle cell_style)
      : header(std::move(header_style)), cell(std::move(cell_style)) {}
  pdf::ParagraphStyle header;
  pdf::ParagraphStyle cell;
  // Unit price and the three amounts, when they differ from `cell`.
  std::optional<pdf::ParagraphStyle> amount_cell;
  bool uppercase_captions = false;  // all captions but `number`
  bool vat_category_text = false;   // category text under a non-standard rate
};

// The layout line rows (header row, one row per printed line) passed through
// the credit switch: for a credit invoice the ten credit columns in the
// header style and the cell style. Ready for a table with one repeated row.
std::vector<pdf::TableRow> line_table_rows(const InvoicePdfView& view, const LineRowStyles& styles);

// The nine widths with the 8 mm number column (the description keeps the
// rest of the first width, at least 1 mm), or for a credit invoice the ten
// credit widths scaled to the sum of the eight; in points.
std::vector<double> line_table_col_widths(const InvoicePdfView& view, const LineWidthsMm& widths);

// "1."
std::string line_number_text(const InvoicePdfLine& line);

// "Cena pēc atlaides" when every credited line is corrected by a percent,
// else "Cena pēc korekcijas".
std::string credit_note_corrected_price_header(const std::vector<InvoicePdfLine>& lines,
                                               std::string_view language);

// The credit table's header and one row per printed line, ten cells each.
std::vector<pdf::TableRow> credit_note_line_table_rows(const InvoicePdfView& view,
                                                       const pdf::ParagraphStyle& header,
                                                       const pdf::ParagraphStyle& cell,
                                                       std::string_view language);

// Small helpers the layouts share.
std::vector<double> mm_widths(std::initializer_list<double> widths_mm);
// A derived style: `parent` under a new name (local to a builder).
pdf::ParagraphStyle derived_style(const pdf::ParagraphStyle& parent, std::string name);
// "<b>Caption:</b> " in markup.
std::string bold_caption(std::string_view key, std::string_view language, bool uppercase = false);
// What the header prints under due_caption_key: the due date, or the
// `no_due_date` caption; a credit invoice's corrected invoice; "Atcelts" for
// a cancelled document, "Kreditēts" for a final invoice credited in full.
std::string due_date_text(const InvoicePdfView& view, std::string_view language);
// "<amount> <currency>", the currency escaped.
std::string money_with_currency(const support::Decimal& amount, const InvoicePdfView& view);
// Markup of the seller's or buyer's lines joined with line breaks.
std::string party_markup(const std::vector<std::string>& lines);
// The logo in a box, or the company name in `name_style` when there is none.
pdf::Block logo_or_name(const InvoicePdfView& view, double box_w_mm, double box_h_mm,
                        const pdf::ParagraphStyle& name_style, bool bold_name = false);
// The logo in a box, or nothing.
std::optional<pdf::Block> logo_only(const InvoicePdfView& view, double box_w_mm, double box_h_mm);
// The closing sentence of the document's kind.
std::string closing_sentence(const InvoicePdfView& view, std::string_view language);

}  // namespace tarvelo::invoices
