// The shared page blocks rendered and read back with pdftotext: the line
// table over pages with its header repeated, the VAT text of non-standard
// categories, the credit table's columns, totals, the notice, the VAT basis
// and notes with the closing sentence.
#include "invoices/pdf/pdf_blocks.h"

#include <gtest/gtest.h>

#include "invoices/pdf_style/pdf_styles.h"
#include "pdf/pdf.h"
#include "pdf/pdf_tools.h"

namespace tarvelo::invoices {
namespace {

using support::Decimal;
namespace pt = pdf::testing;

Decimal dec(const char* text) { return Decimal::parse(text); }

// Every line has the same amounts (20.00 + 4.20 = 24.20) whatever its rate. The angle brackets in
// the description must come out as literal text.
PdfDisplayLine display(int n, const char* rate, std::string_view category) {
  PdfDisplayLine d;
  d.description = "Darbs <" + std::to_string(n) + ">";
  d.quantity = dec("2");
  d.unit = "gab.";
  d.unit_price = d.corrected_unit_price = dec("10.00");
  d.vat_rate = dec(rate);
  d.vat_category = std::string(category);
  d.line_subtotal = dec("20.00");
  d.line_vat = dec("4.20");
  d.line_total = dec("24.20");
  return d;
}

class PdfBlocksTest : public ::testing::Test {
 protected:
  // The fonts are registered before each test, since rendering needs them.
  void SetUp() override { pt::register_test_fonts(); }

  // Builds one story in a fixed order: the proforma notice, the line table with eight column
  // widths, the totals, and the notes and footer. Any language other than "en" renders in Latvian.
  std::vector<std::string> render(const InvoicePdfView& view, const std::string& name) {
    PdfStyleProfile profile = invoice_pdf_style_profile("classic_latvian");
    profile.language = view.language == "en" ? PDF_LANGUAGE_EN : PDF_LANGUAGE_LV;
    const pdf::StyleSheet styles = build_pdf_styles(profile, pt::fonts_dir());
    pdf::Story story = build_proforma_notice(view, styles, profile);
    story.push_back(build_lines_table(view, styles, profile, {52, 14, 14, 20, 15, 21, 19, 21}));
    story.push_back(build_totals_table(view, styles, profile, 47, 47));
    for (auto& b : build_notes_and_footer(view, styles, profile.language)) story.push_back(b);
    pdf::DocumentSpec spec;
    // Narrow columns wrap their captions: compare with blanks collapsed.
    std::vector<std::string> pages;
    for (std::string page : pt::page_texts(pt::render_to_file(name, spec, story))) {
      std::string flat;
      for (char c : page) {
        if (c == '\n' || c == ' ') {
          if (!flat.empty() && flat.back() != ' ') flat += ' ';
        } else {
          flat += c;
        }
      }
      pages.push_back(flat);
    }
    return pages;
  }
};

TEST_F(PdfBlocksTest, FinalInvoiceLinesRunOverPagesWithTheirHeader) {
  InvoicePdfView view;
  view.language = "lv";
  view.invoice.invoice_number = "REK-1";
  view.lines.push_back(display(1, "12.00", "reduced"));
  view.lines.push_back(display(2, "0.00", "zero"));
  view.lines.back().vat_reference = "eu_supply";
  // Sixty lines force at least two pages, so each page's copy of the header "Summa bez PVN" can be
  // checked.
  for (int i = 3; i <= 60; ++i) view.lines.push_back(display(i, "21.00", "standard"));
  view.subtotal = dec("1200.00");
  view.vat_total = dec("252.00");
  view.total = dec("1452.00");
  view.notes = "Pirmā rinda\nOtrā rinda";
  const auto pages = render(view, "final.pdf");
  ASSERT_GE(pages.size(), 2u);
  for (const auto& page : pages) EXPECT_NE(page.find("Summa bez PVN"), std::string::npos);
  const std::string& first = pages.front();
  EXPECT_EQ(first.find("Kredītrēķins par"), std::string::npos);  // no notice
  EXPECT_NE(first.find("Darbs <1>"), std::string::npos);
  EXPECT_NE(first.find("12.00% Samazin"), std::string::npos);
  EXPECT_NE(first.find("0% PVN"), std::string::npos);
  // Standard-rate lines print no category text, unlike the reduced and zero-rate lines above.
  EXPECT_EQ(first.find("Standarta PVN"), std::string::npos);
  const std::string& last = pages.back();
  EXPECT_NE(last.find("1452.00 EUR"), std::string::npos);
  EXPECT_NE(last.find("Summa apmaksai"), std::string::npos);
  EXPECT_NE(last.find("PVN atsauce / pamatojums:"), std::string::npos);
  EXPECT_NE(last.find("• Rinda 2: Preču piegāde ES"), std::string::npos);
  EXPECT_NE(last.find("Rēķina piezīmes"), std::string::npos);
  EXPECT_NE(last.find("Pirmā rinda Otrā rinda"), std::string::npos);
  EXPECT_NE(last.find("Rēķins sagatavots elektroniski un ir derīgs bez paraksta."),
            std::string::npos);
}

TEST_F(PdfBlocksTest, CreditInvoicePrintsTheCreditColumnsAndNotice) {
  InvoicePdfView view;
  view.language = "en";
  view.invoice.document_type = "credit";
  view.credit_view = true;
  view.original_invoice_number = "REK-7";
  view.lines.push_back(display(1, "21.00", "standard"));
  view.lines.back().correction_display = "10%";
  view.lines.back().line_total = dec("-2.42");
  view.subtotal = dec("-2.00");
  view.vat_total = dec("-0.42");
  view.total = dec("-2.42");
  view.notes = "Correction reason: Return";
  const auto pages = render(view, "credit.pdf");
  // A single credit line fits on one page, so the notice, the credit columns and the totals all
  // appear in pages[0].
  ASSERT_EQ(pages.size(), 1u);
  const std::string& text = pages[0];
  EXPECT_NE(text.find("Credit note for: REK-7"), std::string::npos);
  for (const char* caption :
       {"Correction", "Price after discount", "Unit", "Amount", "-2.42", "10%", "Total",
        "-2.42 EUR", "Invoice notes", "Correction reason: Return"})
    EXPECT_NE(text.find(caption), std::string::npos) << caption;
  // A credit shows its total without the "payable" caption.
  EXPECT_EQ(text.find("Total payable"), std::string::npos);
}

}  // namespace
}  // namespace tarvelo::invoices
