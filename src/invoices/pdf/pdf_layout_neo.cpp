// The neo-brutalism layout: thick black frames, hard colour blocks, black
// bars over the parties and lines, zebra line rows, and 3 pt black rules
// along the right and lower edges that read as hard shadows.
#include "invoices/pdf/pdf_layout_support.h"
#include "invoices/pdf/pdf_layouts.h"
#include "pdf/text_fit.h"

namespace tarvelo::invoices {

using namespace layout;

pdf::Story build_neo_brutalism_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                     const PdfStyleProfile& profile) {
  const std::string_view lang = profile_pdf_language(profile);
  // "black" is the profile's grid colour, so every frame, rule and bar follows profile.grid.
  const pdf::Color black = profile.grid;
  // Yellow and cyan fall back to fixed colours when the profile has no secondary or tertiary
  // accent. Pink is always the main accent.
  const pdf::Color yellow = profile.accent_secondary.value_or(pdf::Color::hex("#fef08a"));
  const pdf::Color cyan = profile.accent_tertiary.value_or(pdf::Color::hex("#22d3ee"));
  const pdf::Color pink = profile.accent;
  const auto& normal = styles.at("LvNormal");
  const auto& bold_style = styles.at("LvBold");

  auto title_style = derived_style(styles.at("HeaderInvoiceTitle"), "NeoTitle");
  title_style.alignment = pdf::HAlign::center;
  title_style.font_size = 29;
  title_style.leading = 31;
  title_style.color = black;
  auto label = derived_style(styles.at("LvTiny"), "NeoLabel");
  // Labels use the bold font at LvTiny's size, with 8 pt leading.
  label.font = std::string(pdf::kFontBold);
  label.color = black;
  label.leading = 8;
  auto value = derived_style(bold_style, "NeoValue");
  value.color = black;
  value.leading = 12;
  auto amount = derived_style(styles.at("LvRightBold"), "NeoAmount");
  amount.font_size = 15;
  amount.leading = 18;
  amount.color = black;
  // Same size and colour as amount, centred for the header's payable cell.
  auto amount_center = derived_style(amount, "NeoAmountCenter");
  amount_center.alignment = pdf::HAlign::center;
  auto white_label = derived_style(bold_style, "NeoWhiteLabel");
  white_label.color = pdf::kWhite;
  white_label.leading = 10;

  const std::string title_text = pdf_document_title(view, lang);
  // A title word wider than its cell is set smaller rather than broken.
  const double title_cell = mm(68) - 18;
  std::string title = pdf_user_text(title_text);
  // The raw title is measured, not the escaped markup, so entities are not counted as width.
  const double fitted = pdf::fit_font_size(title_text, title_style.font, 29, title_cell);
  // Only a title too wide for 29 pt gets a font tag. Otherwise the style's 29 pt applies.
  if (fitted < 29) {
    std::string size = std::to_string(fitted);
    // std::to_string always prints six decimals, so the '.' is always found. Erasing from two
    // characters past it truncates to one decimal, for example "24.371094" becomes "24.3", never
    // larger than fitted.
    size.erase(size.find('.') + 2);
    title = "<font size=\"" + size + "\">" + title + "</font>";
  }
  pdf::Story story;

  TableParts header;
  header.rows = {{
      logo_or_name(view, 58, 27, styles.at("HeaderCompany"), true),
      P(title + "<br/><font size=\"11\">" + cap("number", lang) + " " + esc(view.invoice_number()) +
            "</font>",
        title_style),
      P("<b>" + pdf_user_text(total_payable_label(view, false, lang)) +
            "</b><br/><font size=\"15\">" + money_with_currency(view.total, view) + "</font>",
        amount_center),
  }};
  header.widths = mm_widths({65, 68, 51});
  // One row with a fixed 39 mm height across 65 + 68 + 51 = 184 mm.
  header.heights = {mm(39)};
  header.style.background(CellRange::cell(0, 0), pdf::kWhite)
      .background(CellRange::cell(1, 0), yellow)
      .background(CellRange::cell(2, 0), cyan)
      .box(CellRange::all(), 2.0, black)
      .inner_grid(CellRange::all(), 1.4, black)
      .line_after(CellRange::cell(2, 0), 3.0, black)
      .valign(CellRange::all(), pdf::VAlign::middle)
      .align(CellRange::cell(0, 0), pdf::HAlign::center)
      .align(CellRange::cell(2, 0), pdf::HAlign::center)
      .padding(CellRange::all(), {9, 9, 6, 6});
  story.push_back(make_table(std::move(header)));
  story.push_back(space(4));

  TableParts metrics;
  metrics.rows = {
      {P(cap("date", lang), label), P(cap(due_caption_key(view), lang), label),
       P(cap("invoice_number", lang), label)},
      {P(fmt_date(view.invoice.issue_date), value),
       P(pdf_user_text(due_date_text(view, lang)), value), U(view.invoice_number(), value)}};
  // Three equal columns of 184 / 3 ≈ 61.33 mm.
  metrics.widths = {mm(184) / 3, mm(184) / 3, mm(184) / 3};
  metrics.style.background(CellRange::all(), pdf::kWhite)
      .grid(CellRange::all(), 1.0, black)
      .box(CellRange::all(), 2.0, black)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {7, 7, 5, 5});
  story.push_back(make_table(std::move(metrics)));
  story.push_back(space(6));

  // Builds a full-width black strip with a white caption. The builder uses it twice, above the
  // parties and above the lines.
  auto bar = [&](std::string_view key) {
    TableParts b;
    b.rows = {{P(cap(key, lang), white_label)}};
    b.widths = mm_widths({184});
    b.style.background(CellRange::all(), black)
        .box(CellRange::all(), 2.0, black)
        .padding(CellRange::all(), {7, 7, 5, 5});
    return make_table(std::move(b));
  };
  story.push_back(bar(parties_caption_key(view)));
  const PartyLines parties = invoice_party_lines(view, lang);
  TableParts party;
  party.rows = {
      {P(cap("sender", lang), bold_style), P(cap(buyer_caption_key(view), lang), bold_style)},
      {P(party_markup(parties.seller), normal), P(party_markup(parties.buyer), normal)}};
  party.widths = mm_widths({92, 92});
  party.style.background(CellRange::row(0), yellow)
      .background(CellRange::row(1), pdf::kWhite)
      .grid(CellRange::all(), 1.0, black)
      .box(CellRange::all(), 2.0, black)
      .line_after(CellRange::column(1), 3.0, black)
      .line_below(CellRange::row(-1), 3.0, black)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {8, 8, 7, 7});
  story.push_back(make_table(std::move(party)));
  story.push_back(space(5));

  story.push_back(bar("goods_services"));
  pdf::TableStyle lines;
  lines.background(CellRange::row(0), black)
      .row_backgrounds(CellRange::rows(1, -1), {pdf::kWhite, pdf::Color::hex("#fff7ed")})
      .grid(CellRange::all(), 0.8, black)
      .box(CellRange::all(), 2.0, black)
      .padding(CellRange::all(), {4.5, 4.5, 4.5, 4.5});
  story.push_back(layout_line_table(view, {white_label, styles.at("LvTiny")},
                                    {53, 13, 13, 22, 15, 23, 20, 25}, std::move(lines)));
  story.push_back(space(6));

  const std::string bank = view.payment_bank_name.empty() ? "-" : esc(view.payment_bank_name);
  TableParts payment;
  payment.rows = {
      {P(stacked(cap(invoice_payment_caption_key(view), lang), invoice_payment_text(view, lang)) +
             "<br/><br/>" + stacked(cap("bank", lang), bank) + "<br/>" +
             stacked(cap("iban", lang), esc(view.payment_iban)),
         normal)}};
  // An 86 mm card inside the 90 mm summary cell, with 8 pt of right-hand padding.
  payment.widths = mm_widths({86});
  payment.style.background(CellRange::all(), pdf::kWhite)
      .box(CellRange::all(), 2.0, black)
      .line_after(CellRange::all(), 3.0, black)
      .line_below(CellRange::all(), 3.0, black)
      .padding(CellRange::all(), {8, 8, 7, 7});
  TableParts totals;
  TotalsStyles totals_styles{normal, styles.at("LvRightBold"), bold_style, amount};
  // mm_of(14) is the 7 + 7 pt horizontal padding set on the totals below. Change the two together.
  totals_styles.breakdown_mm = 94 - mm_of(14);
  totals.rows = totals_rows(view, lang, totals_styles);
  totals.widths = mm_widths({45, 49});
  // Every row but the last is white, and the payable row is filled with pink.
  totals.style.background(CellRange::rows(0, -2), pdf::kWhite)
      .background(CellRange::row(-1), pink)
      .grid(CellRange::all(), 1.0, black)
      .box(CellRange::all(), 2.0, black)
      .line_after(CellRange::column(1), 3.0, black)
      .line_below(CellRange::row(-1), 3.0, black)
      .padding(CellRange::all(), {7, 7, 6, 6});
  // Applied after the base style. The 7, 7 arguments repeat the totals padding.
  vat_breakdown_row_style(totals.style, view, 7, 7, 3);
  TableParts summary;
  summary.rows = {{make_table(std::move(payment)), make_table(std::move(totals))}};
  summary.widths = mm_widths({90, 94});
  summary.style.valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {0, 0, 0, 0})
      .padding(CellRange::cell(0, 0), {0, 8, 0, 0});
  story.push_back(make_table(std::move(summary)));
  story.push_back(space(5));

  TableParts details;
  // Only service date, amount summary and issued-by are shown, each as a bold caption beside its
  // value.
  details.rows = caption_value_rows(detail_fields(view, lang),
                                    {kServiceDate, kAmountSummary, kIssuedBy}, bold_style, normal);
  details.widths = mm_widths({62, 122});
  // The caption column is yellow and the value column white, 62 + 122 = 184 mm.
  details.style.background(CellRange::column(0), yellow)
      .background(CellRange::column(1), pdf::kWhite)
      .grid(CellRange::all(), 1.0, black)
      .box(CellRange::all(), 2.0, black)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {7, 7, 6, 6});
  story.push_back(make_table(std::move(details)));
  append(story, build_vat_reference_block(view, styles, lang));
  // The notes card appears only when has_notes(view) holds.
  if (has_notes(view)) {
    story.push_back(space(6));
    TableParts notes;
    notes.rows = {{P(stacked(cap("notes", lang), esc(view.notes)), normal)}};
    notes.widths = mm_widths({184});
    notes.style.background(CellRange::all(), pdf::Color::hex("#d9f99d"))
        .box(CellRange::all(), 2.0, black)
        .padding(CellRange::all(), {8, 8, 7, 7});
    story.push_back(make_table(std::move(notes)));
  }
  story.push_back(closing_space(7));
  TableParts footer;
  footer.rows = {{P(closing_sentence(view, lang), bold_style)}};
  footer.widths = mm_widths({184});
  // The 2 pt black rule above sets the closing sentence off from everything before it.
  footer.style.line_above(CellRange::all(), 2.0, black).padding(CellRange::all(), {6, 6, 6, 3});
  story.push_back(make_table(std::move(footer)));
  return story;
}

}  // namespace tarvelo::invoices
