// The startup gradient layout: white cards under a three-colour bar, a
// header of fixed-height rows, metrics with a blue payable cell, and the
// payment details beside the totals.
#include "invoices/pdf/pdf_layout_support.h"
#include "invoices/pdf/pdf_layouts.h"

namespace tarvelo::invoices {

using namespace layout;

namespace {

const pdf::Color kText = pdf::Color::hex("#0f172a");
const pdf::Color kPartyText = pdf::Color::hex("#1e293b");
const pdf::Color kBorder = pdf::Color::hex("#e6eaf2");
const pdf::Color kBlue = pdf::Color::hex("#3b82f6");
const pdf::Color kFooter = pdf::Color::hex("#475569");

// Copies the named parent style from the sheet under a new name, then overrides its colour, size
// and leading. When bold is set, the font becomes the bold face and the parent's other settings
// stay.
pdf::ParagraphStyle restyle(const pdf::StyleSheet& styles, std::string_view parent,
                            std::string name, pdf::Color color, double size, double leading,
                            bool bold = false) {
  auto s = derived_style(styles.at(parent), std::move(name));
  s.color = color;
  s.font_size = size;
  s.leading = leading;
  if (bold) s.font = std::string(pdf::kFontBold);
  return s;
}

}  // namespace

pdf::Story build_startup_gradient_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                        const PdfStyleProfile& profile) {
  const std::string_view lang = profile_pdf_language(profile);
  // The second and third accents fall back to the main accent, so a profile without them draws the
  // three-colour bar in one colour.
  const pdf::Color second = profile.accent_secondary.value_or(profile.accent);
  const pdf::Color third = profile.accent_tertiary.value_or(profile.accent);
  auto title_style = restyle(styles, "HeaderInvoiceTitle", "StartupTitle", kText, 27, 31);
  title_style.alignment = pdf::HAlign::right;
  const auto title_number = restyle(styles, "LvRightBold", "StartupTitleNumber", second, 12.5, 15);
  const auto metric_label = restyle(styles, "LvTiny", "StartupMetricLabel", second, 6.7, 8.2, true);
  const auto metric_amount =
      restyle(styles, "LvRightBold", "StartupMetricAmount", pdf::kWhite, 14.5, 17);
  const auto party_label = restyle(styles, "LvTiny", "StartupPartyLabel", second, 7.2, 9, true);
  const auto party_body = restyle(styles, "LvNormal", "StartupPartyBody", kPartyText, 8.2, 11);
  const auto section = restyle(styles, "LvTiny", "StartupSectionLabel", second, 7, 8.5, true);
  const auto footer = restyle(styles, "LvCenterSmall", "StartupFooter", kFooter, 7.2, 9.5);

  const std::string title = pdf_user_text(pdf_document_title(view, lang));
  // The upper-cased title is made from the raw title and then escaped. The plain title is kept for
  // the invoice-type metric.
  const std::string upper_title = pdf_user_text(support::to_upper(pdf_document_title(view, lang)));
  const std::string due = pdf_user_text(due_date_text(view, lang));
  const std::string issue = fmt_date(view.invoice.issue_date);
  pdf::Story story;

  // Three 62 mm cells make a 186 mm bar 3.5 mm high. The header (88 + 98), the metrics (42 + 37 +
  // 46 + 61) and the cards (186) share that width.
  story.push_back(filled_band(mm_widths({62, 62, 62}), 3.5, {profile.accent, second, third}));
  story.push_back(space(5));

  // A nested table sets the logo in a 29 by 20 mm box beside the bold company name. When there is
  // no logo, the first cell stays empty. Paddings read {left, right, top, bottom}, so only a 4
  // right padding separates the two cells.
  TableParts brand;
  brand.rows = {{logo_cell(view, 29, 20), P("<b>" + esc(view.company.name) + "</b>", party_body)}};
  brand.widths = mm_widths({31, 55});
  brand.style.valign(CellRange::all(), pdf::VAlign::middle).padding(CellRange::all(), {0, 4, 0, 0});
  // The left column holds the brand table in row 0 and an empty cell under it. The right column
  // holds the title with its coloured number, then the issue and due dates. The rows are fixed at
  // 33 mm and 11 mm.
  TableParts header;
  header.rows = {
      {make_table(std::move(brand)),
       P(upper_title + "<br/>" +
             font(cap("number", lang) + " " + esc(view.invoice_number()), second),
         title_style)},
      {pdf::Cell{}, P(cap("date", lang) + ": <b>" + issue + "</b> " +
                          cap(due_caption_key(view), lang) + ": <b>" + due + "</b>",
                      title_number)},
  };
  header.widths = mm_widths({88, 98});
  header.heights = {mm(33), mm(11)};
  header.style.background(CellRange::all(), pdf::kWhite)
      .valign(CellRange::all(), pdf::VAlign::middle)
      .align(CellRange::column(1), pdf::HAlign::right)
      .padding(CellRange::all(), {8, 8, 8, 8});
  story.push_back(make_table(std::move(header)));
  story.push_back(space(5));

  // The caption is upper-cased in the second accent from metric_label. The value is wrapped in a
  // bold kText font tag, which overrides that colour.
  auto metric = [&](std::string_view key, const std::string& value) {
    return P(cap(key, lang, true) + "<br/>" + font("<b>" + value + "</b>", kText), metric_label);
  };
  TableParts metrics;
  // The fourth cell is the payable one: its caption comes from total_payable_label and its amount
  // is white at size 14 on the blue background set below.
  metrics.rows = {
      {metric("invoice_type", title), metric("date", issue), metric(due_caption_key(view), due),
       P(pdf_user_text(total_payable_label(view, true, lang)) + "<br/>" +
             font("<b>" + money_with_currency(view.total, view) + "</b>", pdf::kWhite, 14),
         metric_amount)}};
  metrics.widths = mm_widths({42, 37, 46, 61});
  metrics.heights = {mm(19)};
  // Only columns 0 to 2 get white. Cell (3, 0) is blue. Rules follow columns 0 and 1 only, so the
  // edge between column 2 and the blue cell is left to the colour change.
  metrics.style.background(CellRange::columns(0, 2), pdf::kWhite)
      .background(CellRange::cell(3, 0), kBlue)
      .box(CellRange::all(), 0.35, kBorder)
      .line_after(CellRange::columns(0, 1), 0.25, kBorder)
      .valign(CellRange::all(), pdf::VAlign::middle)
      .padding(CellRange::all(), {7, 7, 6, 6});
  story.push_back(make_table(std::move(metrics)));
  story.push_back(space(5));

  const PartyLines parties = invoice_party_lines(view, lang);
  // The first party line becomes a bold 11-point kText name, and the remaining lines follow under
  // it. An empty list gives an empty name and body.
  auto party_cell = [&](const std::vector<std::string>& lines) {
    auto [name, rest] = name_and_rest(lines);
    return P(font("<b>" + name + "</b>", kText, 11) + "<br/>" + rest, party_body);
  };
  TableParts party;
  // Row 0 holds the upper-cased captions, with the buyer caption key chosen from the view. Row 1
  // holds the seller and buyer blocks.
  party.rows = {{P(cap("sender", lang, true), party_label),
                 P(cap(buyer_caption_key(view), lang, true), party_label)},
                {party_cell(parties.seller), party_cell(parties.buyer)}};
  party.widths = mm_widths({90, 90});
  party.style.background(CellRange::all(), pdf::kWhite)
      .box(CellRange::all(), 0.35, kBorder)
      .line_below(CellRange::row(0), 0.25, kBorder)
      .inner_grid(CellRange::all(), 0.25, kBorder)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {10, 10, 8, 8});
  story.push_back(make_table(std::move(party)));
  story.push_back(space(5));

  // The line table's header style is LvBold recoloured to kText. Its captions are upper-cased
  // through row_styles.
  auto line_header = derived_style(styles.at("LvBold"), "StartupLineHeader");
  line_header.color = kText;
  LineRowStyles row_styles{line_header, styles.at("LvTiny")};
  row_styles.uppercase_captions = true;
  pdf::TableStyle lines;
  // Row 0 takes the profile's header colour, and rows 1 to the last are white. layout_line_table
  // adds top alignment and one repeated header row, so this table alone may split across pages.
  lines.background(CellRange::row(0), profile.table_header_bg)
      .background(CellRange::rows(1, -1), pdf::kWhite)
      .grid(CellRange::all(), 0.25, kBorder)
      .box(CellRange::all(), 0.35, kBorder)
      .padding(CellRange::all(), {5, 5, 6, 6});
  // The eight widths are in millimetres and pass through line_table_col_widths.
  story.push_back(
      layout_line_table(view, row_styles, {54, 14, 14, 22, 15, 23, 20, 20}, std::move(lines)));
  story.push_back(space(5));

  // The service-date row shows the issue date. The issuer name goes through U, so it is escaped
  // stored text rather than markup.
  TableParts payment;
  payment.rows = {
      {P(cap(invoice_payment_caption_key(view), lang, true), section),
       P(invoice_payment_text(view, lang), party_body)},
      {P(cap("service_date", lang, true), section), P(issue, party_body)},
      {P(cap("issued_by", lang, true), section), U(view.company.name, party_body)},
  };
  payment.widths = mm_widths({40, 46});
  // Rules sit under rows 0 and 1 only, which leaves the three rows separated but nothing under the
  // last one.
  payment.style.line_below(CellRange::rows(0, 1), 0.25, kBorder)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {0, 4, 6, 6});
  TableParts totals;
  // The styles are held by reference, so the local styles they name must stay alive until
  // totals_rows has run.
  TotalsStyles totals_styles{party_body, styles.at("LvRightBold"), styles.at("LvBold"),
                             metric_amount, true};
  // The totals columns are 47 + 49 = 96 mm. Removing the 8 + 8 points of side padding (about 5.64
  // mm) leaves about 90.36 mm. That value is positive, so a VAT breakdown, when one is made, opens
  // the table.
  totals_styles.breakdown_mm = 96 - mm_of(16);
  totals.rows = totals_rows(view, lang, totals_styles);
  totals.widths = mm_widths({47, 49});
  // Row -1 is the payable row, and it is blue like the payable metric. Every row before it is
  // white.
  totals.style.background(CellRange::rows(0, -2), pdf::kWhite)
      .background(CellRange::row(-1), kBlue)
      .grid(CellRange::all(), 0.25, kBorder)
      .box(CellRange::all(), 0.35, kBorder)
      .padding(CellRange::all(), {8, 8, 7, 7});
  // When the view has VAT groups, row 0 is spanned across both columns and tightened to 2.5 at top
  // and bottom. The three totals rows get 2.5 as well, while the sides keep 8.
  vat_breakdown_row_style(totals.style, view, 8, 8, 2.5);
  TableParts payment_row;
  payment_row.rows = {{make_table(std::move(payment)), make_table(std::move(totals))}};
  // The payment table sits in a white boxed card at 87 mm. The totals table carries its own box,
  // so its 97 mm cell only gets 2 of left padding.
  payment_row.widths = mm_widths({87, 97});
  payment_row.style.valign(CellRange::all(), pdf::VAlign::top)
      .background(CellRange::cell(0, 0), pdf::kWhite)
      .box(CellRange::cell(0, 0), 0.35, kBorder)
      .padding(CellRange::cell(0, 0), {8, 8, 7, 7})
      .padding(CellRange::cell(1, 0), {2, 0, 0, 0});
  story.push_back(make_table(std::move(payment_row)));
  story.push_back(space(5));

  // Each card is one 186 mm white boxed cell in the section style. Callers pass the value part
  // already wrapped in a kText font tag.
  auto card = [&](const std::string& markup) {
    TableParts c;
    c.rows = {{P(markup, section)}};
    c.widths = mm_widths({186});
    c.style.background(CellRange::all(), pdf::kWhite)
        .box(CellRange::all(), 0.35, kBorder)
        .padding(CellRange::all(), {9, 9, 7, 7});
    return make_table(std::move(c));
  };
  story.push_back(card(pdf_user_text(support::to_upper(invoice_amount_summary_label(view, lang))) +
                       "<br/>" + font(esc(invoice_amount_summary_value(view, lang)), kText)));
  // The VAT reference block's blocks are added in order after the summary card.
  append(story, build_vat_reference_block(view, styles, lang));
  // The notes card is added only when the notes are not blank after trimming.
  if (has_notes(view)) {
    story.push_back(space(5));
    story.push_back(card(cap("notes", lang, true) + "<br/>" + font(esc(view.notes), kText)));
  }
  // The closing space never stands alone on a page, so the footer sentence does not start a page
  // by itself.
  story.push_back(closing_space(7));
  story.push_back(P(closing_sentence(view, lang), footer));
  return story;
}

}  // namespace tarvelo::invoices
