// The shared page blocks of the invoice layouts.
#include "invoices/pdf/pdf_blocks.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "invoices/pdf_style/pdf_format.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "invoices/pdf_style/pdf_logo.h"
#include "invoices/pdf_style/pdf_user_text.h"
#include "invoices/quantity_format.h"
#include "pdf/keep_together.h"
#include "pdf/spacer.h"
#include "pdf/table_style.h"
#include "pdf/units.h"
#include "support/text.h"

namespace tarvelo::invoices {

namespace {

using pdf::CellRange;
using pdf::mm;

// Base widths of the ten credit-table columns, in mm. line_table_col_widths scales each one by the
// layout's eight-width sum divided by kCreditBaseSumMm, so the proportions stay fixed. For
// example, a layout summing to 160 mm turns the 40 mm description into 40 × 160 / 176 ≈ 36.4 mm.
constexpr std::array<double, 10> kCreditBaseMm = {8, 40, 12, 12, 16, 17, 24, 16, 15, 16};
// Must equal the sum of kCreditBaseMm (8 + 40 + … + 16 = 176). If a base width changes without
// this, the scaled credit columns no longer add up to the layout's width.
constexpr double kCreditBaseSumMm = 176;
// Taken out of the layout's first width, not added to it, so the nine columns still total the
// eight widths. For example, a first width of 50 mm gives 8 mm for the number and 42 mm for the
// description.
constexpr double kNumberColumnMm = 8;

// Caption keys of the nine columns.
using LineCaptions = std::array<std::string_view, 9>;
// Caption keys in the order own_line_rows emits cells. build_lines_table uses this set and
// line_table_rows uses kLayoutCaptions. The two sets differ only in the price and VAT captions.
constexpr LineCaptions kSharedCaptions = {"number",        "description", "quantity_short",
                                          "unit_short",    "price",       "vat",
                                          "amount_ex_vat", "vat_amount",  "total"};
constexpr LineCaptions kLayoutCaptions = {"number",        "description",  "quantity_short",
                                          "unit_short",    "price_ex_vat", "vat_percent",
                                          "amount_ex_vat", "vat_amount",   "total"};

// Shorthand for pdf_paragraph; the markup must already be escaped by the caller.
pdf::Block para(const std::string& markup, const pdf::ParagraphStyle& style) {
  return pdf_paragraph(markup, style);
}

// The rate goes through fmt_money with "%" appended. When asked, a non-standard category adds its
// label, escaped, on a second line under the rate. A standard-category line never gets the second
// line.
std::string vat_cell_markup(const PdfDisplayLine& line, std::string_view language,
                            bool category_text) {
  std::string markup = fmt_money(line.vat_rate) + "%";
  // LineRowStyles defaults vat_category_text to false; build_lines_table turns it on.
  if (category_text && line.vat_category != VAT_CATEGORY_STANDARD) {
    markup += "<br/>" + pdf_user_text(pdf_vat_category_label(line.vat_category, language,
                                                             line.vat_category_label));
  }
  return markup;
}

// A row of cells moved in (a braced list would copy every cell).
template <class... B>
pdf::TableRow row_of(B&&... blocks) {
  // Reserves exactly one slot per argument. The fold below emplaces the arguments left to right,
  // so cell order is argument order.
  pdf::TableRow row;
  row.reserve(sizeof...(blocks));
  (row.emplace_back(std::forward<B>(blocks)), ...);
  return row;
}

// Cells of one style whose markup repeats (units, rates, amounts in a long
// invoice) share one paragraph, which the rendering lays out once a width.
class SharedCells {
 public:
  // Keeps only a reference to the style, so the style must outlive this cache. In own_line_rows it
  // refers to members of the caller's LineRowStyles.
  explicit SharedCells(const pdf::ParagraphStyle& style) : style_(style) {}
  // Looks up the finished markup first. A hit returns the stored block, so equal markup in the
  // same cache yields the block made the first time.
  pdf::Block operator()(std::string markup) {
    auto found = blocks_.find(markup);
    if (found != blocks_.end()) return found->second;
    pdf::Block block = pdf_paragraph(markup, style_);
    // Stored under the markup, moved in only after the paragraph was built from it.
    blocks_.emplace(std::move(markup), block);
    return block;
  }
  // Escapes stored text before the lookup, so the cache key is the escaped markup.
  pdf::Block user(std::string_view text) { return (*this)(pdf_user_markup(text)); }

 private:
  const pdf::ParagraphStyle& style_;
  // One entry per distinct markup. A cache lives only for one call that builds rows, so it is
  // never shared across tables.
  std::unordered_map<std::string, pdf::Block> blocks_;
};

// Builds the header row from `captions`, then one row per printed line with the cells in the same
// order as the captions. The row count is the number of lines plus one.
std::vector<pdf::TableRow> own_line_rows(const InvoicePdfView& view, const LineRowStyles& s,
                                         const LineCaptions& captions) {
  const std::string_view language = view.language;
  std::vector<pdf::TableRow> rows;
  pdf::TableRow header;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    // `i > 0` keeps the number caption as written even when uppercase captions are asked for.
    header.push_back(para(
        pdf_user_text(pdf_label(captions[i], language, s.uppercase_captions && i > 0)), s.header));
  }
  rows.push_back(std::move(header));
  SharedCells cell(s.cell);
  // A separate cache for the unit price and the three amounts. When amount_cell is set, the same
  // markup must not reuse a block drawn in the plain cell style.
  SharedCells amount(s.amount_cell ? *s.amount_cell : s.cell);
  const std::vector<InvoicePdfLine> lines = invoice_pdf_lines(view, language);
  // The header is already in, so one extra slot covers it.
  rows.reserve(lines.size() + 1);
  for (const InvoicePdfLine& printed : lines) {
    const PdfDisplayLine& line = *printed.line;
    // The line number and the description skip the cache: a number is unique per row, and a
    // description is free text that rarely repeats.
    rows.push_back(row_of(para(line_number_text(printed), s.cell),
                          pdf_user_paragraph(line.description, s.cell),
                          cell(format_quantity(line.quantity)), cell.user(printed.display_unit),
                          amount(fmt_money(line.unit_price)),
                          cell(vat_cell_markup(line, language, s.vat_category_text)),
                          amount(fmt_money(line.line_subtotal)), amount(fmt_money(line.line_vat)),
                          amount(fmt_money(line.line_total))));
  }
  return rows;
}

// A credit note gets the ten credit columns. `captions`, uppercase_captions, amount_cell and
// vat_category_text do not apply to it; only the header and cell styles and view.language do.
std::vector<pdf::TableRow> switched_rows(const InvoicePdfView& view, const LineRowStyles& s,
                                         const LineCaptions& captions) {
  if (view.is_credit_note())
    return credit_note_line_table_rows(view, s.header, s.cell, view.language);
  return own_line_rows(view, s, captions);
}

}  // namespace

// Converts each value with mm and keeps the order, so the result pairs up with the layout's
// columns.
std::vector<double> mm_widths(std::initializer_list<double> widths_mm) {
  std::vector<double> out;
  for (double w : widths_mm) out.push_back(mm(w));
  return out;
}

// Copies every field of `parent` and changes only the name.
pdf::ParagraphStyle derived_style(const pdf::ParagraphStyle& parent, std::string name) {
  pdf::ParagraphStyle style = parent;
  style.name = std::move(name);
  return style;
}

// The caption is escaped. The colon sits inside the bold and the trailing space outside it.
std::string bold_caption(std::string_view key, std::string_view language, bool uppercase) {
  return "<b>" + pdf_user_text(pdf_label(key, language, uppercase)) + ":</b> ";
}

// The checks run in the same order as due_caption_key, so the value always matches the caption
// printed with it. A cancelled credit invoice shows the cancelled label, not its original invoice.
std::string due_date_text(const InvoicePdfView& view, std::string_view language) {
  // A cancelled or fully credited document has nothing falling due (see
  // due_caption_key).
  if (view.cancelled) return pdf_label("cancelled", language);
  if (view.credited_in_full) return pdf_label("credited", language);
  // A credit invoice asks for no payment: its header names what it corrects.
  if (view.credit_view)
    return view.original_invoice_number.empty() ? "-" : view.original_invoice_number;
  // Only a set due date is formatted; otherwise the `no_due_date` caption stands in its place.
  if (view.invoice.due_date) return fmt_date(view.invoice.due_date);
  return pdf_label("no_due_date", language);
}

// Only the currency is escaped; the amount comes from fmt_money as it is.
std::string money_with_currency(const support::Decimal& amount, const InvoicePdfView& view) {
  return fmt_money(amount) + " " + pdf_user_text(view.currency());
}

std::string party_markup(const std::vector<std::string>& lines) {
  return pdf_joined_user_markup(lines);
}

// An empty logo gives no block. The box sizes are converted from mm to points.
std::optional<pdf::Block> logo_only(const InvoicePdfView& view, double box_w_mm, double box_h_mm) {
  if (view.company.logo.empty()) return std::nullopt;
  return logo_flowable(view.company.logo, mm(box_w_mm), mm(box_h_mm));
}

pdf::Block logo_or_name(const InvoicePdfView& view, double box_w_mm, double box_h_mm,
                        const pdf::ParagraphStyle& name_style, bool bold_name) {
  // A logo, when present, always wins over the name.
  if (auto logo = logo_only(view, box_w_mm, box_h_mm)) return *logo;
  const std::string name = pdf_user_markup(view.company.name);
  // The name is escaped before the optional bold tags are added around it.
  return para(bold_name ? "<b>" + name + "</b>" : name, name_style);
}

// Only a proforma gets its own closing sentence; invoices and credit notes both use the "invoice"
// key.
std::string closing_sentence(const InvoicePdfView& view, std::string_view language) {
  return std::string(pdf_footer_label(view.is_proforma() ? "proforma" : "invoice", language));
}

std::vector<pdf::Block> build_proforma_notice(const InvoicePdfView& view,
                                              const pdf::StyleSheet& styles,
                                              const PdfStyleProfile& profile, double width_mm) {
  // Uses the profile's language, not view.language.
  const std::string_view language = profile_pdf_language(profile);
  // A reader looks at this box first: a cancelled or fully credited
  // document says so there, in bold, before what the document belongs to.
  std::vector<std::string> lines;
  if (const std::string state = pdf_status_notice(view, language); !state.empty())
    lines.push_back("<b>" + pdf_user_markup(state) + "</b>");
  if (const std::string notice = pdf_document_notice(view, language); !notice.empty())
    lines.push_back(pdf_user_markup(notice));
  // Neither notice present: nothing at all, not even the 6 mm space.
  if (lines.empty()) return {};
  std::string markup;
  // Joins the lines with <br/>, none before the first. For example, a status and a notice become
  // "<b>status</b><br/>notice".
  for (const std::string& line : lines) markup += (markup.empty() ? "" : "<br/>") + line;
  pdf::TableSpec spec;
  // One cell holding both lines, in the sheet's "ProformaNotice" style.
  spec.rows = {{pdf_paragraph(markup, styles.at("ProformaNotice"))}};
  spec.column_widths = {mm(width_mm)};
  spec.style.background(CellRange::all(), profile.notice_bg)
      .box(CellRange::all(), 0.45, profile.notice_border)
      .padding(CellRange::all(), {8, 8, 6, 6});
  // The notice box, then a 6 mm space before what follows it.
  return {pdf::table(std::move(spec)), pdf::spacer(mm(6))};
}

pdf::Block build_lines_table(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                             const PdfStyleProfile& profile, const LineWidthsMm& widths,
                             TableVariant variant) {
  // Bold headers and tiny cells. Amounts share the cell style because amount_cell is left unset.
  LineRowStyles s{styles.at("LvBold"), styles.at("LvTiny")};
  s.vat_category_text = true;
  pdf::TableSpec spec;
  spec.rows = switched_rows(view, s, kSharedCaptions);
  // The widths come from the same credit switch as the rows, so ten credit cells meet ten credit
  // widths.
  spec.column_widths = line_table_col_widths(view, widths);
  // The header row repeats on each page the table breaks onto.
  spec.repeat_rows = 1;
  if (variant == TableVariant::grid) {
    spec.style.background(CellRange::row(0), profile.table_header_bg)
        .grid(CellRange::all(), 0.25, profile.grid)
        .padding(CellRange::all(), {4, 4, 5, 5});
  } else {
    // A heavier 0.55 rule under the header and a 0.25 rule under every body row from the first to
    // the last (-1).
    spec.style.line_below(CellRange::row(0), 0.55, profile.grid)
        .line_below(CellRange::rows(1, -1), 0.25, profile.grid)
        .padding(CellRange::all(), {0, 5, 6, 6});
  }
  // Top alignment keeps a wrapped description's row readable, with the other cells on its first
  // line.
  spec.style.valign(CellRange::all(), pdf::VAlign::top);
  return pdf::table(std::move(spec));
}

// Nothing to shift when the block is at least as wide as the blocks above it.
pdf::Block right_under(pdf::Block block, double block_mm, double above_mm) {
  if (above_mm <= block_mm) return block;
  pdf::TableSpec spec;
  spec.rows = {{pdf::Cell(), pdf::Cell(std::move(block))}};
  // The empty left column takes the difference. For example, a block of 80 mm under 176 mm gives
  // columns of 96 and 80 mm; centred, the table's right edge meets theirs.
  spec.column_widths = {mm(above_mm - block_mm), mm(block_mm)};
  spec.align = pdf::HAlign::center;
  spec.keep_whole = true;
  // Zero padding keeps the block at exactly `block_mm`.
  spec.style.padding(CellRange::all(), {0, 0, 0, 0});
  return pdf::table(std::move(spec));
}

std::vector<pdf::TableRow> vat_group_rows(const InvoicePdfView& view,
                                          const pdf::ParagraphStyle& caption,
                                          const pdf::ParagraphStyle& amount) {
  // The captions come from view.vat_groups in order, one each, so captions[i] belongs to
  // vat_groups[i].
  const std::vector<std::string> captions = invoice_pdf_vat_group_captions(view, view.language);
  // A point smaller than the totals below them, which they add up to.
  auto smaller = [](const pdf::ParagraphStyle& style) {
    pdf::ParagraphStyle out = derived_style(style, style.name + "VatGroup");
    // At least 5 pt, with leading at least one point above the size. For example, 9/11 becomes
    // 8/9; a 5 pt style stays at 5.
    out.font_size = std::max(5.0, style.font_size - 1);
    out.leading = std::max(out.font_size + 1, style.leading - 2);
    // No paragraph spacing, so the rows stay compact.
    out.space_before = out.space_after = 0;
    return out;
  };
  const pdf::ParagraphStyle caption_style = smaller(caption);
  const pdf::ParagraphStyle amount_style = smaller(amount);
  std::vector<pdf::TableRow> rows;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    rows.push_back(row_of(pdf_user_paragraph(captions[i], caption_style),
                          para(money_with_currency(view.vat_groups[i].vat, view), amount_style)));
  }
  return rows;
}

void compact_vat_group_rows(pdf::TableStyle& style, std::size_t group_rows, double left,
                            double right) {
  // An early return is needed: with no group rows the range would be rows(0, -1), which covers
  // every row of the table.
  if (group_rows == 0) return;
  // For example, two groups give rows 0 to 1.
  const CellRange rows = CellRange::rows(0, static_cast<int>(group_rows) - 1);
  style.padding(rows, {left, right, 1.5, 1.5}).valign(rows, pdf::VAlign::bottom);
}

std::optional<pdf::Block> vat_breakdown_table(const InvoicePdfView& view,
                                              const pdf::ParagraphStyle& caption,
                                              const pdf::ParagraphStyle& amount,
                                              std::optional<pdf::Color> rule, double width_mm,
                                              double gap_mm) {
  if (view.vat_groups.empty()) return std::nullopt;
  // A fixed 24 mm amount column; the caption column takes the rest.
  constexpr double kAmountMm = 24;
  pdf::TableSpec spec;
  spec.rows = vat_group_rows(view, caption, amount);
  // For example, width 80 mm with a 6 mm gap gives columns of 50, 24 and 6 mm. The caption column
  // never drops below 1 mm.
  spec.column_widths = {mm(std::max(1.0, width_mm - gap_mm - kAmountMm)), mm(kAmountMm),
                        mm(gap_mm)};
  // An empty third cell in each row fills the gap column.
  for (pdf::TableRow& row : spec.rows) row.emplace_back();
  spec.align = pdf::HAlign::left;
  spec.keep_whole = true;
  if (rule) {
    // The rules cover the caption and amount columns only, so the gap stays unruled.
    spec.style.line_above(CellRange{0, 0, 1, 0}, 0.25, *rule)
        .line_below(CellRange::columns(0, 1), 0.25, *rule)
        .padding(CellRange::all(), {0, 0, 3, 3});
  } else {
    // Without rules the rows pack tighter, with 0.5 padding on the top and bottom.
    spec.style.padding(CellRange::all(), {0, 0, 0.5, 0.5});
  }
  // Bottom alignment puts the amount on the last line of a two-line zero-rate caption.
  spec.style.valign(CellRange::all(), pdf::VAlign::bottom);
  return pdf::table(std::move(spec));
}

pdf::Block with_vat_breakdown_beside(const InvoicePdfView& view, pdf::Block totals,
                                     double totals_mm, double beside_mm,
                                     const pdf::ParagraphStyle& caption,
                                     const pdf::ParagraphStyle& amount, pdf::Color rule,
                                     pdf::HAlign align) {
  // The default 6 mm gap sits on the breakdown's right, between it and the totals.
  auto breakdown = vat_breakdown_table(view, caption, amount, rule, beside_mm);
  // Without groups the totals come back unchanged, only `totals_mm` wide.
  if (!breakdown) return totals;
  pdf::TableSpec spec;
  spec.rows = {row_of(pdf::Cell(std::move(*breakdown)), pdf::Cell(std::move(totals)))};
  spec.column_widths = {mm(beside_mm), mm(totals_mm)};
  spec.align = align;
  spec.keep_whole = true;
  // Zero padding and top alignment, so both inner tables keep their widths and start level.
  spec.style.padding(CellRange::all(), {0, 0, 0, 0}).valign(CellRange::all(), pdf::VAlign::top);
  return pdf::table(std::move(spec));
}

pdf::Block build_totals_table(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                              const PdfStyleProfile& profile, double first_mm, double second_mm,
                              pdf::HAlign align, TableVariant variant, double beside_mm) {
  // Uses the profile's language for the captions, while the group captions use view.language.
  const std::string_view language = profile_pdf_language(profile);
  const auto& normal = styles.at("LvNormal");
  const auto& amount = styles.at("LvRightBold");
  pdf::TableSpec spec;
  // Without a side column, the group rows open the table in the smaller LvNormal and LvRight
  // styles.
  if (beside_mm <= 0) spec.rows = vat_group_rows(view, normal, styles.at("LvRight"));
  // Counted before the three total rows are added, so only the group rows are compacted.
  const std::size_t groups = spec.rows.size();
  spec.rows.push_back(row_of(para(pdf_label("amount_ex_vat", language), normal),
                             para(money_with_currency(view.subtotal, view), amount)));
  spec.rows.push_back(row_of(para(pdf_label("total_vat", language), normal),
                             para(money_with_currency(view.vat_total, view), amount)));
  spec.rows.push_back(row_of(para(total_payable_label(view, false, language), styles.at("LvBold")),
                             para(money_with_currency(view.total, view), amount)));
  spec.column_widths = {mm(first_mm), mm(second_mm)};
  spec.align = align;
  spec.keep_whole = true;
  if (variant == TableVariant::grid) {
    // row(-1) is the last row, the payable total, which gets the totals background.
    spec.style.background(CellRange::row(-1), profile.totals_bg)
        .grid(CellRange::all(), 0.25, profile.grid)
        .padding(CellRange::all(), {7, 7, 6, 6});
    // The compacting runs after the table's padding so it overrides that padding for the group
    // rows.
    compact_vat_group_rows(spec.style, groups, 7, 7);
  } else {
    spec.style.line_above(CellRange::row(0), 0.25, profile.grid)
        .line_below(CellRange::all(), 0.25, profile.grid)
        .background(CellRange::row(-1), profile.totals_bg)
        .padding(CellRange::all(), {0, 0, 7, 7});
    compact_vat_group_rows(spec.style, groups, 0, 0);
  }
  if (beside_mm <= 0) return pdf::table(std::move(spec));
  // The totals table holds no group rows here; the breakdown stands beside it, ruled in the grid
  // colour.
  return with_vat_breakdown_beside(view, pdf::table(std::move(spec)), first_mm + second_mm,
                                   beside_mm, normal, styles.at("LvRight"), profile.grid, align);
}

std::vector<pdf::Block> build_vat_reference_block(const InvoicePdfView& view,
                                                  const pdf::StyleSheet& styles,
                                                  std::string_view language) {
  const auto items = invoice_pdf_vat_reference_items(view, language);
  if (items.empty()) return {};
  // The caption keeps its first two items on its page; the rest may follow
  // on the next one. The two paragraphs read as one list.
  const std::size_t kept = std::min<std::size_t>(items.size(), 2);
  std::vector<pdf::Block> out = {
      pdf::spacer(mm(7)),
      pdf::keep_together(
          {para(pdf_user_text(pdf_label("vat_reference", language)) + ":", styles.at("LvBold")),
           para(pdf_user_bullet_list_markup({items.begin(), items.begin() + kept}),
                styles.at("LvNormal"))})};
  // The rest goes in a second paragraph, only when there is a rest.
  if (kept < items.size())
    out.push_back(para(pdf_user_bullet_list_markup({items.begin() + kept, items.end()}),
                       styles.at("LvNormal")));
  return out;
}

std::vector<pdf::Block> build_notes_and_footer(const InvoicePdfView& view,
                                               const pdf::StyleSheet& styles,
                                               std::string_view language) {
  std::vector<pdf::Block> out = build_vat_reference_block(view, styles, language);
  // Notes that are empty or only whitespace print no caption either.
  if (!support::trim(view.notes).empty()) {
    out.push_back(pdf::spacer(mm(7)));
    // The caption goes with its notes (notes longer than a page still flow).
    out.push_back(pdf::keep_together(
        {para(pdf_user_text(
                  pdf_label(view.is_proforma() ? "proforma_notes" : "invoice_notes", language)),
              styles.at("LvBold")),
         pdf_user_paragraph(view.notes, styles.at("LvNormal"))}));
  }
  // The 8 mm space before the closing sentence, which follows every other block.
  out.push_back(pdf::closing_spacer(mm(8)));
  out.push_back(para(closing_sentence(view, language), styles.at("LvNormal")));
  return out;
}

std::vector<pdf::TableRow> line_table_rows(const InvoicePdfView& view,
                                           const LineRowStyles& styles) {
  // Same rows as build_lines_table, but with the layout caption keys.
  return switched_rows(view, styles, kLayoutCaptions);
}

std::vector<double> line_table_col_widths(const InvoicePdfView& view, const LineWidthsMm& widths) {
  std::vector<double> out;
  // Credit invoices ignore the individual widths and use only their sum to scale the ten base
  // widths.
  if (view.is_credit_note()) {
    double sum = 0;
    for (double w : widths) sum += w;
    for (double base : kCreditBaseMm) out.push_back(mm(base * sum / kCreditBaseSumMm));
    return out;
  }
  out.push_back(mm(kNumberColumnMm));
  // If the first width is 8 mm or less, the description still gets 1 mm, so the nine columns then
  // exceed the eight widths' sum.
  out.push_back(mm(std::max(1.0, widths[0] - kNumberColumnMm)));
  for (std::size_t i = 1; i < widths.size(); ++i) out.push_back(mm(widths[i]));
  return out;
}

std::string line_number_text(const InvoicePdfLine& line) {
  return std::to_string(line.line_number) + ".";
}

// Lines with a zero total are skipped. The discount header needs at least one remaining line, and
// each remaining line must have a correction text ending in "%". For example, "10%" and "5%" give
// the discount header, while "10%" and "-2.00" give the correction header.
std::string credit_note_corrected_price_header(const std::vector<InvoicePdfLine>& lines,
                                               std::string_view language) {
  bool any = false;
  bool all_percent = true;
  for (const InvoicePdfLine& printed : lines) {
    // A line whose total is zero says nothing about how the credit corrects the others.
    if (printed.line->line_total.is_zero()) continue;
    any = true;
    const std::string& c = printed.line->correction_display;
    // An empty correction text also rules out the discount header.
    if (c.empty() || c.back() != '%') all_percent = false;
  }
  return pdf_label(any && all_percent ? "price_after_discount" : "price_after_correction",
                   language);
}

// The header has six keyed captions, the computed corrected-price caption, then three more: ten
// cells, each escaped, with none in uppercase.
std::vector<pdf::TableRow> credit_note_line_table_rows(const InvoicePdfView& view,
                                                       const pdf::ParagraphStyle& header,
                                                       const pdf::ParagraphStyle& cell,
                                                       std::string_view language) {
  // Computed once and used by both the header caption and the rows.
  const auto lines = invoice_pdf_lines(view, language);
  std::vector<pdf::TableRow> rows;
  pdf::TableRow head;
  for (std::string_view key :
       {"number", "description", "quantity_short", "unit_short", "price", "correction"})
    head.push_back(para(pdf_user_text(pdf_label(key, language)), header));
  head.push_back(para(pdf_user_text(credit_note_corrected_price_header(lines, language)), header));
  for (std::string_view key : {"amount", "vat", "total"})
    head.push_back(para(pdf_user_text(pdf_label(key, language)), header));
  rows.push_back(std::move(head));
  rows.reserve(lines.size() + 1);
  // A single cache for every cached column, since all cells here share one style.
  SharedCells shared(cell);
  for (const InvoicePdfLine& printed : lines) {
    const PdfDisplayLine& line = *printed.line;
    rows.push_back(
        row_of(para(line_number_text(printed), cell), pdf_user_paragraph(line.description, cell),
               shared(format_quantity(line.quantity)), shared.user(printed.display_unit),
               shared(fmt_money(line.unit_price)), shared.user(line.correction_display),
               shared(fmt_money(line.corrected_unit_price)), shared(fmt_money(line.line_subtotal)),
               shared(fmt_money(line.line_vat)), shared(fmt_money(line.line_total))));
  }
  return rows;
}

}  // namespace tarvelo::invoices
