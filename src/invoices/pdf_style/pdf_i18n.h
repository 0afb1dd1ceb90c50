// The two languages of the printed documents and their fixed texts.
//
// Invoice, advance-invoice, credit-invoice and delivery-note PDFs print in
// Latvian ("lv", the default) or English ("en"); only the printed document
// changes, pages and error messages stay Latvian. Every operation that takes
// a language passes it through resolve_pdf_language() first, so any value is
// accepted and anything unknown means Latvian.
//
// The tables are compile-time constants (each row holds a key and both of its
// texts, so both languages always have the same keys); every function is pure
// and may run on any thread. Returned views point into the tables.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::framework {
struct Request;
}

namespace tarvelo::invoices {

struct PdfStyleProfile;

inline constexpr std::string_view PDF_LANGUAGE_LV = "lv";
inline constexpr std::string_view PDF_LANGUAGE_EN = "en";
inline constexpr std::string_view PDF_LANGUAGE_DEFAULT = PDF_LANGUAGE_LV;
inline constexpr std::array<std::string_view, 2> SUPPORTED_PDF_LANGUAGES = {PDF_LANGUAGE_LV,
                                                                            PDF_LANGUAGE_EN};

// One text of a table in both languages. Rows are sorted by key.
struct PdfTextRow {
  std::string_view key;
  std::string_view lv;
  std::string_view en;
};

// Captions (PDF_LABEL_COUNT keys), closing sentences (`invoice`, `proforma`), payment
// sentences (`due`, `no_due`, with {date} and {iban}, and those said in their
// place: paid, credit settlement, cancelled), credit reasons, VAT
// category texts and VAT basis texts.
inline constexpr std::size_t PDF_LABEL_COUNT = 100;
extern const std::span<const PdfTextRow> PDF_LABELS;
extern const std::span<const PdfTextRow> PDF_FOOTER_LABELS;
extern const std::span<const PdfTextRow> PDF_PAYMENT_TEXT;
extern const std::span<const PdfTextRow> PDF_CREDIT_REASONS;
extern const std::span<const PdfTextRow> PDF_VAT_CATEGORY_LABELS;
extern const std::span<const PdfTextRow> PDF_VAT_REFERENCE_LABELS;

// English names of the Latvian unit texts (keys in lower case).
struct PdfUnitRow {
  std::string_view unit;
  std::string_view en;
};
extern const std::span<const PdfUnitRow> PDF_UNIT_DISPLAY_EN;

// "lv" or "en": the value trimmed and lower-cased when that is one of the
// two, else (no value, empty, anything else) "lv".
std::string_view resolve_pdf_language(std::optional<std::string_view> language);

// The request's `lang`: the query-string value when present and not empty,
// else the posted form value; resolved as above.
std::string_view resolve_pdf_language_from_request(const framework::Request& request);

// The language a rendering carries in its style profile record.
std::string_view profile_pdf_language(const PdfStyleProfile& profile);

// The whole caption table of the language, by key.
struct PdfLabel {
  std::string_view key;
  std::string_view text;
};
std::array<PdfLabel, PDF_LABEL_COUNT> get_pdf_labels(std::string_view language);

// The caption of `key`: from the language's table, else the Latvian one,
// else the key itself; with `uppercase`, in full Unicode upper case
// ("APMAKSAS TERMIŅŠ").
std::string pdf_label(std::string_view key, std::string_view language, bool uppercase = false);

// The closing sentence of a document kind (`invoice` or `proforma`). Throws
// std::out_of_range for any other kind.
std::string_view pdf_footer_label(std::string_view document_kind, std::string_view language);

// The payment sentence `due` or `no_due` with {date} and {iban} filled in
// (`no_due` uses only the IBAN). Throws std::out_of_range for any other key.
std::string pdf_payment_text(std::string_view key, std::string_view language, std::string_view date,
                             std::string_view iban);
// A paid document's sentence in place of a payment request: `paid_advance`
// names the paid advance invoice the document was made from, `paid` (no
// advance number given) says only that it is paid; both give the amount
// still due.
std::string pdf_paid_text(std::string_view language, std::string_view advance_number,
                          std::string_view amount);
// A credit invoice's settlement sentence in place of a payment request:
// `credit` names the corrected invoice and the amount to be refunded or set
// off, `credit_no_original` only the amount (no invoice number given).
std::string pdf_credit_settlement_text(std::string_view language, std::string_view invoice_number,
                                       std::string_view amount);
// A final invoice's sentence in place of a payment request once its credits
// take its whole total: `credited` names the one credit invoice,
// `credited_many` the numbers joined by ", "; both give the amount still due.
std::string pdf_credited_text(std::string_view language,
                              const std::vector<std::string>& credit_numbers,
                              std::string_view amount);
// A cancelled document's sentence in place of any request: `cancelled` says
// no payment is due, for a credit invoice `cancelled_credit` that nothing is
// refunded or set off.
std::string pdf_cancelled_text(std::string_view language, bool credit);

// The text of a code in the language; `fallback` (the model's display text)
// for a code the table lacks.
std::string pdf_credit_reason(std::string_view code, std::string_view language,
                              std::string_view fallback = {});
std::string pdf_vat_category_label(std::string_view code, std::string_view language,
                                   std::string_view fallback = {});
std::string pdf_vat_reference_label(std::string_view code, std::string_view language,
                                    std::string_view fallback = {});

// "LV" or "EN".
std::string_view pdf_language_suffix(std::string_view language);

// The last component of `file_name` with one trailing _LV or _EN (any case)
// of its stem replaced by the language's suffix, and its extension (".pdf"
// when it has none): REK-2024-001.pdf -> REK-2024-001_EN.pdf.
std::string pdf_filename_with_language(std::string_view file_name, std::string_view language);

// The unit text to print, trimmed: unchanged in Latvian; in English the
// English name of a known unit (compared case-folded), else as given.
std::string get_unit_display(std::string_view unit, std::string_view language);

}  // namespace tarvelo::invoices
