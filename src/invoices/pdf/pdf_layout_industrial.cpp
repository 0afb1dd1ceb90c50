// The industrial construction layout: graphite header cells under an orange
// rule, parties with an orange edge, a graphite-headed line table, totals
// with an orange box around the payable row, and the details card.
#include "invoices/pdf/pdf_layout_support.h"
#include "invoices/pdf/pdf_layouts.h"

namespace tarvelo::invoices {

using namespace layout;

pdf::Story build_industrial_construction_story(const InvoicePdfView& view,
                                               const pdf::StyleSheet& styles,
                                               const PdfStyleProfile& profile) {
  const std::string_view lang = profile_pdf_language(profile);
  // Local colours that no profile setting changes. Graphite fills the title cell, the party
  // captions and the line table header.
  const pdf::Color graphite = pdf::Color::hex("#111827");
  const pdf::Color soft_graphite = pdf::Color::hex("#374151");
  const auto& normal = styles.at("LvNormal");
  auto title_style = derived_style(styles.at("HeaderInvoiceTitle"), "IndustrialConstructionTitle");
  // White because the title sits in column 1, row 0, which is filled with graphite.
  title_style.color = pdf::kWhite;
  title_style.font_size = 22;
  title_style.leading = 27;
  auto meta = derived_style(styles.at("LvSmall"), "IndustrialConstructionMeta");
  meta.color = pdf::kWhite;
  meta.leading = 9;
  auto white_bold = derived_style(styles.at("LvBold"), "IndustrialWhiteBold");
  white_bold.color = pdf::kWhite;
  // The escaped title is used twice, once in the title cell and once in the invoice-type row.
  const std::string title = pdf_user_text(pdf_document_title(view, lang));
  pdf::Story story;

  TableParts header;
  // A 2×2 grid: logo and title on top, invoice type and dates below. Each cell gets its own
  // background through CellRange::cell(column, row).
  header.rows = {
      {logo_or_name(view, 35, 15, styles.at("LvBold"), true),
       P(title + "<br/><font size=\"10\">" + cap("number", lang) + " " +
             esc(view.invoice_number()) + "</font>",
         title_style)},
      {P(cap("invoice_type", lang) + ": <b>" + title + "</b>", normal),
       P(cap("date", lang) + ": <b>" + fmt_date(view.invoice.issue_date) + "</b><br/>" +
             cap(due_caption_key(view), lang) + ": <b>" + pdf_user_text(due_date_text(view, lang)) +
             "</b>",
         meta)},
  };
  // 65 + 119 = 184 mm, the content width of this layout.
  header.widths = mm_widths({65, 119});
  header.style.background(CellRange::cell(0, 0), pdf::Color::hex("#f9fafb"))
      .background(CellRange::cell(1, 0), graphite)
      .background(CellRange::cell(0, 1), profile.strip_bg)
      .background(CellRange::cell(1, 1), soft_graphite)
      .line_above(CellRange::row(0), 4, profile.accent)
      .box(CellRange::all(), 0.55, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {9, 9, 7, 7});
  story.push_back(make_table(std::move(header)));
  story.push_back(space(5));

  const PartyLines parties = invoice_party_lines(view, lang);
  TableParts party;
  // Captions are white bold on the graphite row 0 set below.
  party.rows = {{P(cap("sender", lang, true), white_bold),
                 P(cap(buyer_caption_key(view), lang, true), white_bold)},
                {P(party_markup(parties.seller), normal), P(party_markup(parties.buyer), normal)}};
  party.widths = mm_widths({92, 92});
  party.style.background(CellRange::row(0), graphite)
      .background(CellRange::row(1), pdf::kWhite)
      .grid(CellRange::all(), 0.45, profile.grid)
      .line_before(CellRange::column(0), 3, profile.accent)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {7, 7, 6, 6});
  story.push_back(make_table(std::move(party)));
  story.push_back(space(6));

  pdf::TableStyle lines;
  lines.background(CellRange::row(0), graphite)
      .background(CellRange::rows(1, -1), pdf::Color::hex("#fafafa"))
      .grid(CellRange::all(), 0.35, profile.grid)
      .line_above(CellRange::row(0), 2, profile.accent)
      .padding(CellRange::all(), {5, 5, 5, 5});
  story.push_back(layout_line_table(view, {white_bold, styles.at("LvTiny")},
                                    {53, 14, 14, 22, 15, 23, 20, 23}, std::move(lines)));
  story.push_back(space(6));

  TableParts totals;
  TotalsStyles totals_styles{normal, styles.at("LvRightBold"), styles.at("LvBold"),
                             styles.at("LvRightBold")};
  totals.rows = totals_rows(view, lang, totals_styles);
  totals.widths = mm_widths({47, 51});
  totals.align = pdf::HAlign::right;
  totals.style.background(CellRange::rows(0, -2), pdf::kWhite)
      .background(CellRange::row(-1), profile.totals_bg)
      .grid(CellRange::all(), 0.45, profile.grid)
      .box(CellRange::row(-1), 1.0, profile.accent)
      .padding(CellRange::all(), {8, 8, 6, 6});
  story.push_back(right_under(
      with_vat_breakdown_beside(view, make_table(std::move(totals)), 98, 84, normal,
                                styles.at("LvRight"), profile.grid),
      182, 184));
  story.push_back(space(6));

  TableParts details;
  // The lambda turns each detail field into a stacked caption and value. detail_grid_rows arranges
  // the fields into rows for the two 92 mm columns.
  details.rows = detail_grid_rows(detail_fields(view, lang), [&](const DetailField& f) {
    return P(stacked(f.caption, f.value), normal);
  });
  details.widths = mm_widths({92, 92});
  details.style.background(CellRange::all(), profile.strip_bg)
      .box(CellRange::all(), 0.45, profile.grid)
      .inner_grid(CellRange::all(), 0.25, profile.grid)
      .line_before(CellRange::column(0), 3, profile.accent)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {8, 8, 7, 7});
  story.push_back(make_table(std::move(details)));
  // Notes and the closing line come from the shared builder rather than being laid out here.
  append(story, build_notes_and_footer(view, styles, lang));
  return story;
}

}  // namespace tarvelo::invoices
