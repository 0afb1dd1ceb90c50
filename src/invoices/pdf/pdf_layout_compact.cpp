// The compact dense layout: small type and tight 3 mm spaces for documents
// with many lines; a five-cell header strip with the payable amount.
#include "invoices/pdf/pdf_layout_support.h"
#include "invoices/pdf/pdf_layouts.h"

namespace tarvelo::invoices {

using namespace layout;

// Every full-width table here adds up to 192 mm: 47+43+37+34+31 for the header, 96+96 for the
// parties and details, and 63+12+12+21+14+24+21+25 for the lines. That is wider than the 176 mm of
// the classic layout.
pdf::Story build_compact_dense_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                     const PdfStyleProfile& profile) {
  const std::string_view lang = profile_pdf_language(profile);
  const auto& small = styles.at("LvSmall");
  const auto& bold_style = styles.at("LvBold");
  const auto& tiny = styles.at("LvTiny");
  const std::string title = pdf_user_text(pdf_document_title(view, lang));
  pdf::Story story;

  TableParts header;
  // The fourth cell prints "-" only when the caption key is "due_date" and the document has no due
  // date. Any other caption key always prints due_date_text.
  header.rows = {{
      P("<b>" + esc(view.company.name) + "</b><br/>" + esc(view.company.registration_number),
        small),
      P("<b>" + title + "</b><br/>" + cap("number", lang) + " " + esc(view.invoice_number()),
        bold_style),
      P(stacked(cap("invoice_type", lang), title), small),
      P(cap("date", lang) + ": " + fmt_date(view.invoice.issue_date) + "<br/>" +
            cap(due_caption_key(view), lang) + ": " +
            (due_caption_key(view) == "due_date" && !view.invoice.due_date
                 ? std::string("-")
                 : pdf_user_text(due_date_text(view, lang))),
        small),
      P(stacked(pdf_user_text(total_payable_label(view, false, lang)),
                money_with_currency(view.total, view)),
        styles.at("LvRightBold")),
  }};
  header.widths = mm_widths({47, 43, 37, 34, 31});
  header.style.grid(CellRange::all(), 0.25, profile.grid)
      .background(CellRange::all(), profile.strip_bg)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {4, 4, 4, 4});
  story.push_back(make_table(std::move(header)));
  story.push_back(space(3));

  const PartyLines parties = invoice_party_lines(view, lang);
  TableParts party;
  party.rows = {
      {P(cap("sender", lang), bold_style), P(cap(buyer_caption_key(view), lang), bold_style)},
      {P(party_markup(parties.seller), tiny), P(party_markup(parties.buyer), tiny)}};
  party.widths = mm_widths({96, 96});
  party.style.background(CellRange::row(0), profile.table_header_bg)
      .grid(CellRange::all(), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {4, 4, 3, 3});
  story.push_back(make_table(std::move(party)));
  story.push_back(space(3));

  // The line table is built from its own TableStyle, with a header-row background, a 0.25 grid and
  // tight padding. It does not come from build_lines_table, which keeps rows short for long
  // documents.
  pdf::TableStyle lines;
  lines.background(CellRange::row(0), profile.table_header_bg)
      .grid(CellRange::all(), 0.25, profile.grid)
      .padding(CellRange::all(), {3, 3, 2.5, 2.5});
  story.push_back(layout_line_table(view, {bold_style, tiny}, {63, 12, 12, 21, 14, 24, 21, 25},
                                    std::move(lines)));
  story.push_back(space(3));
  story.push_back(
      build_totals_table(view, styles, profile, 42, 44, pdf::HAlign::right, TableVariant::grid, 88));
  story.push_back(space(3));

  TableParts details;
  // Each detail field becomes one cell, "Caption: value", with the caption in bold and everything
  // in the small style. detail_grid_rows spreads these over the two 96 mm columns.
  details.rows = detail_grid_rows(detail_fields(view, lang), [&](const DetailField& f) {
    return P("<b>" + f.caption + ":</b> " + f.value, small);
  });
  details.widths = mm_widths({96, 96});
  details.style.grid(CellRange::all(), 0.25, profile.grid)
      .background(CellRange::all(), pdf::kWhite)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {4, 4, 3, 3});
  story.push_back(make_table(std::move(details)));
  // The VAT basis always follows the details. The notes are added only when has_notes holds,
  // escaped and in the small style.
  append(story, build_vat_reference_block(view, styles, lang));
  if (has_notes(view)) story.push_back(P(cap("notes", lang) + ": " + esc(view.notes), small));
  story.push_back(closing_space(0));  // the dense layout leaves no gap
  story.push_back(P(closing_sentence(view, lang), small));
  return story;
}

}  // namespace tarvelo::invoices
