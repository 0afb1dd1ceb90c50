// Preview pictures of the ten layouts from a fixed sample document.
#include "invoices/pdf/pdf_previews.h"

#include "invoices/pdf/pdf_content.h"
#include "invoices/pdf_style/pdf_fonts.h"
#include "invoices/pdf/pdf_layouts.h"
#include "invoices/pdf_style/pdf_style_profile.h"
#include "invoices/pdf_style/pdf_styles.h"
#include "invoices/template_registry.h"
#include "pdf/document.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

// The line subtotal is quantity times price, rounded half-up to 2 places. VAT is subtotal times
// rate divided by 100, also rounded to 2 places. For example, 12 × 45.00 gives 540.00, 21 % gives
// 113.40, and the total is 653.40. The corrected unit price equals the unit price.
PdfDisplayLine sample_line(const char* description, const char* quantity, const char* unit,
                           const char* price, const char* rate, std::string_view category) {
  PdfDisplayLine line;
  line.description = description;
  line.quantity = Decimal::parse(quantity);
  line.unit = unit;
  line.unit_price = line.corrected_unit_price = Decimal::parse(price);
  line.vat_rate = Decimal::parse(rate);
  line.vat_category = std::string(category);
  line.line_subtotal = (line.quantity * line.unit_price).quantize(2, support::Rounding::HalfUp);
  line.line_vat = (line.line_subtotal * line.vat_rate)
                      .divide(Decimal::from_int(100), 2, support::Rounding::HalfUp);
  line.line_total = line.line_subtotal + line.line_vat;
  return line;
}

}  // namespace

// Only the document type and number depend on proforma. The parties, dates, lines and notes are
// the same for both.
InvoicePdfView sample_invoice_pdf_view(bool proforma) {
  InvoicePdfView view;
  view.language = std::string(PDF_LANGUAGE_LV);
  view.invoice.document_type = proforma ? "proforma" : "invoice";
  view.invoice.invoice_number = proforma ? "PRO-240305/1" : "REK-240305/1";
  view.invoice.issue_date = std::chrono::year(2024) / 3 / 5;
  view.invoice.due_date = std::chrono::year(2024) / 3 / 19;
  view.invoice.status = "sent";
  view.company.name = "SIA Paraugs";
  view.company.registration_number = "40003000001";
  view.company.vat_number = "LV40003000001";
  view.company.legal_address = "Brīvības iela 1, Rīga, LV-1010";
  view.company.email = "birojs@paraugs.lv";
  view.company.phone = "+371 20000000";
  view.client.name = "SIA Klients";
  view.client.registration_number = "40003999999";
  view.client.vat_number = "LV40003999999";
  view.client.legal_address = "Rīgas iela 5, Jelgava, LV-3001";
  view.client.contact_person = "Anna Ozola";
  view.payment_iban = "LV80BANK0000435195001";
  view.payment_bank_name = "Banka AS";
  view.payment_swift = "BANKLV22";
  view.lines = {
      sample_line("Projektēšanas darbi", "12", "h", "45.00", "21.00", "standard"),
      sample_line("Tehniskā dokumentācija", "1", "kompl.", "320.00", "21.00", "standard"),
      sample_line("Mācību materiāli", "4", "gab.", "18.50", "12.00", "reduced"),
  };
  // The sums start from zero with 2 decimal places. The three lines give 934.00 without VAT,
  // 189.48 VAT and 1123.48 total.
  view.subtotal = view.vat_total = view.total = Decimal::from_minor(0, 2);
  for (const auto& line : view.lines) {
    view.subtotal += line.line_subtotal;
    view.vat_total += line.line_vat;
    view.total += line.line_total;
  }
  view.invoice.subtotal = view.subtotal;
  view.invoice.vat_total = view.vat_total;
  view.invoice.total = view.total;
  // The stored-line copies carry only the VAT rate, category and amounts, which is all that
  // pdf_vat_groups is given here besides the VAT total.
  std::vector<InvoiceLine> stored;
  for (const auto& line : view.lines) {
    InvoiceLine l;
    l.vat_rate = line.vat_rate;
    l.vat_category = line.vat_category;
    l.line_subtotal = line.line_subtotal;
    l.line_vat = line.line_vat;
    l.line_total = line.line_total;
    stored.push_back(std::move(l));
  }
  view.vat_groups = pdf_vat_groups(stored, false, view.vat_total);
  // The notes are non-blank, so layouts that add a notes card show it in the previews.
  view.notes = "Paldies par sadarbību!";
  return view;
}

void write_invoice_layout_previews(const std::filesystem::path& folder,
                                   const std::filesystem::path& fonts_dir, int width_px) {
  // The fonts are registered before any style sheet is built. Missing fonts surface as
  // InvoicePdfValidationError.
  register_fonts(fonts_dir);
  std::filesystem::create_directories(folder);
  // The view is built once per document kind, and every registered layout is drawn from it. That
  // gives two pictures per layout.
  for (bool proforma : {false, true}) {
    const InvoicePdfView view = sample_invoice_pdf_view(proforma);
    for (const LayoutDescriptor& layout : get_invoice_templates()) {
      PdfStyleProfile profile = invoice_pdf_style_profile(layout.id);
      const pdf::StyleSheet styles = build_pdf_styles(profile, fonts_dir);
      pdf::DocumentSpec spec;
      spec.first_page.margins = profile.page_margins();
      // The page hook comes from the profile's layout key, so the dark layout's preview gets its
      // dark page background.
      spec.first_page.on_page = layout_page_hook(profile.layout);
      const std::string name = (proforma ? "proforma_" : "invoice_") + layout.id + ".png";
      // Only the first page is rendered, about width_px wide, to folder/<prefix><id>.png.
      pdf::write_first_page_png(folder / name, spec, build_invoice_story(view, styles, profile),
                                width_px);
    }
  }
}

}  // namespace tarvelo::invoices
