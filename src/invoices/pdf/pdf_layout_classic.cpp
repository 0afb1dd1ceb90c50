// The classic Latvian business layout: a boxed header with the number and
// dates on strips, the parties side by side, the grid line table, totals,
// the details table and the notes with the closing sentence.
#include "invoices/pdf/pdf_layout_support.h"
#include "invoices/pdf/pdf_layouts.h"

namespace tarvelo::invoices {

using namespace layout;

// The tables are pushed top to bottom with fixed gaps between them. Each full-width table adds up
// to 176 mm: 88+88 for the header and parties, 52+14+14+20+15+21+19+21 for the eight line columns,
// and 56+120 for the details.
pdf::Story build_classic_latvian_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                       const PdfStyleProfile& profile) {
  const std::string_view lang = profile_pdf_language(profile);
  const auto& normal = styles.at("LvNormal");
  const auto& right = styles.at("LvRight");
  const auto& bold_style = styles.at("LvBold");
  const std::string title = pdf_document_title(view, lang);
  pdf::Story story;

  TableParts header;
  // Row 0 holds the logo or company name beside the title. Rows 1 and 2 pair a bold caption with
  // its value, left column in the normal style and right column in the right-aligned style.
  header.rows = {
      {logo_or_name(view, 42, 18, styles.at("HeaderCompany")),
       P(pdf_user_text(title), styles.at("HeaderInvoiceTitle"))},
      {P(bold("document_number", lang) + esc(view.invoice_number()), normal),
       P(bold("issue_date", lang) + fmt_date(view.invoice.issue_date), right)},
      {P(bold("document_type", lang) + pdf_user_text(title), normal),
       P(bold(due_caption_key(view), lang) + pdf_user_text(due_date_text(view, lang)), right)},
  };
  // The three rows are the ones the strip background covers as rows 1 and 2.
  header.widths = mm_widths({88, 88});
  // A box goes around the whole table and a rule under row 0. Only rows 1 and 2 take strip_bg, so
  // the number and dates sit on strips below the title row.
  header.style.box(CellRange::all(), 0.55, profile.grid)
      .line_below(CellRange::row(0), 0.55, profile.grid)
      .background(CellRange::rows(1, 2), profile.strip_bg)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {7, 7, 6, 6});
  story.push_back(make_table(std::move(header)));
  story.push_back(space(6));

  const PartyLines parties = invoice_party_lines(view, lang);
  TableParts party;
  party.rows = {
      {P(cap("sender", lang), bold_style), P(cap(buyer_caption_key(view), lang), bold_style)},
      {P(party_markup(parties.seller), normal), P(party_markup(parties.buyer), normal)}};
  party.widths = mm_widths({88, 88});
  party.style.background(CellRange::row(0), profile.table_header_bg)
      .grid(CellRange::all(), 0.45, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {7, 7, 6, 6});
  story.push_back(make_table(std::move(party)));
  story.push_back(space(7));

  story.push_back(build_lines_table(view, styles, profile, {52, 14, 14, 20, 15, 21, 19, 21}));
  story.push_back(space(6));
  story.push_back(right_under(
      build_totals_table(view, styles, profile, 47, 47, pdf::HAlign::right, TableVariant::grid, 80),
      174, 176));
  story.push_back(space(7));

  TableParts details;
  // The four field keys are passed in this order. Captions use the bold style and values the
  // normal one, which is why only column 0 takes strip_bg.
  details.rows = caption_value_rows(detail_fields(view, lang),
                                    {kServiceDate, kAmountSummary, kPaymentTerms, kIssuedBy},
                                    bold_style, normal);
  details.widths = mm_widths({56, 120});
  details.style.background(CellRange::column(0), profile.strip_bg)
      .grid(CellRange::all(), 0.45, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {6, 6, 5, 5});
  story.push_back(make_table(std::move(details)));
  // The notes and closing text come from the shared builder, which the elegant layout also uses.
  append(story, build_notes_and_footer(view, styles, lang));
  return story;
}

}  // namespace tarvelo::invoices
