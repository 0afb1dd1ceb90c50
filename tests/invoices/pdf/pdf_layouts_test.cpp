// The ten layouts over documents whose captions and VAT category texts are
// long for their columns: no caption word is broken inside itself, in either
// language, in a final invoice or a credit invoice.
#include "invoices/pdf/pdf_layouts.h"

#include <gtest/gtest.h>

#include <set>

#include "invoices/pdf_style/pdf_i18n.h"
#include "invoices/pdf/pdf_previews.h"
#include "invoices/pdf_style/pdf_styles.h"
#include "invoices/template_registry.h"
#include "pdf/pdf_tools.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

namespace pt = pdf::testing;

// Every word of the captions and VAT category texts, as printed and upper-cased.
std::set<std::string> caption_words() {
  std::set<std::string> words;
  auto add = [&](std::string_view text) {
    for (const std::string& form : {std::string(text), support::to_upper(text)}) {
      std::size_t begin = 0;
      while (begin < form.size()) {
        std::size_t end = form.find(' ', begin);
        if (end == std::string::npos) end = form.size();
        if (end > begin) words.insert(form.substr(begin, end - begin));
        begin = end + 1;
      }
    }
  };
  for (const auto& table : {PDF_LABELS, PDF_VAT_CATEGORY_LABELS}) {
    for (const PdfTextRow& row : table) {
      add(row.lv);
      add(row.en);
    }
  }
  return words;
}

// A caption word printed as two pieces, the second on a line below the first
// in the same column: "DAUD" over "Z.".
std::vector<std::string> broken_words(const std::vector<pt::Word>& printed,
                                      const std::set<std::string>& words) {
  std::vector<std::string> broken;
  for (const pt::Word& head : printed) {
    for (const pt::Word& tail : printed) {
      if (tail.page != head.page || tail.y_min <= head.y_max - 0.5 ||
          tail.y_min > head.y_max + 2 * (head.y_max - head.y_min) || tail.x_max < head.x_min - 20 ||
          tail.x_min > head.x_max + 20)
        continue;
      const std::string joined = head.text + tail.text;
      if (words.count(joined) && !words.count(head.text)) broken.push_back(joined);
    }
  }
  return broken;
}

PdfDisplayLine category_line(const char* description, const char* rate, const char* category) {
  PdfDisplayLine line;
  line.description = description;
  line.quantity = support::Decimal::parse("1");
  line.unit = "gab.";
  line.unit_price = line.corrected_unit_price = support::Decimal::parse("100.00");
  line.vat_rate = support::Decimal::parse(rate);
  line.vat_category = category;
  line.line_subtotal = support::Decimal::parse("100.00");
  line.line_vat = (line.line_subtotal * line.vat_rate)
                      .divide(support::Decimal::from_int(100), 2, support::Rounding::HalfUp);
  line.line_total = line.line_subtotal + line.line_vat;
  return line;
}

// The sample document with a line of every VAT category; as a credit
// invoice, with a correction on each line.
InvoicePdfView long_caption_view(std::string_view language, bool credit) {
  InvoicePdfView view = sample_invoice_pdf_view(false);
  view.language = std::string(language);
  view.lines = {
      category_line("Projektēšana", "21.00", "standard"),
      category_line("Grāmata", "12.00", "reduced"),
      category_line("Konsultācija", "0.00", "reverse_charge"),
      category_line("Apmācība", "0.00", "exempt"),
      category_line("Piegāde", "0.00", "zero"),
      category_line("Nodeva", "0.00", "non_taxable"),
  };
  if (credit) {
    view.invoice.document_type = "credit";
    view.credit_view = true;
    view.original_invoice_number = "REK-240305/1";
    for (PdfDisplayLine& line : view.lines) line.correction_display = "-10%";
  }
  return view;
}

class LayoutWordsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { pt::register_test_fonts(); }
};

TEST_P(LayoutWordsTest, CaptionWordsAreNeverBrokenInsideTheWord) {
  static const std::set<std::string> words = caption_words();
  for (std::string_view language : {"lv", "en"}) {
    for (bool credit : {false, true}) {
      SCOPED_TRACE(std::string(language) + (credit ? " credit" : " final"));
      PdfStyleProfile profile = invoice_pdf_style_profile(GetParam());
      profile.language = language;
      const pdf::StyleSheet styles = build_pdf_styles(profile, pt::fonts_dir());
      pdf::DocumentSpec spec;
      spec.first_page.margins = profile.page_margins();
      spec.first_page.on_page = layout_page_hook(profile.layout);
      const std::string name = std::string(language) + (credit ? "_credit.pdf" : "_final.pdf");
      const auto file = pt::render_to_file(
          name, spec, build_invoice_story(long_caption_view(language, credit), styles, profile));
      EXPECT_EQ(broken_words(pt::pdf_words(file), words), std::vector<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, LayoutWordsTest, ::testing::ValuesIn([] {
                           std::vector<std::string> ids;
                           for (const auto& layout : get_invoice_templates())
                             ids.push_back(layout.id);
                           return ids;
                         }()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tarvelo::invoices
