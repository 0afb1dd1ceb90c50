// The elegant serif layout: a centred letterhead between fine accent rules,
// a summary strip, warm parties and line table, totals and details.
#include "invoices/pdf/pdf_layout_support.h"
#include "invoices/pdf/pdf_layouts.h"

namespace tarvelo::invoices {

using namespace layout;

// The full-width tables add up to 178 mm: 178 for the letterhead, 4 × 44.5 for the summary, 89+89
// for the parties, 52+13+13+21+15+21+20+23 for the lines, and 56+122 for the details.
pdf::Story build_elegant_serif_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                     const PdfStyleProfile& profile) {
  const std::string_view lang = profile_pdf_language(profile);
  const auto& normal = styles.at("LvNormal");
  const auto& bold_style = styles.at("LvBold");
  // These are local copies, as auto deduces a value. The centred title and meta line change
  // nothing in styles.
  auto title_style = derived_style(styles.at("HeaderInvoiceTitle"), "ElegantTitle");
  title_style.alignment = pdf::HAlign::center;
  title_style.font_size = 28;
  title_style.leading = 33;
  title_style.color = profile.header_text;
  auto meta = derived_style(styles.at("LvSmall"), "ElegantMeta");
  meta.alignment = pdf::HAlign::center;
  meta.color = profile.muted_text;
  auto label = derived_style(styles.at("LvTiny"), "ElegantLabel");
  label.font = std::string(pdf::kFontBold);
  label.color = profile.accent;
  label.leading = 8;
  auto value = derived_style(bold_style, "ElegantValue");
  value.color = profile.header_text;
  value.leading = 12;
  const std::string title = pdf_user_text(pdf_document_title(view, lang));
  pdf::Story story;

  TableParts letterhead;
  // The letterhead is one column of three rows: logo or name, title, and the meta line. In the
  // meta line, number, issue date and due text are joined raw with " · " and handed to U as one
  // string.
  letterhead.rows = {
      {logo_or_name(view, 38, 18, styles.at("HeaderCompany"))},
      {P(title, title_style)},
      {U(pdf_label("number", lang) + " " + view.invoice_number() + " · " +
             fmt_date(view.invoice.issue_date) + " · " + pdf_label(due_caption_key(view), lang) +
             ": " + due_date_text(view, lang),
         meta)},
  };
  letterhead.widths = mm_widths({178});
  // An accent rule above row 0 and a grid rule under row 2 frame the three centred rows.
  letterhead.style.align(CellRange::all(), pdf::HAlign::center)
      .line_above(CellRange::row(0), 1.2, profile.accent)
      .line_below(CellRange::row(2), 0.35, profile.grid)
      .padding(CellRange::all(), {6, 6, 5, 6});
  story.push_back(make_table(std::move(letterhead)));
  story.push_back(space(6));

  TableParts summary;
  summary.rows = {
      {P(cap("invoice_type", lang), label), P(cap("date", lang), label),
       P(cap(due_caption_key(view), lang), label),
       P(pdf_user_text(total_payable_label(view, false, lang)), label)},
      {P(title, value), P(fmt_date(view.invoice.issue_date), value),
       P(pdf_user_text(due_date_text(view, lang)), value),
       P(money_with_currency(view.total, view), value)},
  };
  summary.widths = mm_widths({44.5, 44.5, 44.5, 44.5});
  // The inner lines use a fixed colour rather than profile.grid. Only the outer box follows the
  // profile.
  summary.style.background(CellRange::all(), profile.strip_bg)
      .box(CellRange::all(), 0.25, profile.grid)
      .inner_grid(CellRange::all(), 0.2, pdf::Color::hex("#eadfce"))
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {8, 8, 6, 6});
  story.push_back(make_table(std::move(summary)));
  story.push_back(space(8));

  const PartyLines parties = invoice_party_lines(view, lang);
  TableParts party;
  party.rows = {
      {P(cap("sender", lang), bold_style), P(cap(buyer_caption_key(view), lang), bold_style)},
      {P(party_markup(parties.seller), normal), P(party_markup(parties.buyer), normal)}};
  party.widths = mm_widths({89, 89});
  // Row 0 takes the table header colour and row 1 the strip colour, which gives the parties their
  // warm fill.
  party.style.background(CellRange::row(0), profile.table_header_bg)
      .background(CellRange::row(1), profile.strip_bg)
      .box(CellRange::all(), 0.25, profile.grid)
      .inner_grid(CellRange::all(), 0.2, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {9, 9, 8, 8});
  story.push_back(make_table(std::move(party)));
  story.push_back(space(9));

  pdf::TableStyle lines;
  // Besides the grid, the line table's header row gets a 1.0 accent rule above it.
  lines.background(CellRange::row(0), profile.table_header_bg)
      .line_above(CellRange::row(0), 1.0, profile.accent)
      .grid(CellRange::all(), 0.25, profile.grid)
      .padding(CellRange::all(), {5, 5, 5, 5});
  story.push_back(layout_line_table(view, {bold_style, styles.at("LvTiny")},
                                    {52, 13, 13, 21, 15, 21, 20, 23}, std::move(lines)));
  story.push_back(space(7));
  story.push_back(
      build_totals_table(view, styles, profile, 46, 48, pdf::HAlign::right, TableVariant::grid, 80));
  story.push_back(space(7));

  TableParts details;
  // These are the same four field keys, in the same order, as the classic layout. Column 0 holds
  // the bold captions, which is why it takes strip_bg.
  details.rows = caption_value_rows(detail_fields(view, lang),
                                    {kServiceDate, kAmountSummary, kPaymentTerms, kIssuedBy},
                                    bold_style, normal);
  details.widths = mm_widths({56, 122});
  details.style.background(CellRange::column(0), profile.strip_bg)
      .grid(CellRange::all(), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {7, 7, 6, 6});
  story.push_back(make_table(std::move(details)));
  append(story, build_notes_and_footer(view, styles, lang));
  return story;
}

}  // namespace tarvelo::invoices
