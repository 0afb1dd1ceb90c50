// Stored text enters the markup escaped and prints literally; program markup
// keeps its tags.
#include "invoices/pdf_style/pdf_user_text.h"

#include <gtest/gtest.h>

#include <set>

#include "invoices/pdf_style/pdf_style_profile.h"
#include "invoices/pdf_style/pdf_styles.h"
#include "pdf/errors.h"
#include "pdf/pdf_tools.h"

namespace tarvelo::invoices {
namespace {

TEST(PdfUserText, EscapesAndLineBreaks) {
  // &, <, >, " and ' become entities, so an entity already in the text is escaped again and prints
  // as typed.
  EXPECT_EQ(pdf_user_text("A & B <b>\"x\" 'y'"), "A &amp; B &lt;b&gt;&quot;x&quot; &#x27;y&#x27;");
  EXPECT_EQ(pdf_user_text("&amp;"), "&amp;amp;");  // a reference typed by the user stays text
  EXPECT_EQ(pdf_user_text(""), "");
  // Escaping happens before newlines become <br/>, so the break tag itself is not escaped.
  EXPECT_EQ(pdf_user_markup("Rīga\nBrīvības <iela> 1"), "Rīga<br/>Brīvības &lt;iela&gt; 1");
  // Empty parts are dropped before joining with <br/>, and an all-empty list gives an empty
  // string.
  EXPECT_EQ(pdf_joined_user_markup({"SIA <A>", "", "LV-1010", ""}), "SIA &lt;A&gt;<br/>LV-1010");
  EXPECT_EQ(pdf_joined_user_markup({"", ""}), "");
  // Unlike the joined form, an empty item keeps its bullet. A newline inside an item breaks the
  // line without starting a new bullet.
  EXPECT_EQ(pdf_user_bullet_list_markup({"Rinda 1: a&b", "", "x\ny"}),
            "&#8226; Rinda 1: a&amp;b<br/>&#8226; <br/>&#8226; x<br/>y");
}

TEST(PdfUserText, StoredTextPrintsLiterallyAndProgramMarkupTakesEffect) {
  pdf::testing::register_test_fonts();
  pdf::StyleSheet styles =
      build_pdf_styles(invoice_pdf_style_profile("classic_latvian"), pdf::testing::fonts_dir());
  const pdf::ParagraphStyle& normal = styles.at("LvNormal");
  // User paragraphs print their tags and ampersands literally. pdf_paragraph applies the bold tag
  // and still turns its newline into a line break. The empty trusted paragraph adds no text to the
  // page.
  pdf::Story story{
      pdf_user_paragraph("SIA <b>Kļava</b> & Co", normal),
      pdf_user_paragraph("Pirmā rinda\nOtrā rinda", normal),
      pdf_paragraph("<b>Summa:</b>\n120.50 EUR", normal),
      pdf_trusted_markup_paragraph("", normal),
  };
  auto file = pdf::testing::render_to_file("user_text.pdf", {}, story);
  auto pages = pdf::testing::page_texts(file);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("SIA <b>Kļava</b> & Co\nPirmā rinda\nOtrā rinda\nSumma:\n120.50 EUR"),
            std::string::npos)
      << pages[0];
  // Only the two document fonts; the bold markup comes from the bold file.
  std::set<std::string> fonts;
  for (const auto& f : pdf::testing::pdf_fonts(file)) fonts.insert(f.name);
  EXPECT_EQ(fonts, (std::set<std::string>{"LiberationSans", "LiberationSans-Bold"}));
}

TEST(PdfUserText, BadProgramMarkupIsAnError) {
  pdf::ParagraphStyle style;
  // An unclosed tag in program markup throws MarkupError when the paragraph is built, before any
  // rendering.
  EXPECT_THROW(pdf_paragraph("<b>open", style), pdf::MarkupError);
}

}  // namespace
}  // namespace tarvelo::invoices
