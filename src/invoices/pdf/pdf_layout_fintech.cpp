// The modern fintech layout: light cards with green accents, a hero with the
// title beside a large payable card, metrics and parties cards, and the
// payment card beside the totals.
#include "invoices/pdf/pdf_layout_support.h"
#include "invoices/pdf/pdf_layouts.h"

namespace tarvelo::invoices {

using namespace layout;

namespace {

// Layout-fixed colours. Every other colour in this builder comes from the profile, so editing
// these changes every invoice in this layout whatever profile the caller passes.
const pdf::Color kSoft = pdf::Color::hex("#f8fafc");
const pdf::Color kTitle = pdf::Color::hex("#111827");
const pdf::Color kMint = pdf::Color::hex("#d1fae5");
const pdf::Color kGreenRule = pdf::Color::hex("#a7f3d0");
const pdf::Color kPaymentCard = pdf::Color::hex("#fffdf7");
const pdf::Color kYellowRule = pdf::Color::hex("#fde68a");
const pdf::Color kNotesCard = pdf::Color::hex("#fbfaff");
const pdf::Color kPaymentCaption = pdf::Color::hex("#0f3d37");

// Copies the parent under a new name and overrides only size, leading and colour. Alignment and
// font stay the parent's, which is why callers set alignment afterwards. For example, FintechValue
// becomes the bold face at 9.4 pt on 12 pt leading.
pdf::ParagraphStyle restyle(const pdf::ParagraphStyle& parent, std::string name, double size,
                            double leading, pdf::Color color) {
  auto s = derived_style(parent, std::move(name));
  s.font_size = size;
  s.leading = leading;
  s.color = color;
  return s;
}

// The seller's lines for the card: without empty lines and without the bank
// name and IBAN, which the card's last row shows.
std::vector<std::string> seller_card_lines(const std::vector<std::string>& lines,
                                           std::string_view lang) {
  // The prefixes are the localised labels plus a colon, so only lines written in the same language
  // as the card are recognised and dropped.
  const std::string bank = pdf_label("bank_name", lang) + ":";
  const std::string iban = pdf_label("iban", lang) + ":";
  std::vector<std::string> out;
  // Index 0 is skipped because the party's first line is its name, which the card shows in its own
  // row. An empty input returns an empty vector.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // rfind(prefix, 0) == 0 is a starts-with test. A bank or IBAN label further along a line does
    // not drop it.
    if (l.empty() || l.rfind(bank, 0) == 0 || l.rfind(iban, 0) == 0) continue;
    out.push_back(l);
  }
  return out;
}

}  // namespace

pdf::Story build_glassmorphism_modern_story(const InvoicePdfView& view,
                                            const pdf::StyleSheet& styles,
                                            const PdfStyleProfile& profile) {
  const std::string_view lang = profile_pdf_language(profile);
  // Without a secondary accent, both accents are the same colour, so the top band, payable card
  // and payable totals row all use profile.accent.
  const pdf::Color second = profile.accent_secondary.value_or(profile.accent);
  const auto& normal = styles.at("LvNormal");
  const auto& bold_style = styles.at("LvBold");
  const auto value = restyle(bold_style, "FintechValue", 9.4, 12, profile.header_text);
  // restyle keeps the parent's alignment, so the title is forced left here. Otherwise it would
  // keep whatever HeaderInvoiceTitle sets.
  auto title_style = restyle(styles.at("HeaderInvoiceTitle"), "FintechTitle", 27, 31, kTitle);
  title_style.alignment = pdf::HAlign::left;
  const auto number = restyle(bold_style, "FintechNumber", 12, 15, second);
  const auto payable_label = restyle(bold_style, "FintechPayableLabel", 8.7, 11, pdf::kWhite);
  const auto payable_amount = restyle(bold_style, "FintechPayableAmount", 23, 27, pdf::kWhite);
  const auto section = restyle(bold_style, "FintechSection", 8.5, 11, second);
  const auto company = restyle(bold_style, "FintechCompany", 11.5, 14, profile.header_text);
  auto line_header = restyle(bold_style, "FintechLineHeader", 7.4, 9, profile.header_text);
  line_header.alignment = pdf::HAlign::center;
  const auto line_cell =
      restyle(styles.at("LvTiny"), "FintechLineCell", 7.1, 8.4, profile.header_text);
  // Same face as line_cell, only right-aligned. row_styles uses it for the amount column.
  auto right_cell = derived_style(line_cell, "FintechRightCell");
  right_cell.alignment = pdf::HAlign::right;
  const auto white_bold = restyle(bold_style, "FintechWhiteBold", 9.5, 12, pdf::kWhite);
  const auto white_amount =
      restyle(styles.at("LvRightBold"), "FintechWhiteAmount", 15, 18, pdf::kWhite);
  const auto footer =
      restyle(styles.at("LvCenterSmall"), "FintechFooter", 8, 10, profile.muted_text);

  const std::string due = pdf_user_text(due_date_text(view, lang));
  const std::string issue = fmt_date(view.invoice.issue_date);
  // An empty bank name prints "-". The same text appears in both the party card and the payment
  // card.
  const std::string bank_name = view.payment_bank_name.empty() ? "-" : esc(view.payment_bank_name);
  pdf::Story story;

  // The band is split 92 + 96 = 188 mm, the content width every full-width table below also adds
  // up to.
  story.push_back(filled_band(mm_widths({92, 96}), 2.4, {second, profile.accent}));
  story.push_back(space(7));

  // The logo's box is its cell less the 4 pt gap before the name: a wider
  // box would let a long logo run under the company name.
  constexpr double kBrandLogoCell = 26, kBrandGap = 4;
  TableParts brand;
  // kBrandGap * 25.4 / 72 turns the 4 pt gap into about 1.41 mm, so the logo box is about 24.59 mm
  // wide and 16 high.
  brand.rows = {{logo_cell(view, kBrandLogoCell - kBrandGap * 25.4 / 72, 16),
                 P("<b>" + esc(view.company.name) + "</b>", normal)}};
  brand.widths = mm_widths({kBrandLogoCell, 62});
  // kBrandGap is the only non-zero padding value and is the same gap deducted from the logo box,
  // so the two must change together.
  brand.style.valign(CellRange::all(), pdf::VAlign::middle)
      .padding(CellRange::all(), {0, kBrandGap, 0, 0});
  TableParts dates;
  dates.rows = {{P(cap("date", lang) + "<br/><b>" + issue + "</b>", normal),
                 P(cap(due_caption_key(view), lang) + "<br/><b>" + due + "</b>", normal)}};
  dates.widths = mm_widths({43, 43});
  // A 0.35 pt rule before column 1, row 0 separates the due date from the issue date.
  dates.style.valign(CellRange::all(), pdf::VAlign::top)
      .line_before(CellRange::cell(1, 0), 0.35, profile.grid)
      .padding(CellRange::all(), {0, 6, 0, 0});
  TableParts hero_left;
  // A single cell holding a vector of blocks stacks brand, title, number and dates vertically
  // inside the 102 mm left column.
  hero_left.rows = {{std::vector<pdf::Block>{
      make_table(std::move(brand)), space(8),
      P(pdf_user_text(support::to_upper(pdf_document_title(view, lang))), title_style),
      U(pdf_label("number", lang) + " " + view.invoice_number(), number), space(6),
      make_table(std::move(dates))}}};
  hero_left.widths = mm_widths({102});
  hero_left.style.padding(CellRange::all(), {0, 0, 0, 0});
  TableParts payable;
  // Two rows with fixed heights, 13 mm for the label and 29 mm for the amount, so the card keeps
  // its size however short the total is.
  payable.rows = {{P(pdf_user_text(total_payable_label(view, true, lang)), payable_label)},
                  {P(money_with_currency(view.total, view), payable_amount)}};
  payable.widths = mm_widths({78});
  payable.heights = {mm(13), mm(29)};
  payable.style.background(CellRange::all(), second)
      .box(CellRange::all(), 0.45, kMint)
      .padding(CellRange::all(), {14, 12, 7, 5});
  TableParts hero;
  hero.rows = {{make_table(std::move(hero_left)), make_table(std::move(payable))}};
  // 104 + 84 = 188 mm. The inner tables are narrower (102 and 78 mm), leaving room between the
  // left column and the payable card.
  hero.widths = mm_widths({104, 84});
  hero.style.valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {0, 0, 0, 0})
      .padding(CellRange::cell(0, 0), {0, 6, 0, 0});
  story.push_back(make_table(std::move(hero)));
  story.push_back(space(7));

  std::string metric_title = pdf_document_title(view, lang);
  // Only proforma invoices rendered in Latvian get this fixed title. Every other case keeps
  // pdf_document_title.
  if (view.is_proforma() && resolve_pdf_language(lang) == PDF_LANGUAGE_LV)
    metric_title = "Avansa Rēķins";
  // Each metric is a bold caption over its value, and the value always goes through pdf_user_text.
  auto metric = [&](std::string_view key, const std::string& text) {
    return P("<b>" + cap(key, lang, true) + "</b><br/>" + pdf_user_text(text), value);
  };
  TableParts metrics;
  metrics.rows = {{metric("invoice_type", metric_title),
                   metric(due_caption_key(view), due_date_text(view, lang)),
                   metric("invoice_number", view.invoice_number())}};
  // Three equal columns of 188 / 3 ≈ 62.67 mm.
  metrics.widths = {mm(188) / 3, mm(188) / 3, mm(188) / 3};
  metrics.style.background(CellRange::all(), pdf::kWhite)
      .box(CellRange::all(), 0.35, profile.grid)
      .inner_grid(CellRange::all(), 0.35, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::middle)
      .padding(CellRange::all(), {14, 10, 10, 10});
  story.push_back(make_table(std::move(metrics)));
  story.push_back(space(6));

  const PartyLines parties = invoice_party_lines(view, lang);
  // Starting at begin() + 1 drops the buyer's name, which row 1 shows. Both party vectors must
  // hold at least one line, because front() and begin() + 1 assume it.
  std::vector<std::string> buyer_rest(parties.buyer.begin() + 1, parties.buyer.end());
  TableParts party;
  // Four rows: captions, names, the remaining lines and the seller's bank and IBAN. The seller's
  // bank lines are filtered out of row 2 so they appear only once.
  party.rows = {
      {P(cap("sender", lang, true), section), P(cap(buyer_caption_key(view), lang, true), section)},
      {U(parties.seller.front(), company), U(parties.buyer.front(), company)},
      {P(party_markup(seller_card_lines(parties.seller, lang)), normal),
       P(party_markup(buyer_rest), normal)},
      {P(cap("bank", lang) + "<br/><b>" + bank_name + "</b> " + cap("iban", lang) + "<br/><b>" +
             esc(view.payment_iban) + "</b>",
         styles.at("LvSmall")),
       pdf::Cell{}},
  };
  party.widths = mm_widths({92, 92});
  // Read in the (column, row) order used by CellRange::cell, the span joins column 1 of rows 2 and
  // 3, so the buyer's lines run down beside the seller's bank row.
  party.style.span({1, 2, 1, 3})
      .background(CellRange::all(), pdf::kWhite)
      .background(CellRange::cell(0, 3), profile.strip_bg)
      .box(CellRange::all(), 0.3, profile.grid)
      .line_after(CellRange::column(0), 0.25, profile.grid)
      .line_before(CellRange::column(0), 1.2, kGreenRule)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {12, 12, 6, 5});
  story.push_back(make_table(std::move(party)));
  story.push_back(space(6));

  LineRowStyles row_styles{line_header, line_cell};
  row_styles.amount_cell = right_cell;
  row_styles.uppercase_captions = true;
  // Captions are uppercased and VAT categories are printed as text rather than codes.
  row_styles.vat_category_text = true;
  pdf::TableStyle lines;
  lines.background(CellRange::row(0), profile.table_header_bg)
      .background(CellRange::rows(1, -1), pdf::kWhite)
      .grid(CellRange::all(), 0.25, profile.grid)
      .line_above(CellRange::row(0), 0.75, kMint)
      .padding(CellRange::all(), {6, 6, 6, 6});
  story.push_back(
      layout_line_table(view, row_styles, {44, 14, 14, 23, 18, 25, 22, 28}, std::move(lines)));
  story.push_back(space(6));

  TableParts payment;
  payment.rows = {{P(
      font("<b>" + cap(invoice_payment_caption_key(view), lang, true) + "</b>", kPaymentCaption) +
          "<br/>" + invoice_payment_text(view, lang) + "<br/><br/>" + bold("bank", lang) +
          bank_name + "<br/>" + bold("iban", lang) + esc(view.payment_iban),
      normal)}};
  // An 88 mm card inside the 92 mm summary cell, which also carries an 8 pt right-hand padding.
  payment.widths = mm_widths({88});
  payment.style.background(CellRange::all(), kPaymentCard)
      .box(CellRange::all(), 0.25, profile.grid)
      .line_before(CellRange::all(), 1.0, kYellowRule)
      .padding(CellRange::all(), {11, 10, 9, 9});
  TableParts totals;
  // white_bold and white_amount serve the last row, which is filled with the second accent below.
  TotalsStyles totals_styles{normal, styles.at("LvRightBold"), white_bold, white_amount, true};
  // mm_of(18) is the 9 + 9 pt horizontal padding set on the totals below, so the breakdown is
  // about 89.65 mm wide. If that padding changes, this must change too.
  totals_styles.breakdown_mm = 96 - mm_of(18);
  totals.rows = totals_rows(view, lang, totals_styles);
  totals.widths = mm_widths({46, 50});
  // rows(0, -2) is every row but the last. row(-1) is the payable row.
  totals.style.background(CellRange::rows(0, -2), pdf::kWhite)
      .background(CellRange::row(-1), second)
      .grid(CellRange::all(), 0.25, profile.grid)
      .padding(CellRange::all(), {9, 9, 9, 9});
  // Applied after the base style. The 9, 9 arguments repeat the totals padding.
  vat_breakdown_row_style(totals.style, view, 9, 9, 4);
  TableParts summary;
  summary.rows = {{make_table(std::move(payment)), make_table(std::move(totals))}};
  summary.widths = mm_widths({92, 96});
  summary.style.valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {0, 0, 0, 0})
      .padding(CellRange::cell(0, 0), {0, 8, 0, 0});
  story.push_back(make_table(std::move(summary)));
  story.push_back(space(6));

  TableParts details;
  const auto fields = detail_fields(view, lang, true);
  // One empty row is created first so the loop can push a cell into rows[0] for each key.
  details.rows = {{}};
  for (DetailKey key : {kServiceDate, kAmountSummary, kIssuedBy})
    details.rows[0].push_back(P(fields[key].caption + "<br/>" + fields[key].value, normal));
  // 62.6 + 62.7 + 62.7 = 188 mm.
  details.widths = mm_widths({62.6, 62.7, 62.7});
  details.style.background(CellRange::all(), kSoft)
      .box(CellRange::all(), 0.25, profile.grid)
      .inner_grid(CellRange::all(), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {9, 9, 8, 8});
  story.push_back(make_table(std::move(details)));
  append(story, build_vat_reference_block(view, styles, lang));
  // The notes card is added only when has_notes(view) holds. With no notes, the VAT reference
  // block goes straight to the closing space.
  if (has_notes(view)) {
    story.push_back(space(5));
    TableParts notes;
    notes.rows = {{P(cap("notes", lang, true) + "<br/>" + esc(view.notes), normal)}};
    notes.widths = mm_widths({188});
    notes.style.background(CellRange::all(), kNotesCard)
        .box(CellRange::all(), 0.25, profile.grid)
        .padding(CellRange::all(), {11, 11, 8, 8});
    story.push_back(make_table(std::move(notes)));
  }
  story.push_back(closing_space(8));
  story.push_back(P(closing_sentence(view, lang), footer));
  return story;
}

}  // namespace tarvelo::invoices
