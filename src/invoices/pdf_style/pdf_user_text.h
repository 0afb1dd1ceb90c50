// Stored text into paragraph markup, and paragraphs of markup.
//
// Every value that comes from stored data (names, document numbers,
// addresses, notes, descriptions, units, bank data, currency codes, typed
// reasons) enters markup escaped, through pdf_user_markup() or
// pdf_user_paragraph(), so "<b>" or "&" in a name prints literally. Program
// texts (captions, fixed sentences, formatted numbers and dates, and markup
// built from these and from escaped values) enter through pdf_paragraph()
// unescaped, so that their tags take effect. Inside a paragraph line feeds
// print as blanks; only <br/> breaks a line, hence the replacements below.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pdf/block.h"
#include "pdf/paragraph_style.h"

namespace tarvelo::invoices {

// The text with & < > " replaced by their named references and ' by &#x27;.
std::string pdf_user_text(std::string_view text);

// pdf_user_text() with each line feed replaced by <br/>.
std::string pdf_user_markup(std::string_view text);

// The non-empty texts, each as pdf_user_markup(), joined with <br/>.
std::string pdf_joined_user_markup(const std::vector<std::string>& texts);

// Each text as "&#8226; " and its pdf_user_markup(), joined with <br/>;
// empty items included.
std::string pdf_user_bullet_list_markup(const std::vector<std::string>& texts);

// A paragraph of pdf_user_markup(text).
pdf::Block pdf_user_paragraph(std::string_view text, const pdf::ParagraphStyle& style);

// A paragraph of trusted markup as it is, but for line feeds replaced by
// <br/>; no escaping. Throws pdf::MarkupError for markup the layer cannot read.
pdf::Block pdf_trusted_markup_paragraph(std::string_view markup, const pdf::ParagraphStyle& style);

// The same as pdf_trusted_markup_paragraph().
pdf::Block pdf_paragraph(std::string_view markup, const pdf::ParagraphStyle& style);

}  // namespace tarvelo::invoices
