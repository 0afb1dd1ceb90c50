// The modern corporate layout: an accent rule over the header with a blue
// title, a meta strip, the parties, the grid line table, totals, a details
// card, the VAT basis, the notes and the closing sentence.
#include "invoices/pdf/pdf_layout_support.h"
#include "invoices/pdf/pdf_layouts.h"

namespace tarvelo::invoices {

using namespace layout;

// The full-width tables add up to 182 mm: 84+98 for the header, 42+38+48+54 for the meta strip,
// 91+91 for the parties and details, and 56+14+14+21+15+21+19+22 for the lines.
pdf::Story build_modern_corporate_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                        const PdfStyleProfile& profile) {
  const std::string_view lang = profile_pdf_language(profile);
  const auto& normal = styles.at("LvNormal");
  const auto& bold_style = styles.at("LvBold");
  // This colour is fixed rather than taken from the profile. The party header row and the details
  // card look the same under every profile.
  const pdf::Color soft = pdf::Color::hex("#f8fafc");

  // auto deduces a value, so the edits below change only these local copies, not the entries in
  // styles.
  auto title_blue = derived_style(styles.at("HeaderInvoiceTitle"), "CorporateTitleBlue");
  title_blue.color = profile.accent;
  title_blue.font_size = 27;
  title_blue.leading = 31;
  auto meta_label = derived_style(styles.at("LvSmall"), "CorporateMetaLabel");
  meta_label.font = std::string(pdf::kFontBold);
  meta_label.font_size = 6.8;
  meta_label.leading = 8;
  meta_label.color = profile.muted_text;
  auto meta_value = derived_style(bold_style, "CorporateMetaValue");
  meta_value.font_size = 8.5;
  meta_value.leading = 10;
  meta_value.color = profile.header_text;

  const std::string title = pdf_user_text(pdf_document_title(view, lang));
  pdf::Story story;

  TableParts header;
  // The number is set at size 12 inside the 27 pt title style, so one cell carries both at
  // different sizes.
  header.rows = {{logo_or_name(view, 48, 20, styles.at("HeaderCompany")),
                  P(title + "<br/><font size=\"12\">" + cap("number", lang) + " " +
                        esc(view.invoice_number()) + "</font>",
                    title_blue)}};
  header.widths = mm_widths({84, 98});
  // CellRange::cell takes the column first. cell(1, 0) is the title cell, which is right-aligned
  // under a 3.2 accent rule drawn across row 0.
  header.style.line_above(CellRange::row(0), 3.2, profile.accent)
      .align(CellRange::cell(1, 0), pdf::HAlign::right)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {0, 0, 8, 8});
  story.push_back(make_table(std::move(header)));
  story.push_back(space(5));

  TableParts meta;
  // Four captions sit over four values in the same column order: type, issue date, due caption,
  // total payable.
  meta.rows = {
      {P(cap("invoice_type", lang, true), meta_label), P(cap("date", lang, true), meta_label),
       P(cap(due_caption_key(view), lang, true), meta_label),
       P(pdf_user_text(total_payable_label(view, true, lang)), meta_label)},
      {P(title, meta_value), P(fmt_date(view.invoice.issue_date), meta_value),
       P(pdf_user_text(due_date_text(view, lang)), meta_value),
       P(money_with_currency(view.total, view), meta_value)},
  };
  meta.widths = mm_widths({42, 38, 48, 54});
  meta.style.background(CellRange::all(), profile.strip_bg)
      .box(CellRange::all(), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {8, 8, 6, 6});
  story.push_back(make_table(std::move(meta)));
  story.push_back(space(6));

  const PartyLines parties = invoice_party_lines(view, lang);
  TableParts party;
  party.rows = {
      {P(cap("sender", lang), bold_style), P(cap(buyer_caption_key(view), lang), bold_style)},
      {P(party_markup(parties.seller), normal), P(party_markup(parties.buyer), normal)}};
  party.widths = mm_widths({91, 91});
  party.style.line_below(CellRange::row(0), 1.0, profile.accent)
      .background(CellRange::row(0), soft)
      .box(CellRange::all(), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {8, 8, 7, 7});
  story.push_back(make_table(std::move(party)));
  story.push_back(space(7));

  story.push_back(build_lines_table(view, styles, profile, {56, 14, 14, 21, 15, 21, 19, 22}));
  story.push_back(space(6));
  story.push_back(right_under(
      build_totals_table(view, styles, profile, 45, 48, pdf::HAlign::right, TableVariant::grid, 85),
      178, 182));
  story.push_back(space(7));

  TableParts details;
  details.rows = detail_grid_rows(detail_fields(view, lang), [&](const DetailField& f) {
    return P(stacked(f.caption, f.value), normal);
  });
  details.widths = mm_widths({91, 91});
  details.style.background(CellRange::all(), soft)
      .box(CellRange::all(), 0.25, profile.grid)
      .inner_grid(CellRange::all(), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {8, 8, 7, 7});
  story.push_back(make_table(std::move(details)));
  append(story, build_vat_reference_block(view, styles, lang));
  // Notes that hold only spaces are skipped. The 6 mm gap is added only when notes print.
  if (!support::trim(view.notes).empty()) {
    story.push_back(space(6));
    story.push_back(P("<b>" + cap("notes", lang) + "</b><br/>" + esc(view.notes), normal));
  }
  // The closing sentence always prints, after a 9 mm closing space.
  story.push_back(closing_space(9));
  story.push_back(P(closing_sentence(view, lang), normal));
  return story;
}

}  // namespace tarvelo::invoices
