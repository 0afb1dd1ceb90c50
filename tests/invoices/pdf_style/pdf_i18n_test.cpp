// Languages, fixed texts and their lookups, file-name suffixes, units.
#include "invoices/pdf_style/pdf_i18n.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <span>

#include "framework/request.h"
#include "invoices/pdf_style/pdf_style_profile.h"

namespace tarvelo::invoices {
namespace {

TEST(PdfLanguage, AnyValueResolvesToOneOfTheTwoCodes) {
  struct Case {
    std::optional<std::string_view> value;
    std::string_view want;
  } cases[] = {{"en", "en"}, {"EN", "en"}, {" En\t", "en"}, {"lv", "lv"},  {"LV ", "lv"},
               {"de", "lv"}, {"", "lv"},   {"42", "lv"},    {"e n", "lv"}, {std::nullopt, "lv"}};
  // The value is trimmed and compared without case. Anything that is not en after that falls back
  // to lv, including empty text, a space inside the code, or no value.
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_pdf_language(c.value), c.want) << c.value.value_or("<none>");
  }
  // A profile from the table starts with language lv, and profile_pdf_language reads whatever the
  // field holds.
  PdfStyleProfile profile = invoice_pdf_style_profile("modern_corporate");
  EXPECT_EQ(profile_pdf_language(profile), "lv");
  profile.language = resolve_pdf_language("EN");
  EXPECT_EQ(profile_pdf_language(profile), "en");
}

TEST(PdfLanguage, TheRequestTakesTheQueryBeforeTheForm) {
  struct Case {
    framework::QueryDict query, form;
    std::string_view want;
  } cases[] = {
      {{{"lang", "en"}}, {{"lang", "lv"}}, "en"},
      {{{"lang", ""}}, {{"lang", "en"}}, "en"},  // an empty query value does not count
      {{}, {{"lang", "EN"}}, "en"},
      {{{"lang", "lv"}}, {{"lang", "en"}}, "lv"},
      {{{"lang", "fr"}}, {}, "lv"},
      {{}, {}, "lv"},
  };
  // Each case builds a fresh Request with only query and form set. A non-empty query lang wins
  // even when the form asks for English. The chosen value is then resolved without case, so EN in
  // the form gives en and fr gives lv.
  for (const auto& c : cases) {
    framework::Request request;
    request.query = c.query;
    request.form = c.form;
    EXPECT_EQ(resolve_pdf_language_from_request(request), c.want)
        << c.query.urlencode() << " / " << c.form.urlencode();
  }
}

// Each table must have exactly the listed number of rows, all keys distinct (the set size equals
// the row count), and non-empty Latvian and English texts. Adding a row means changing its count
// here.
TEST(PdfTexts, TablesHaveTheirKeysOnce) {
  struct Table {
    std::span<const PdfTextRow> rows;
    std::size_t size;
  } tables[] = {
      {PDF_LABELS, 100},       {PDF_FOOTER_LABELS, 2},       {PDF_PAYMENT_TEXT, 10},
      {PDF_CREDIT_REASONS, 7}, {PDF_VAT_CATEGORY_LABELS, 6}, {PDF_VAT_REFERENCE_LABELS, 7}};
  for (const auto& t : tables) {
    std::set<std::string_view> keys;
    for (const auto& row : t.rows) {
      keys.insert(row.key);
      EXPECT_FALSE(row.lv.empty()) << row.key;
      EXPECT_FALSE(row.en.empty()) << row.key;
    }
    EXPECT_EQ(keys.size(), t.size);
    EXPECT_EQ(t.rows.size(), t.size);
  }
  EXPECT_EQ(PDF_UNIT_DISPLAY_EN.size(), 21u);
  // get_pdf_labels gives one label per row of PDF_LABELS, with the text in the requested language.
  auto en = get_pdf_labels("en");
  EXPECT_EQ(en.size(), 100u);
  EXPECT_TRUE(std::ranges::any_of(en, [](const PdfLabel& l) {
    return l.key == "price_ex_vat" && l.text == "Unit price excl. VAT";
  }));
}

TEST(PdfTexts, CaptionsInBothLanguagesWithTheirFallbacks) {
  struct Case {
    std::string_view key, language;
    bool upper;
    std::string want;
  } cases[] = {
      {"reg_no", "lv", false, "Reģ. nr."},
      {"registration_no", "lv", false, "Reģ. Nr."},
      {"registration_no", "en", false, "Registration No."},
      {"price_ex_vat", "lv", false, "Cena bez PVN"},
      {"due_date", "en", false, "Payment due date"},
      {"customer", "lv", false, "Klients"},
      {"due_date", "lv", true, "APMAKSAS TERMIŅŠ"},
      {"invoice_type", "lv", true, "RĒĶINA TIPS"},
      {"invoice_type", "en", true, "INVOICE TYPE"},
      {"vat_no", "de", false, "PVN nr."},  // any other language is Latvian
      {"no_such_caption", "en", false, "no_such_caption"},
      {"no_such_caption", "lv", true, "NO_SUCH_CAPTION"},
  };
  // Uppercasing also covers Latvian letters such as Ē and Ņ. An unknown key is returned as the key
  // itself, uppercased when asked.
  for (const auto& c : cases) {
    EXPECT_EQ(pdf_label(c.key, c.language, c.upper), c.want) << c.key << " " << c.language;
  }
}

TEST(PdfTexts, SentencesReasonsAndVatTexts) {
  EXPECT_EQ(pdf_footer_label("proforma", "en"),
            "Advance invoice prepared electronically and valid without signature.");
  EXPECT_EQ(pdf_footer_label("invoice", "lv"),
            "Rēķins sagatavots elektroniski un ir derīgs bez paraksta.");
  // Only some document kinds have a footer sentence. An unknown key throws std::out_of_range
  // instead of returning a default.
  EXPECT_THROW(pdf_footer_label("credit", "lv"), std::out_of_range);

  // The chosen sentence gets the date and the account filled in. The no_due sentence has no slot
  // for the date, so the date is dropped.
  EXPECT_EQ(pdf_payment_text("due", "lv", "05.03.2024", "LV80BANK0000435195001"),
            "Apmaksāt līdz 05.03.2024 ar pārskaitījumu uz kontu LV80BANK0000435195001.");
  EXPECT_EQ(pdf_payment_text("no_due", "en", "05.03.2024", "LV80BANK"),
            "Pay by bank transfer to account LV80BANK.");
  // A value is put in as it is, never read for placeholders itself.
  EXPECT_EQ(pdf_payment_text("due", "en", "{iban}", "X"),
            "Pay by {iban} by bank transfer to account X.");
  EXPECT_THROW(pdf_payment_text("later", "en", "", ""), std::out_of_range);

  // For an unknown reason the third argument is returned as given, or an empty string when there
  // is none.
  EXPECT_EQ(pdf_credit_reason("return", "lv"), "Preces atgriešana");
  EXPECT_EQ(pdf_credit_reason("cancelled", "en"), "Transaction cancelled");
  EXPECT_EQ(pdf_credit_reason("lost", "en", "Pazaudēts"), "Pazaudēts");
  EXPECT_EQ(pdf_credit_reason("lost", "en"), "");
  EXPECT_EQ(pdf_vat_category_label("zero", "lv"), "0% PVN");
  EXPECT_EQ(pdf_vat_category_label("non_taxable", "en"), "No VAT");
  EXPECT_EQ(pdf_vat_reference_label("reverse_charge", "lv"), "Nodokļa apgrieztā maksāšana");
  EXPECT_EQ(pdf_vat_reference_label("service_eu", "lv"),
            "Pakalpojumu sniegšana, Direktīvas 2006/112/EK 44. pants[1] - PVN nepiemēro");
  // For the known key custom, the table text is returned and the third argument does not replace
  // it.
  EXPECT_EQ(pdf_vat_reference_label("custom", "en", "x"), "Other basis");
}

// English documents call the Latvian "avansa rēķins" an advance invoice
// everywhere: the title, its notes caption, the closing sentence and the paid
// sentence of the final invoice made from one.
TEST(PdfTexts, EnglishNamesTheAdvanceInvoiceTheSameEverywhere) {
  // Each byte goes through unsigned char before tolower, so the multibyte Latvian letters in the
  // tables never reach it as negative values.
  auto lower = [](std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  };
  // Counts Latvian rows that mention avansa across all six tables. Exactly four must exist, each
  // with "advance invoice" in its English text, and no English row may say proforma. A new such
  // row means updating this count.
  int advance_rows = 0;
  for (std::span<const PdfTextRow> table :
       {PDF_LABELS, PDF_FOOTER_LABELS, PDF_PAYMENT_TEXT, PDF_CREDIT_REASONS,
        PDF_VAT_CATEGORY_LABELS, PDF_VAT_REFERENCE_LABELS}) {
    for (const PdfTextRow& row : table) {
      EXPECT_EQ(lower(row.en).find("proforma"), std::string::npos) << row.key << ": " << row.en;
      if (lower(row.lv).find("avansa") != std::string::npos) {
        ++advance_rows;
        EXPECT_NE(lower(row.en).find("advance invoice"), std::string::npos)
            << row.key << ": " << row.en;
      }
    }
  }
  EXPECT_EQ(advance_rows, 4);
  // The invoice number and the amount go in as given, with no reformatting of the amount.
  EXPECT_EQ(pdf_paid_text("en", "PRO-261217/1", "121,00 EUR"),
            "Paid by advance invoice PRO-261217/1. Amount due: 121,00 EUR.");
  EXPECT_EQ(pdf_paid_text("lv", "PRO-261217/1", "121,00 EUR"),
            "Apmaksāts ar avansa rēķinu PRO-261217/1. Apmaksājamā summa: 121,00 EUR.");
}

TEST(PdfFileNames, OneLanguageSuffixBeforeTheExtension) {
  struct Case {
    std::string_view name, language, want;
  } cases[] = {
      {"REK-2024-001.pdf", "lv", "REK-2024-001_LV.pdf"},
      {"REK-2024-001.pdf", "en", "REK-2024-001_EN.pdf"},
      {"kreditrekins_KRE-1-1_en.pdf", "lv", "kreditrekins_KRE-1-1_LV.pdf"},
      {"REK-1_LV.pdf", "EN", "REK-1_EN.pdf"},
      {"invoice", "lv", "invoice_LV.pdf"},
      {"a_LV_EN.pdf", "lv", "a_LV_LV.pdf"},  // only the last suffix goes
      {"exports/2024-03-05/REK-7_LV.pdf", "en", "REK-7_EN.pdf"},
      {"archive.tar.gz", "lv", "archive.tar_LV.gz"},
  };
  // Only the file name is kept, without its directories. One trailing language suffix of either
  // case is replaced by the uppercased one. .pdf is added when there is no extension, and the
  // split happens at the last dot only, so archive.tar.gz gives archive.tar_LV.gz.
  for (const auto& c : cases) {
    EXPECT_EQ(pdf_filename_with_language(c.name, c.language), c.want) << c.name;
  }
  // Any language other than en gets the LV suffix.
  EXPECT_EQ(pdf_language_suffix("en"), "EN");
  EXPECT_EQ(pdf_language_suffix("xx"), "LV");
}

TEST(PdfUnits, EnglishNamesForKnownUnitsOnly) {
  struct Case {
    std::string_view unit, language, want;
  } cases[] = {
      {"GAB.", "en", "pcs"},
      {"Gab.", "en", "pcs"},
      {"st.", "en", "h"},
      {"dienas", "en", "days"},
      {" MĒN. ", "en", "month"},
      {"Kaste", "en", "Kaste"},  // unknown: as given, case kept
      {"", "en", ""},
      {"gab.", "lv", "gab."},
      {"  Gab. ", "lv", "Gab."},
  };
  // Surrounding spaces are trimmed in both languages. For English, known Latvian units match
  // without case, so GAB. and Gab. both give pcs. Latvian returns the trimmed unit unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(get_unit_display(c.unit, c.language), c.want) << c.unit << " " << c.language;
  }
}

}  // namespace
}  // namespace tarvelo::invoices
