// The eleven paragraph styles of the invoice and delivery-note PDFs.
#include "invoices/pdf_style/pdf_styles.h"

#include <string>

#include "core/settings.h"
#include "invoices/pdf_style/pdf_fonts.h"
#include "invoices/pdf_style/pdf_style_profile.h"

namespace tarvelo::invoices {
namespace {

// Alignment defaults to left and colour to black. Only the header, meta and notice styles pass a
// profile colour.
pdf::ParagraphStyle style(const char* name, std::string_view font, double size, double leading,
                          pdf::HAlign alignment = pdf::HAlign::left,
                          pdf::Color color = pdf::kBlack) {
  pdf::ParagraphStyle s;
  s.name = name;
  s.font = std::string(font);
  s.font_size = size;
  s.leading = leading;
  s.alignment = alignment;
  s.color = color;
  // Captions in narrow columns stay whole words, set a little smaller; only
  // a stored word far wider than its column is broken.
  s.min_word_scale = 0.7;
  return s;
}

}  // namespace

// Reads fonts_dir from the settings on every call.
pdf::StyleSheet build_pdf_styles(const PdfStyleProfile& profile) {
  return build_pdf_styles(profile, core::settings().fonts_dir);
}

pdf::StyleSheet build_pdf_styles(const PdfStyleProfile& p, const std::filesystem::path& fonts_dir) {
  // Runs before any style refers to a font name, so a missing font fails before a sheet is
  // returned. It runs on every build.
  register_fonts(fonts_dir);
  using pdf::HAlign;
  constexpr auto regular = PDF_FONT_REGULAR;
  constexpr auto bold = PDF_FONT_BOLD;
  pdf::StyleSheet sheet;
  // Leadings are fixed points, whatever the profile's sizes: compact_dense's 7.4 pt body still
  // gets 11 pt leading.
  sheet.add(style("LvNormal", regular, p.body_size, 11));
  sheet.add(style("LvSmall", regular, p.small_size, 9));
  // LvTiny, HeaderMeta, LvRightBold, LvCenterSmall and ProformaNotice use fixed sizes; only the
  // other six follow the profile.
  sheet.add(style("LvTiny", regular, 6.6, 8));
  sheet.add(style("LvBold", bold, p.body_size, 11));
  sheet.add(style("HeaderCompany", bold, p.company_size, 20, HAlign::left, p.header_text));
  sheet.add(
      style("HeaderInvoiceTitle", bold, p.header_title_size, 29, HAlign::right, p.header_text));
  sheet.add(style("HeaderMeta", regular, 8.5, 13, HAlign::right, p.muted_text));
  sheet.add(style("LvRight", regular, p.body_size, 11, HAlign::right));
  sheet.add(style("LvRightBold", bold, 9, 11, HAlign::right));
  sheet.add(style("LvCenterSmall", regular, 7, 9, HAlign::center));
  sheet.add(style("ProformaNotice", regular, 8.4, 11, HAlign::left, p.notice_text));
  return sheet;
}

}  // namespace tarvelo::invoices
