// The shared block structure of delivery-note PDFs.
#include "delivery_notes/pdf_note_layout.h"

#include "companies/company_profile.h"
#include "delivery_notes/delivery_note_line.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "invoices/pdf_style/pdf_logo.h"
#include "invoices/pdf_style/pdf_user_text.h"
#include "pdf/keep_together.h"
#include "pdf/paragraph.h"
#include "pdf/spacer.h"
#include "pdf/table.h"
#include "pdf/units.h"
#include "support/text.h"

namespace tarvelo::delivery_notes::layout_detail {

namespace {

using pdf::Block;
using pdf::CellRange;
using pdf::mm;

// Every plain text from the note or the labels reaches the PDF through this one wrapper.
Block text(std::string_view plain, const pdf::ParagraphStyle& style) {
  return invoices::pdf_user_paragraph(plain, style);
}

// Gives the label for key in the given language, in its upper-case form.
std::string upper(std::string_view key, std::string_view language) {
  return invoices::pdf_label(key, language, true);
}

// The border is always drawn. The fill and inner grid are added only when the look asks for them.
// Cells align to the top.
void apply_box(pdf::TableStyle& style, const BoxLook& look) {
  if (look.background) style.background(CellRange::all(), *look.background);
  style.box(CellRange::all(), look.border_width, look.border_color);
  if (look.inner_lines) style.inner_grid(CellRange::all(), look.border_width, look.border_color);
  style.padding(CellRange::all(), look.padding);
  style.valign(CellRange::all(), pdf::VAlign::top);
}

// A company logo takes the left cell. Without one, the company name is used, or the note's sender
// name when the company profile is missing.
Block header(const DeliveryNote& note, const NoteLayoutSpec& s) {
  auto company = companies::company_profile_model().get(note.company_profile);
  std::optional<Block> logo;
  if (company && !company->logo.empty())
    logo = invoices::logo_flowable(company->logo, s.logo_width, s.logo_height);
  const std::string company_name = company ? company->name : note.sender_name;
  Block left = logo ? *logo : text(company_name, s.company_style);
  // The title cell is markup. The label, the "number" word and the note number are escaped one by
  // one. The number line uses the spec's size cut to an int, so 12.9 would print at 12.
  const std::string title = invoices::pdf_user_text(upper("delivery_note_goods", s.language)) +
                            "<br/><font size=\"" + std::to_string(static_cast<int>(s.number_size)) +
                            "\">" +
                            invoices::pdf_user_text(invoices::pdf_label("number", s.language)) +
                            " " + invoices::pdf_user_text(note.number) + "</font>";
  pdf::TableSpec t;
  t.column_widths = {s.header_left, s.header_right};
  t.rows = {{left, invoices::pdf_paragraph(title, s.title_style)}};
  // Only a spec that sets header_bg gets a filled header; the modern layout leaves it unset.
  if (s.header_bg) t.style.background(CellRange::all(), *s.header_bg);
  t.style.line_above(CellRange::row(0), s.top_line_width, s.top_line_color);
  t.style.padding(CellRange::all(), s.header_padding);
  t.style.valign(CellRange::all(), pdf::VAlign::top);
  return pdf::table(std::move(t));
}

// Each column gets an equal share of the width; four items on 182 mm give 45.5 mm each. With no
// items, the loop adds no columns and no division happens.
Block meta_strip(const DeliveryNote& note, const NoteLayoutSpec& s) {
  auto items = modern_corporate_delivery_note_meta_items(note, s.language);
  pdf::TableSpec t;
  pdf::TableRow labels, values;
  for (const auto& [label, value] : items) {
    labels.push_back(text(label, s.meta_label_style));
    values.push_back(text(value, s.meta_value_style));
    t.column_widths.push_back(s.width / static_cast<double>(items.size()));
  }
  t.rows = {labels, values};
  apply_box(t.style, s.meta_box);
  return pdf::table(std::move(t));
}

// Two equal columns. Row 0 holds the upper-case headings and row 1 the joined sender and receiver
// lines.
Block parties(const DeliveryNote& note, const NoteLayoutSpec& s) {
  PartyLines p = delivery_note_party_lines(note, s.language);
  pdf::TableSpec t;
  t.column_widths = {s.width / 2, s.width / 2};
  t.rows = {
      {text(upper("sender", s.language), s.party_title_style),
       text(upper("recipient", s.language), s.party_title_style)},
      {invoices::pdf_paragraph(invoices::pdf_joined_user_markup(p.sender), s.party_body_style),
       invoices::pdf_paragraph(invoices::pdf_joined_user_markup(p.receiver), s.party_body_style)}};
  BoxLook look = s.party_box;
  // The body fill replaces the box's own background, then row 0 gets the title fill and an accent
  // line under it.
  look.background = s.party_body_bg;
  apply_box(t.style, look);
  t.style.background(CellRange::row(0), s.party_title_bg);
  t.style.line_below(CellRange::row(0), s.party_title_line_width, s.party_title_line_color);
  return pdf::table(std::move(t));
}

Block goods_table(const DeliveryNote& note, const NoteLayoutSpec& s,
                  const DeliveryNotePdfContent& content) {
  // Every variant other than delivery-only is priced. Only priced tables right-align cells 2, 4
  // and 5; delivery-only cells all use the plain style.
  const bool priced = note.pdf_variant != PDF_VARIANT_DELIVERY_ONLY;
  pdf::ParagraphStyle right = s.table_cell_style;
  right.alignment = pdf::HAlign::right;
  pdf::TableSpec t;
  // The chosen width list sets the column count the header and content rows are laid into.
  t.column_widths = priced ? s.priced_widths : s.delivery_only_widths;
  pdf::TableRow head;
  for (const std::string& h : modern_corporate_delivery_note_table_headers(note, s.language))
    head.push_back(text(h, s.table_header_style));
  t.rows.push_back(std::move(head));
  for (const auto& cells : content.table_rows) {
    pdf::TableRow row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const bool numeric = priced && (i == 2 || i == 4 || i == 5);
      row.push_back(text(cells[i], numeric ? right : s.table_cell_style));
    }
    t.rows.push_back(std::move(row));
  }
  // The header row repeats on each page. Bands alternate from row 1 onward, so the header keeps
  // its own fill.
  t.repeat_rows = 1;
  t.style.background(CellRange::row(0), s.table_header_bg);
  t.style.row_backgrounds(CellRange::rows(1, -1), s.row_bands);
  t.style.grid(CellRange::all(), s.grid_width, s.grid_color);
  t.style.padding(CellRange::all(), s.table_padding);
  t.style.valign(CellRange::all(), pdf::VAlign::top);
  return pdf::table(std::move(t));
}

std::optional<Block> totals(const DeliveryNote& note, const NoteLayoutSpec& s) {
  // Reads the note's lines for the totals. When the texts are empty, no block is made and the
  // caller adds no gap either.
  auto texts = delivery_note_totals_texts(note, lines_of_note(note.id), s.language);
  if (texts.empty()) return std::nullopt;
  pdf::TableSpec t;
  t.column_widths = {s.totals_label_width, s.totals_value_width};
  for (const auto& [label, value] : texts)
    t.rows.push_back({text(label, s.totals_label_style), text(value, s.totals_value_style)});
  t.align = pdf::HAlign::right;
  if (s.totals_box.background) t.style.background(CellRange::all(), *s.totals_box.background);
  t.style.box(CellRange::all(), s.totals_box.border_width, s.totals_box.border_color);
  // Unlike apply_box, totals always draw inner lines and centre cells vertically.
  t.style.inner_grid(CellRange::all(), s.totals_box.border_width, s.totals_box.border_color);
  t.style.padding(CellRange::all(), s.totals_box.padding);
  t.style.valign(CellRange::all(), pdf::VAlign::middle);
  return pdf::table(std::move(t));
}

// Items go two per row. Three items give rows (0,1) and (2, empty cell).
std::vector<Block> delivery_info(const DeliveryNote& note, const NoteLayoutSpec& s) {
  auto items = delivery_note_info_items(note, s.language);
  if (items.empty()) return {};
  pdf::TableSpec t;
  t.column_widths = {s.width / 2, s.width / 2};
  auto cell = [&](const LabelValue& item) {
    // Labels are upper-cased here with support::to_upper, not through the label lookup.
    return pdf::Cell(std::vector<Block>{text(support::to_upper(item.first), s.info_label_style),
                                        pdf::spacer(mm(0.4)),
                                        text(item.second, s.info_value_style)});
  };
  for (std::size_t i = 0; i < items.size(); i += 2)
    t.rows.push_back({cell(items[i]), i + 1 < items.size() ? cell(items[i + 1]) : pdf::Cell()});
  BoxLook look = s.info_box;
  look.inner_lines = true;
  apply_box(t.style, look);
  // Gap, section title, gap and table are returned together, so an empty list adds nothing to the
  // story.
  return {pdf::spacer(s.small_gap), text(upper("delivery_info", s.language), s.section_style),
          pdf::spacer(s.inner_gap), pdf::table(std::move(t))};
}

// Issuer and receiver boxes sit side by side. Each stacks title, name label, name, signature line
// and date line, separated by the spec's four gaps.
Block signatures(const DeliveryNote& note, const NoteLayoutSpec& s) {
  auto [issued, received] = delivery_note_signatures(note, s.language);
  auto box = [&](const SignatureTexts& t) {
    return pdf::Cell(std::vector<Block>{
        text(t.title, s.signature_title_style), pdf::spacer(s.signature_gaps[0]),
        text(t.name_label, s.signature_small_style), pdf::spacer(s.signature_gaps[1]),
        text(t.name, s.signature_body_style), pdf::spacer(s.signature_gaps[2]),
        text(t.signature_line, s.signature_body_style), pdf::spacer(s.signature_gaps[3]),
        text(t.date_line, s.signature_body_style)});
  };
  pdf::TableSpec t;
  t.column_widths = {s.width / 2, s.width / 2};
  t.rows = {{box(issued), box(received)}};
  // A fixed row height keeps both signature boxes the same size whatever their text length.
  t.row_heights = {s.signature_height};
  BoxLook look = s.signature_box;
  look.inner_lines = true;
  apply_box(t.style, look);
  return pdf::table(std::move(t));
}

}  // namespace

// Font is replaced only when a non-empty name is given; every other attribute is copied from base.
pdf::ParagraphStyle derived_style(const pdf::ParagraphStyle& base, double size, double leading,
                                  pdf::Color color, std::string_view font) {
  pdf::ParagraphStyle style = base;
  style.font_size = size;
  style.leading = leading;
  style.color = color;
  if (!font.empty()) style.font = std::string(font);
  return style;
}

// Blocks are added in a fixed order. Totals and their gap come in only when totals exist. The
// signatures are wrapped in keep_together so the two boxes are never split across pages.
pdf::Story build_note_story(const DeliveryNote& note, const NoteLayoutSpec& s,
                            const DeliveryNotePdfContent& content) {
  pdf::Story story;
  story.push_back(header(note, s));
  story.push_back(pdf::spacer(s.gap_after_header));
  story.push_back(meta_strip(note, s));
  story.push_back(pdf::spacer(s.section_gap));
  story.push_back(parties(note, s));
  story.push_back(pdf::spacer(s.section_gap));
  story.push_back(text(upper("goods_table", s.language), s.section_style));
  story.push_back(pdf::spacer(s.inner_gap));
  story.push_back(goods_table(note, s, content));
  if (auto block = totals(note, s)) {
    story.push_back(pdf::spacer(s.small_gap));
    story.push_back(*block);
  }
  for (Block& block : delivery_info(note, s)) story.push_back(std::move(block));
  story.push_back(pdf::spacer(s.small_gap));
  story.push_back(pdf::keep_together({signatures(note, s)}));
  return story;
}

}  // namespace tarvelo::delivery_notes::layout_detail
