// Escaping stored text for the paragraph markup.
#include "invoices/pdf_style/pdf_user_text.h"

#include "pdf/markup.h"
#include "pdf/paragraph.h"

namespace tarvelo::invoices {
namespace {

// Works byte by byte, which is valid in UTF-8 because a '\n' byte never occurs inside a multibyte
// sequence. A '\r' is kept, so "a\r\nb" becomes "a\r<br/>b".
std::string breaks_for_line_feeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "<br/>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string pdf_user_text(std::string_view text) { return pdf::escape_text(text); }

std::string pdf_user_markup(std::string_view text) {
  // Escapes before inserting breaks; the other order would escape the <br/> tags into literal
  // text.
  return breaks_for_line_feeds(pdf_user_text(text));
}

std::string pdf_joined_user_markup(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    // Empty texts are skipped so no break is doubled: {"a", "", "b"} gives "a<br/>b".
    if (text.empty()) continue;
    if (!out.empty()) out += "<br/>";
    out += pdf_user_markup(text);
  }
  return out;
}

std::string pdf_user_bullet_list_markup(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Empty items still get a bullet: {"a", ""} gives "&#8226; a<br/>&#8226; ".
    if (i > 0) out += "<br/>";
    out += "&#8226; ";
    out += pdf_user_markup(texts[i]);
  }
  return out;
}

pdf::Block pdf_user_paragraph(std::string_view text, const pdf::ParagraphStyle& style) {
  return pdf::paragraph(pdf_user_markup(text), style);
}

pdf::Block pdf_trusted_markup_paragraph(std::string_view markup, const pdf::ParagraphStyle& style) {
  // No escaping here, so stored values must already have passed through pdf_user_markup before
  // reaching this.
  return pdf::paragraph(breaks_for_line_feeds(markup), style);
}

pdf::Block pdf_paragraph(std::string_view markup, const pdf::ParagraphStyle& style) {
  return pdf_trusted_markup_paragraph(markup, style);
}

}  // namespace tarvelo::invoices
