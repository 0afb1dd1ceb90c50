// Language resolution and the lookups over the fixed texts.
#include "invoices/pdf_style/pdf_i18n.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "framework/request.h"
#include "invoices/pdf_style/pdf_style_profile.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

// This is a binary search on the key, which holds only because every table is sorted by key. A
// missing key yields null, and with duplicate keys the first row wins.
const PdfTextRow* find_row(std::span<const PdfTextRow> table, std::string_view key) {
  auto it = std::ranges::lower_bound(table, key, {}, &PdfTextRow::key);
  return it != table.end() && it->key == key ? &*it : nullptr;
}

std::string_view text_in(const PdfTextRow& row, std::string_view language) {
  // The language is resolved on every lookup, so "EN" or " en " picks English and any other value
  // picks Latvian.
  return resolve_pdf_language(language) == PDF_LANGUAGE_EN ? row.en : row.lv;
}

const PdfTextRow& required_row(std::span<const PdfTextRow> table, std::string_view key,
                               const char* what) {
  const PdfTextRow* row = find_row(table, key);
  // The message names the table kind and the key, for example: no payment sentence "overdue".
  if (row == nullptr)
    throw std::out_of_range(std::string("no ") + what + " \"" + std::string(key) + "\"");
  return *row;
}

std::string coded_text(std::span<const PdfTextRow> table, std::string_view code,
                       std::string_view language, std::string_view fallback) {
  const PdfTextRow* row = find_row(table, code);
  // An unknown code returns the fallback as given, which is the empty text when the caller passes
  // none.
  return std::string(row != nullptr ? text_in(*row, language) : fallback);
}

bool ends_with_suffix(std::string_view stem, std::string_view suffix) {
  // Only the stem's tail is upper-cased, so "_lv" and "_Lv" both match; the suffix argument itself
  // must already be upper case.
  return stem.size() >= suffix.size() &&
         support::to_upper_ascii(stem.substr(stem.size() - suffix.size())) == suffix;
}

}  // namespace

std::string_view resolve_pdf_language(std::optional<std::string_view> language) {
  if (!language) return PDF_LANGUAGE_DEFAULT;
  // After trimming and lower-casing, only "en" selects English; the empty text and every other
  // code fall to Latvian.
  std::string code = support::to_lower_ascii(support::trim(*language));
  if (code == PDF_LANGUAGE_EN) return PDF_LANGUAGE_EN;
  return PDF_LANGUAGE_LV;
}

std::string_view resolve_pdf_language_from_request(const framework::Request& request) {
  std::optional<std::string> value = request.query.get("lang");
  // An empty query value counts as absent, so the form value is used instead. If neither source
  // has one, the default applies.
  if (!value || value->empty()) value = request.form.get("lang");
  if (!value) return PDF_LANGUAGE_DEFAULT;
  return resolve_pdf_language(*value);
}

std::string_view profile_pdf_language(const PdfStyleProfile& profile) {
  return resolve_pdf_language(profile.language);
}

std::array<PdfLabel, PDF_LABEL_COUNT> get_pdf_labels(std::string_view language) {
  std::array<PdfLabel, PDF_LABEL_COUNT> labels;
  // The labels come out in table order, which is key order, and the static assert in the tables
  // fixes their count to the array size.
  std::ranges::transform(PDF_LABELS, labels.begin(), [&](const PdfTextRow& row) {
    return PdfLabel{row.key, text_in(row, language)};
  });
  return labels;
}

std::string pdf_label(std::string_view key, std::string_view language, bool uppercase) {
  const PdfTextRow* row = find_row(PDF_LABELS, key);
  // A key missing from the table prints as the key itself, and it is upper-cased too when asked.
  std::string text(row != nullptr ? text_in(*row, language) : key);
  return uppercase ? support::to_upper(text) : text;
}

std::string_view pdf_footer_label(std::string_view document_kind, std::string_view language) {
  // Any kind other than the footer table's keys throws std::out_of_range.
  return text_in(required_row(PDF_FOOTER_LABELS, document_kind, "footer sentence"), language);
}

namespace {

// One pass over the sentence, so that a value is never searched for
// placeholders itself.
std::string fill_placeholders(
    std::string_view sentence,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  // The scan copies the sentence left to right. At each position the first placeholder name that
  // starts there is replaced, otherwise one character is copied. For example, a date value
  // "{iban}" stays literal, and an unknown "{x}" is copied unchanged.
  std::string out;
  while (!sentence.empty()) {
    bool replaced = false;
    for (const auto& [name, value] : values) {
      if (sentence.starts_with(name)) {
        out += value;
        sentence.remove_prefix(name.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += sentence.front();
      sentence.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace

std::string pdf_payment_text(std::string_view key, std::string_view language, std::string_view date,
                             std::string_view iban) {
  return fill_placeholders(
      text_in(required_row(PDF_PAYMENT_TEXT, key, "payment sentence"), language),
      {{"{date}", date}, {"{iban}", iban}});
}

std::string pdf_credit_settlement_text(std::string_view language, std::string_view invoice_number,
                                       std::string_view amount) {
  // An empty number picks the sentence without {invoice}, so no dangling "invoice ." is printed.
  const std::string_view key = invoice_number.empty() ? "credit_no_original" : "credit";
  return fill_placeholders(
      text_in(required_row(PDF_PAYMENT_TEXT, key, "payment sentence"), language),
      {{"{invoice}", invoice_number}, {"{amount}", amount}});
}

std::string pdf_credited_text(std::string_view language,
                              const std::vector<std::string>& credit_numbers,
                              std::string_view amount) {
  std::string numbers;
  // The numbers are joined with ", ": {"KR-1", "KR-2"} gives "KR-1, KR-2". An empty list gives the
  // empty text under the singular key.
  for (const std::string& number : credit_numbers)
    numbers += (numbers.empty() ? "" : ", ") + number;
  // Only two or more numbers pick the plural sentence; one or none use `credited`.
  const std::string_view key = credit_numbers.size() > 1 ? "credited_many" : "credited";
  return fill_placeholders(
      text_in(required_row(PDF_PAYMENT_TEXT, key, "payment sentence"), language),
      {{"{invoices}", numbers}, {"{amount}", amount}});
}

std::string pdf_cancelled_text(std::string_view language, bool credit) {
  // The cancelled sentences have no placeholders, so the table text is copied as is.
  return std::string(text_in(
      required_row(PDF_PAYMENT_TEXT, credit ? "cancelled_credit" : "cancelled", "payment sentence"),
      language));
}

std::string pdf_paid_text(std::string_view language, std::string_view advance_number,
                          std::string_view amount) {
  // An empty advance number selects `paid`, whose sentence has only {amount}, so the empty
  // {invoice} value goes unused.
  const std::string_view key = advance_number.empty() ? "paid" : "paid_advance";
  return fill_placeholders(
      text_in(required_row(PDF_PAYMENT_TEXT, key, "payment sentence"), language),
      {{"{invoice}", advance_number}, {"{amount}", amount}});
}

std::string pdf_credit_reason(std::string_view code, std::string_view language,
                              std::string_view fallback) {
  return coded_text(PDF_CREDIT_REASONS, code, language, fallback);
}

std::string pdf_vat_category_label(std::string_view code, std::string_view language,
                                   std::string_view fallback) {
  return coded_text(PDF_VAT_CATEGORY_LABELS, code, language, fallback);
}

std::string pdf_vat_reference_label(std::string_view code, std::string_view language,
                                    std::string_view fallback) {
  return coded_text(PDF_VAT_REFERENCE_LABELS, code, language, fallback);
}

std::string_view pdf_language_suffix(std::string_view language) {
  // Suffix choice follows the same resolution as the texts: only a resolved "en" gives "EN".
  return resolve_pdf_language(language) == PDF_LANGUAGE_EN ? "EN" : "LV";
}

std::string pdf_filename_with_language(std::string_view file_name, std::string_view language) {
  std::string_view name = file_name;
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    // Both slash kinds count as separators, so "out\\REK.pdf" and "out/REK.pdf" both reduce to
    // "REK.pdf".
    name.remove_prefix(slash + 1);
  }
  // The last extension; a leading dot starts a name, not an extension, and a
  // trailing dot is no extension either.
  std::string_view stem = name;
  std::string_view extension;
  if (auto dot = name.rfind('.');
      dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  // At most one language suffix is removed. For example, "REK-2024-001_lv.pdf" in English gives
  // stem "REK-2024-001" and result "REK-2024-001_EN.pdf", and "A_LV_EN" keeps its "_LV".
  if (ends_with_suffix(stem, "_LV") || ends_with_suffix(stem, "_EN")) {
    stem.remove_suffix(3);
  }
  std::string out(stem);
  out += '_';
  out += pdf_language_suffix(language);
  // A name without an extension gets ".pdf": ".hidden" gives ".hidden_LV.pdf", and "report." gives
  // "report._LV.pdf".
  out += extension.empty() ? std::string_view(".pdf") : extension;
  return out;
}

std::string get_unit_display(std::string_view unit, std::string_view language) {
  std::string trimmed = support::trim(unit);
  // In Latvian the unit is returned exactly as typed, apart from the trimming.
  if (resolve_pdf_language(language) != PDF_LANGUAGE_EN) return trimmed;
  std::string folded = support::casefold(trimmed);
  // The folded text is binary-searched in the unit table, which is sorted by unit. For example, "
  // Gab. " folds to "gab." and prints "pcs", while an unknown "kaste" prints trimmed in its
  // original case.
  auto it = std::ranges::lower_bound(PDF_UNIT_DISPLAY_EN, std::string_view(folded), {},
                                     &PdfUnitRow::unit);
  if (it != PDF_UNIT_DISPLAY_EN.end() && it->unit == folded) return std::string(it->en);
  return trimmed;
}

}  // namespace tarvelo::invoices
