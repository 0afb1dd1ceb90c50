// The ten style profiles and the paragraph styles built from one.
#include "invoices/pdf_style/pdf_style_profile.h"

#include <gtest/gtest.h>

#include "invoices/pdf_style/pdf_styles.h"
#include "pdf/units.h"

namespace tarvelo::invoices {
namespace {

// Real font files from the source tree, used by the style-building test.
const std::filesystem::path kFonts = std::filesystem::path(TARVELO_SOURCE_APP_DIR) / "static/fonts";

TEST(PdfStyleProfiles, TenProfilesByLayoutId) {
  struct Case {
    std::string_view id, layout;
  } cases[] = {
      {"classic_latvian", "classic_latvian_business"},
      {"modern_corporate", "corporate_banner"},
      {"scandinavian_minimal", "minimal_whitespace"},
      {"dark_professional", "dark_premium"},
      {"startup_gradient", "startup_accent"},
      {"glassmorphism_modern", "glassmorphism_modern"},
      {"neo_brutalism", "neo_brutalism"},
      {"industrial_construction", "industrial_construction"},
      {"elegant_serif", "elegant_letter"},
      {"compact_dense", "compact_dense"},
  };
  // Order matters: index i of PDF_STYLE_PROFILES must hold cases[i].id. For several profiles the
  // layout name differs from the id.
  ASSERT_EQ(PDF_STYLE_PROFILES.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(PDF_STYLE_PROFILES[i].id, cases[i].id);
    EXPECT_EQ(invoice_pdf_style_profile(cases[i].id).layout, cases[i].layout);
  }

  PdfStyleProfile startup = invoice_pdf_style_profile("startup_gradient");
  EXPECT_EQ(startup.accent, pdf::Color::hex("#6d5ef9"));
  EXPECT_EQ(startup.accent_secondary, pdf::Color::hex("#7c4dff"));
  EXPECT_EQ(startup.accent_tertiary, pdf::Color::hex("#22d3ee"));
  EXPECT_EQ(startup.totals_bg, pdf::Color::hex("#3b82f6"));
  PdfStyleProfile dark = invoice_pdf_style_profile("dark_professional");
  EXPECT_EQ(dark.accent_secondary, pdf::Color::hex("#2dd4ff"));
  // Secondary and tertiary accents are optional. dark_professional has a secondary but no
  // tertiary.
  EXPECT_FALSE(dark.accent_tertiary.has_value());
  PdfStyleProfile compact = invoice_pdf_style_profile("compact_dense");
  EXPECT_DOUBLE_EQ(compact.body_size, 7.4);
  EXPECT_DOUBLE_EQ(compact.small_size, 6.2);
  EXPECT_EQ(compact.notice_text, pdf::Color::hex("#9a3412"));

  // Margins are given right, left, top, bottom in millimetres.
  pdf::Margins m = invoice_pdf_style_profile("scandinavian_minimal").page_margins();
  EXPECT_DOUBLE_EQ(m.right, pdf::mm(17));
  EXPECT_DOUBLE_EQ(m.left, pdf::mm(17));
  EXPECT_DOUBLE_EQ(m.top, pdf::mm(16));
  EXPECT_DOUBLE_EQ(m.bottom, pdf::mm(16));
}

TEST(PdfStyleProfiles, AnyOtherIdGivesTheClassicProfile) {
  // Lookup is exact, so a wrong case, a leading space or a near name falls back to the classic
  // profile. The raw margins field holds millimetres, hence right 15 and bottom 14.
  for (std::string_view id : {"", "classic_lv", "Modern_Corporate", " modern_corporate"}) {
    PdfStyleProfile p = invoice_pdf_style_profile(id);
    EXPECT_EQ(p.layout, "classic_latvian_business") << id;
    EXPECT_EQ(p.accent, pdf::kBlack);
    EXPECT_FALSE(p.accent_secondary.has_value());
    EXPECT_DOUBLE_EQ(p.header_title_size, 21);
    EXPECT_DOUBLE_EQ(p.margins.right, 15);
    EXPECT_DOUBLE_EQ(p.margins.bottom, 14);
  }
  // A copy: changing it leaves the table alone.
  PdfStyleProfile copy = invoice_pdf_style_profile("neo_brutalism");
  copy.body_size = 30;
  copy.language = PDF_LANGUAGE_EN;
  EXPECT_DOUBLE_EQ(invoice_pdf_style_profile("neo_brutalism").body_size, 8.4);
  EXPECT_EQ(invoice_pdf_style_profile("neo_brutalism").language, "lv");
}

TEST(PdfStyles, ElevenStylesFromTheProfile) {
  PdfStyleProfile p = invoice_pdf_style_profile("modern_corporate");
  // Building the sheet registers the fonts from kFonts. The style font names are LocalUnicode and
  // LocalUnicodeBold.
  pdf::StyleSheet sheet = build_pdf_styles(p, kFonts);
  const pdf::Color black = pdf::kBlack;
  struct Case {
    const char* name;
    std::string_view font;
    double size, leading;
    pdf::HAlign align;
    pdf::Color color;
  } cases[] = {
      {"LvNormal", "LocalUnicode", 8.6, 11, pdf::HAlign::left, black},
      {"LvSmall", "LocalUnicode", 7.3, 9, pdf::HAlign::left, black},
      {"LvTiny", "LocalUnicode", 6.6, 8, pdf::HAlign::left, black},
      {"LvBold", "LocalUnicodeBold", 8.6, 11, pdf::HAlign::left, black},
      {"HeaderCompany", "LocalUnicodeBold", 17, 20, pdf::HAlign::left, p.header_text},
      {"HeaderInvoiceTitle", "LocalUnicodeBold", 23, 29, pdf::HAlign::right, p.header_text},
      {"HeaderMeta", "LocalUnicode", 8.5, 13, pdf::HAlign::right, p.muted_text},
      {"LvRight", "LocalUnicode", 8.6, 11, pdf::HAlign::right, black},
      {"LvRightBold", "LocalUnicodeBold", 9, 11, pdf::HAlign::right, black},
      {"LvCenterSmall", "LocalUnicode", 7, 9, pdf::HAlign::center, black},
      {"ProformaNotice", "LocalUnicode", 8.4, 11, pdf::HAlign::left, p.notice_text},
  };
  // ASSERT stops at the first missing style name. Sizes and leadings follow the modern_corporate
  // profile, header colours come from its fields, and every style has zero space before and after.
  for (const auto& c : cases) {
    ASSERT_TRUE(sheet.contains(c.name)) << c.name;
    const pdf::ParagraphStyle& s = sheet.at(c.name);
    EXPECT_EQ(s.font, c.font) << c.name;
    EXPECT_DOUBLE_EQ(s.font_size, c.size) << c.name;
    EXPECT_DOUBLE_EQ(s.leading, c.leading) << c.name;
    EXPECT_EQ(s.alignment, c.align) << c.name;
    EXPECT_EQ(s.color, c.color) << c.name;
    EXPECT_DOUBLE_EQ(s.space_before, 0) << c.name;
    EXPECT_DOUBLE_EQ(s.space_after, 0) << c.name;
  }
}

}  // namespace
}  // namespace tarvelo::invoices
