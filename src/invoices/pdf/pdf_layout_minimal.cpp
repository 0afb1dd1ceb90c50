// The Scandinavian minimal layout: much white space, thin grey rules, the
// minimal line and totals tables, and payment details beside the notes.
#include "invoices/pdf/pdf_layout_support.h"
#include "invoices/pdf/pdf_layouts.h"

namespace tarvelo::invoices {

using namespace layout;

pdf::Story build_scandinavian_minimal_story(const InvoicePdfView& view,
                                            const pdf::StyleSheet& styles,
                                            const PdfStyleProfile& profile) {
  const std::string_view lang = profile_pdf_language(profile);
  const auto& normal = styles.at("LvNormal");
  const auto& bold_style = styles.at("LvBold");
  // The title is left-aligned, 26 pt on 31, in the profile's header text colour.
  auto title_style = derived_style(styles.at("HeaderInvoiceTitle"), "ScandiTitle");
  title_style.alignment = pdf::HAlign::left;
  title_style.font_size = 26;
  title_style.leading = 31;
  title_style.color = profile.header_text;
  auto muted_left = derived_style(styles.at("LvSmall"), "ScandiMutedLeft");
  muted_left.color = profile.muted_text;
  pdf::Story story;

  TableParts header;
  header.rows = {
      {logo_or_name(view, 35, 16, styles.at("HeaderCompany")), U(view.company.name, muted_left)},
      {P(pdf_user_text(pdf_document_title(view, lang)), title_style),
       P("<b>" + cap("number", lang) + " " + esc(view.invoice_number()) + "</b><br/>" +
             cap("issued", lang) + ": " + fmt_date(view.invoice.issue_date) + "<br/>" +
             cap(due_caption_key(view), lang) + ": " + pdf_user_text(due_date_text(view, lang)),
         styles.at("HeaderMeta"))},
  };
  // 95 + 81 = 176 mm. The party, lines and bottom tables use the same narrower width.
  header.widths = mm_widths({95, 81});
  // Column 1 is right-aligned and the only rule is under row 1, below the title and meta.
  header.style.align(CellRange::column(1), pdf::HAlign::right)
      .line_below(CellRange::row(1), 0.35, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {0, 0, 3, 7});
  story.push_back(make_table(std::move(header)));
  story.push_back(space(10));

  const PartyLines parties = invoice_party_lines(view, lang);
  TableParts party;
  party.rows = {{P(cap("seller", lang), bold_style), P(cap("client", lang), bold_style)},
                {P(party_markup(parties.seller), normal), P(party_markup(parties.buyer), normal)}};
  party.widths = mm_widths({88, 88});
  // rows(0, 1) puts a thin rule under both the caption row and the party text.
  party.style.line_below(CellRange::rows(0, 1), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {0, 10, 6, 7});
  story.push_back(make_table(std::move(party)));
  story.push_back(space(12));

  // Column widths in mm add up to 176: 50 + 13 + 13 + 20 + 15 + 20 + 18 + 27.
  story.push_back(build_lines_table(view, styles, profile, {50, 13, 13, 20, 15, 20, 18, 27},
                                    TableVariant::minimal));
  story.push_back(space(9));
  story.push_back(
      build_totals_table(view, styles, profile, 45, 45, pdf::HAlign::right, TableVariant::minimal,
                         80));
  story.push_back(space(13));
  append(story, build_vat_reference_block(view, styles, lang));

  // An empty bank name prints "-", and the parts are joined with " · ".
  std::string payment = "<b>" + cap("payment_info", lang) + "</b><br/>" +
                        invoice_payment_text(view, lang) + "<br/>" + cap("bank", lang) + ": " +
                        (view.payment_bank_name.empty() ? "-" : esc(view.payment_bank_name)) +
                        " · " + cap("iban", lang) + ": " + esc(view.payment_iban);
  // SWIFT/BIC is appended only when set, so an empty value leaves no trailing separator.
  if (!view.payment_swift.empty())
    payment += " · " + cap("swift_bic", lang) + ": " + esc(view.payment_swift);
  // Trimming first means notes made only of whitespace count as empty and show "-". As a bool,
  // this name hides any has_notes function for the rest of the body.
  const bool has_notes = !support::trim(view.notes).empty();
  TableParts bottom;
  // Unlike the layouts whose notes card is optional, this cell is always present, so payment
  // details always have a neighbour.
  bottom.rows = {
      {P(payment, normal),
       P("<b>" + cap("notes", lang) + "</b><br/>" + (has_notes ? esc(view.notes) : "-"), normal)}};
  bottom.widths = mm_widths({88, 88});
  bottom.style.line_above(CellRange::all(), 0.25, profile.grid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {0, 10, 8, 8});
  story.push_back(make_table(std::move(bottom)));
  story.push_back(closing_space(6));
  story.push_back(P(closing_sentence(view, lang), styles.at("LvCenterSmall")));
  return story;
}

}  // namespace tarvelo::invoices
