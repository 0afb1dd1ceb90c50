// The VIES check certificate through the PDF layer.
#include "clients/vat_evidence_pdf.h"

#include <utility>
#include <vector>

#include "invoices/pdf_style/pdf_fonts.h"
#include "invoices/pdf_style/pdf_user_text.h"
#include "pdf/pdf.h"

namespace tarvelo::clients {

namespace {

// The light grey background of the label column.
constexpr pdf::Color kWhiteSmoke{245, 245, 245};

// Only font, size and leading are set; every other style field keeps its default.
pdf::ParagraphStyle style(std::string_view font, double size, double leading) {
  pdf::ParagraphStyle s;
  s.font = std::string(font);
  s.font_size = size;
  s.leading = leading;
  return s;
}

// Stored or formatted values print escaped, with line breaks kept; an empty
// value prints as "-".
pdf::Block value_paragraph(const std::string& text, const pdf::ParagraphStyle& s) {
  return invoices::pdf_user_paragraph(text.empty() ? std::string("-") : text, s);
}

}  // namespace

// Any status other than "unavailable" and "invalid" gets the one-line generic note, including
// "valid", "not_required" and unknown values.
std::string vies_evidence_note(const std::string& status) {
  if (status == "unavailable")
    return "Šis dokuments NAV PVN numura derīguma apliecinājums.\n"
           "Tas apliecina tikai to, ka VIES pārbaudes mēģinājums tika veikts, bet VIES sistēma "
           "pārbaudes brīdī nebija pieejama.";
  if (status == "invalid")
    return "Šis dokuments apliecina, ka pārbaudes brīdī VIES neatgrieza derīgu PVN statusu.\n"
           "Pirms PVN režīma piemērošanas jāpārbauda darījuma korektums.";
  return "Šis dokuments saglabā VIES pārbaudes rezultātu pārbaudes veikšanas brīdī.";
}

void write_vies_evidence_pdf(const std::filesystem::path& file, const ViesEvidencePdfContent& c,
                             const std::optional<std::filesystem::path>& fonts_dir) {
  // Fonts are registered before any style or paragraph uses them; a given folder takes the place
  // of the settings' one.
  if (fonts_dir)
    invoices::register_fonts(*fonts_dir);
  else
    invoices::register_fonts();

  // Each leading is a little above its size for line spacing, e.g. 9 pt text on 12 pt lines.
  const auto title = style(pdf::kFontBold, 16, 20);
  const auto subtitle = style(pdf::kFontRegular, 9, 12);
  const auto label = style(pdf::kFontBold, 8.5, 11);
  const auto value = style(pdf::kFontRegular, 9, 12);
  const auto note = style(pdf::kFontRegular, 7.5, 9.5);

  // Fourteen rows in fixed order; the source and digest rows carry fixed text. The digest can't be
  // printed because it is computed from this very file after it is written.
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"Pārbaudes avots:", "European Commission VIES"},
      {"Pārbaudes datums/laiks:", c.checked_at_local},
      {"Pārbaudes tips:", c.check_source_label},
      {"Klients:", c.client_name},
      {"Reģistrācijas numurs:", c.registration_number},
      {"Juridiskā adrese:", c.legal_address},
      {"PVN numurs:", c.vat_number},
      {"Valsts kods:", c.country_code},
      {"VIES rezultāts:", c.status_label},
      {"VIES atgrieztais nosaukums:", c.vies_company_name},
      {"VIES atgrieztā adrese:", c.vies_company_address},
      {"Saistītais dokuments:", c.related_document},
      {"Sistēmas piezīme:", c.note},
      {"PDF SHA256:", "Kontrolsumma saglabāta JSON failā un datubāzē pēc PDF izveides."},
  };
  pdf::TableSpec table;
  // Captions go through value_paragraph too, so they are escaped like the values.
  for (const auto& [caption, text] : rows)
    table.rows.push_back({value_paragraph(caption, label), value_paragraph(text, value)});
  // 55 + 115 = 170 mm, which fits the 210 − 2 × 18 = 174 mm between the margins.
  table.column_widths = {pdf::mm(55), pdf::mm(115)};
  table.align = pdf::HAlign::left;
  // A thin black grid, the grey label column, top-aligned cells and the same padding in every
  // cell.
  table.style.grid(pdf::CellRange::all(), 0.25, pdf::kBlack)
      .background(pdf::CellRange::column(0), kWhiteSmoke)
      .valign(pdf::CellRange::all(), pdf::VAlign::top)
      .padding(pdf::CellRange::all(), pdf::Padding{5, 5, 4, 4});

  pdf::Story story;
  story.push_back(value_paragraph(VIES_EVIDENCE_PDF_TITLE, title));
  story.push_back(pdf::spacer(pdf::mm(4)));
  story.push_back(value_paragraph("Tarvelo saglabāts VIES pārbaudes apliecinājums", subtitle));
  story.push_back(pdf::spacer(pdf::mm(6)));
  story.push_back(pdf::table(std::move(table)));
  story.push_back(pdf::spacer(pdf::mm(6)));
  // The status note appears twice: as a table row and, in smaller type, below the table.
  story.push_back(value_paragraph(c.note, note));

  pdf::DocumentSpec spec;
  const double margin = pdf::mm(18);
  spec.first_page.margins = {margin, margin, margin, margin};
  // Only the document metadata title; the visible title is the first paragraph of the story.
  spec.info.title = VIES_EVIDENCE_PDF_TITLE;
  pdf::write_pdf(file, spec, story);
}

}  // namespace tarvelo::clients
