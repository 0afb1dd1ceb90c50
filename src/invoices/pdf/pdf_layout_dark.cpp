// The dark professional layout: light text on navy cards of fixed heights,
// separated by dark gaps, over a page that the page hook paints dark. The
// VAT basis and notes print inside the details card.
#include "invoices/pdf/pdf_layout_support.h"
#include "invoices/pdf/pdf_layouts.h"

namespace tarvelo::invoices {

using namespace layout;

namespace {

// These colours are fixed. Only accent, accent_secondary, grid and totals_bg come from the
// profile, so another profile recolours the rules and highlights but not the navy cards.
const pdf::Color kPage = pdf::Color::hex("#081220");
const pdf::Color kPanel = pdf::Color::hex("#0b1424");
const pdf::Color kCard = pdf::Color::hex("#132238");
const pdf::Color kCardAlt = pdf::Color::hex("#101b2d");
const pdf::Color kCardDeep = pdf::Color::hex("#0f172a");
const pdf::Color kSecondary = pdf::Color::hex("#c7d2e0");
const pdf::Color kMuted = pdf::Color::hex("#94a3b8");
const pdf::Color kPayable = pdf::Color::hex("#155e75");

// This is a filled band in the page colour, 186 mm wide to match every table. A plain space()
// would leave the gap unpainted.
pdf::Block dark_gap(double height_mm) { return filled_band({mm(186)}, height_mm, {kPage}); }

// Copies the parent style under a new name and sets its colour, size and leading. The shared
// stylesheet entries are left unchanged.
pdf::ParagraphStyle restyle(const pdf::StyleSheet& styles, std::string_view parent,
                            std::string name, pdf::Color color, double size, double leading) {
  auto s = derived_style(styles.at(parent), std::move(name));
  s.color = color;
  s.font_size = size;
  s.leading = leading;
  return s;
}

}  // namespace

pdf::Story build_dark_professional_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                                         const PdfStyleProfile& profile) {
  const std::string_view lang = profile_pdf_language(profile);
  // When the profile has no secondary accent, the labels fall back to the main accent.
  const pdf::Color secondary_accent = profile.accent_secondary.value_or(profile.accent);
  auto title_style =
      restyle(styles, "HeaderInvoiceTitle", "DarkProfessionalTitle", pdf::kWhite, 26, 30);
  title_style.alignment = pdf::HAlign::right;
  auto label = restyle(styles, "LvSmall", "DarkProfessionalLabel", secondary_accent, 6.7, 8);
  label.font = std::string(pdf::kFontBold);
  const auto normal = restyle(styles, "LvNormal", "DarkProfessionalNormal", kSecondary, 8.1, 10.6);
  const auto small = restyle(styles, "LvSmall", "DarkProfessionalSmall", kSecondary, 6.8, 8.2);
  const auto bold_style = restyle(styles, "LvBold", "DarkProfessionalBold", pdf::kWhite, 8.6, 10.8);
  const auto company = restyle(styles, "LvBold", "DarkProfessionalCompany", pdf::kWhite, 11, 13);
  const auto right_bold =
      restyle(styles, "LvRightBold", "DarkProfessionalRightBold", pdf::kWhite, 9, 11);
  const auto payable =
      restyle(styles, "LvRightBold", "DarkProfessionalPayable", pdf::kWhite, 15, 18);
  const auto center = restyle(styles, "LvCenterSmall", "DarkProfessionalCenter", kMuted, 7.2, 9.4);

  // The title is uppercased before pdf_user_text is applied.
  const std::string title = pdf_user_text(support::to_upper(pdf_document_title(view, lang)));
  const std::string due = pdf_user_text(due_date_text(view, lang));
  const std::string issue = fmt_date(view.invoice.issue_date);
  pdf::Story story;

  TableParts brand;
  // The logo and company name form a nested table of 30+41 mm, placed inside the 76 mm left cell
  // of the header.
  brand.rows = {{logo_cell(view, 28, 22), P("<b>" + esc(view.company.name) + "</b>", company)}};
  brand.widths = mm_widths({30, 41});
  brand.style.valign(CellRange::all(), pdf::VAlign::middle).padding(CellRange::all(), {0, 4, 0, 0});
  TableParts header;
  header.rows = {
      {make_table(std::move(brand)),
       P(title + "<br/>" +
             font(cap("number", lang) + " " + esc(view.invoice_number()), profile.accent, 11) +
             "<br/>" +
             font(cap("date", lang) + ": " + issue + " • " + cap(due_caption_key(view), lang) +
                      ": " + due,
                  kSecondary, 7.5),
         title_style)}};
  // The widths add up to 186 mm, like every table in this layout. The header's single row is fixed
  // at 39 mm.
  header.widths = mm_widths({76, 110});
  header.heights = {mm(39)};
  header.style.background(CellRange::all(), kPanel)
      .line_below(CellRange::row(0), 1.2, profile.accent)
      .line_after(CellRange::cell(0, 0), 0.45, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::middle)
      .align(CellRange::cell(1, 0), pdf::HAlign::right)
      .padding(CellRange::all(), {9, 12, 8, 8});
  story.push_back(make_table(std::move(header)));
  story.push_back(dark_gap(4));

  // Each metric stacks a label-styled caption over its value, bold white at 8.8.
  auto metric = [&](std::string_view key, const std::string& value) {
    return P(cap(key, lang, true) + "<br/>" + font("<b>" + value + "</b>", pdf::kWhite, 8.8),
             label);
  };
  TableParts metrics;
  // The widths add up to 186 mm (43+37+45+61). The last cell, column 3, is the one given kPayable
  // below.
  metrics.rows = {
      {metric("invoice_type", title), metric("date", issue), metric(due_caption_key(view), due),
       P(pdf_user_text(total_payable_label(view, true, lang)) + "<br/>" +
             font("<b>" + money_with_currency(view.total, view) + "</b>", pdf::kWhite, 14),
         payable)}};
  metrics.widths = mm_widths({43, 37, 45, 61});
  metrics.heights = {mm(18)};
  metrics.style.background(CellRange::all(), kCard)
      .background(CellRange::cell(3, 0), kPayable)
      .box(CellRange::all(), 0.35, profile.grid)
      .inner_grid(CellRange::all(), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::middle)
      .padding(CellRange::all(), {7, 7, 5, 5});
  story.push_back(make_table(std::move(metrics)));
  story.push_back(dark_gap(4));

  const PartyLines parties = invoice_party_lines(view, lang);
  // name_and_rest splits the party lines. The name is set bold white at 10 and the rest follows in
  // the normal style.
  auto party_cell = [&](const std::vector<std::string>& lines) {
    auto [name, rest] = name_and_rest(lines);
    return P(font("<b>" + name + "</b>", pdf::kWhite, 10) + "<br/>" + rest, normal);
  };
  TableParts party;
  party.rows = {
      {P(cap("sender", lang, true), label), P(cap(buyer_caption_key(view), lang, true), label)},
      {party_cell(parties.seller), party_cell(parties.buyer)}};
  party.widths = mm_widths({93, 93});
  // The caption row is fixed at 10 mm. nullopt lets the address row take the height of its
  // content.
  party.heights = {mm(10), std::nullopt};
  party.style.background(CellRange::all(), kCard)
      .background(CellRange::row(0), kCardAlt)
      .line_below(CellRange::row(0), 0.5, profile.grid)
      .box(CellRange::all(), 0.35, profile.grid)
      .inner_grid(CellRange::all(), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {8, 8, 6, 6});
  story.push_back(make_table(std::move(party)));
  story.push_back(dark_gap(3));

  // This bar is a caption strip in the page colour with no padding, so the line table starts
  // directly under it.
  TableParts bar;
  bar.rows = {{P(cap("goods_services", lang, true), label)}};
  bar.widths = mm_widths({186});
  bar.heights = {mm(7)};
  bar.style.background(CellRange::all(), kPage)
      .valign(CellRange::all(), pdf::VAlign::middle)
      .padding(CellRange::all(), {0, 0, 0, 0});
  story.push_back(make_table(std::move(bar)));

  pdf::TableStyle lines;
  // Row 0 is the deep header. rows(1, -1) colours every row after it, up to the last.
  lines.background(CellRange::row(0), kCardDeep)
      .background(CellRange::rows(1, -1), kCardAlt)
      .grid(CellRange::all(), 0.25, profile.grid)
      .padding(CellRange::all(), {4, 4, 5, 5});
  // The widths add up to 186 mm: 54+14+14+22+15+23+20+24.
  story.push_back(layout_line_table(view, {bold_style, small}, {54, 14, 14, 22, 15, 23, 20, 24},
                                    std::move(lines)));
  story.push_back(dark_gap(4));

  TableParts totals;
  // The four styles go to totals_rows, with the payable style last. The final row is the one boxed
  // in the accent below.
  TotalsStyles totals_styles{normal, right_bold, bold_style, payable};
  totals.rows = totals_rows(view, lang, totals_styles);
  totals.widths = mm_widths({48, 54});
  totals.align = pdf::HAlign::right;
  // rows(0, -2) takes the card colour for every row except the last. row(-1), the payable row,
  // gets totals_bg and an accent box.
  totals.style.background(CellRange::rows(0, -2), kCard)
      .background(CellRange::row(-1), profile.totals_bg)
      .grid(CellRange::all(), 0.25, profile.grid)
      .box(CellRange::row(-1), 0.8, profile.accent)
      .padding(CellRange::all(), {8, 8, 6, 6});
  TableParts totals_row;
  // The breakdown is optional. Without it, an empty cell still fills the 84 mm column, so the 102
  // mm totals stay on the right.
  auto breakdown = vat_breakdown_table(view, normal, right_bold, profile.grid, 84);
  totals_row.rows = {{breakdown ? pdf::Cell(std::move(*breakdown)) : pdf::Cell{},
                      make_table(std::move(totals))}};
  totals_row.widths = mm_widths({84, 102});
  totals_row.style.background(CellRange::all(), kPage)
      .valign(CellRange::all(), pdf::VAlign::top)
      .align(CellRange::cell(1, 0), pdf::HAlign::right)
      .padding(CellRange::all(), {0, 0, 0, 0});
  story.push_back(make_table(std::move(totals_row)));
  story.push_back(dark_gap(4));

  TableParts details;
  details.rows = detail_grid_rows(detail_fields(view, lang, true), [&](const DetailField& f) {
    return P(stacked(f.caption, f.value), normal);
  });
  // A row across both columns.
  auto spanning = [&](std::string_view key, const std::string& value) {
    // The second cell is left empty and then covered by a span. The row index is read after
    // push_back, so size() - 1 is the row just added.
    details.rows.push_back({P(stacked(cap(key, lang, true), value), normal), pdf::Cell{}});
    // Example: after a two-row detail grid, the new row is row 2, and span({0, 2, 1, 2}) joins its
    // two columns.
    const int row = static_cast<int>(details.rows.size()) - 1;
    details.style.span({0, row, 1, row});
  };
  // Each block is added only when present. Because they are rows of the details table, the VAT
  // basis and the notes print inside the card.
  const auto items = invoice_pdf_vat_reference_items(view, lang);
  if (!items.empty()) spanning("vat_reference", pdf_user_bullet_list_markup(items));
  if (has_notes(view)) spanning("notes", esc(view.notes));
  details.widths = mm_widths({93, 93});
  details.style.background(CellRange::all(), kCard)
      .box(CellRange::all(), 0.35, profile.grid)
      .inner_grid(CellRange::all(), 0.25, profile.grid)
      .line_below(CellRange::row(0), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {8, 8, 7, 7});
  story.push_back(make_table(std::move(details)));
  story.push_back(closing_space(4));  // the page hook paints it dark

  TableParts footer;
  // The closing sentence sits in a fixed 10 mm strip, below a thin rule, in the page colour.
  footer.rows = {{P(closing_sentence(view, lang), center)}};
  footer.widths = mm_widths({186});
  footer.heights = {mm(10)};
  footer.style.background(CellRange::all(), kPage)
      .line_above(CellRange::all(), 0.35, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::middle)
      .padding(CellRange::all(), {0, 0, 3, 3});
  story.push_back(make_table(std::move(footer)));
  return story;
}

}  // namespace tarvelo::invoices
