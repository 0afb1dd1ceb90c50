// Delivery-note PDFs checked with poppler: file names and places, stale
// files, the shared content, both layouts in every family and language, and
// the page breaks of a long note.
#include "delivery_notes/pdf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/profile_storage.h"
#include "delivery_notes/delivery_note_home.h"
#include "delivery_notes/delivery_note_line.h"
#include "delivery_notes/pdf_layouts.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/template_registry.h"
#include "pdf/pdf_tools.h"

namespace tarvelo::delivery_notes {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Fixture helpers for the PDF tests: the dated export folder, a way to plant an old PDF there, and
// a fresh read of a note from the model, so that checks see what was stored rather than the
// caller's copy.
class DeliveryNotePdfTest : public testing::DeliveryNoteHome {
 protected:
  // The folder takes the note's date, 14.03.2025. The write test sets the clock to the 15th, so a
  // path ending in 2025-03-14 shows the folder follows the note and not the moment of writing.
  fs::path export_dir() { return core::get_profile_exports_dir() / "2025-03-14"; }
  // Missing folders are created first, so a file can be planted before any export exists. The
  // content only has to begin like a PDF.
  static void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "%PDF-1.4 old";
  }
  // The lookup is dereferenced without a check, so the note must already exist in the model.
  DeliveryNote stored(const DeliveryNote& note) { return *delivery_note_model().get(note.id); }
};

// Slashes and backslashes become hyphens, and a trailing .pdf is dropped before the language
// suffix is added. A number with nothing usable left, or an empty one, falls back to pavadzime. An
// unknown language code gets the LV suffix.
TEST(DeliveryNotePdfFileName, SafeNameWithItsLanguage) {
  EXPECT_EQ(safe_delivery_note_pdf_filename("PAV-250314/7", "lv"), "PAV-250314-7_LV.pdf");
  EXPECT_EQ(safe_delivery_note_pdf_filename("PAV-250314/7-1", "en"), "PAV-250314-7-1_EN.pdf");
  EXPECT_EQ(safe_delivery_note_pdf_filename("PAV\\1.pdf", "lv"), "PAV-1_LV.pdf");
  EXPECT_EQ(safe_delivery_note_pdf_filename("§§ ¤", "lv"), "pavadzime_LV.pdf");
  EXPECT_EQ(safe_delivery_note_pdf_filename("", "xx"), "pavadzime_LV.pdf");
}

// Three neighbours are planted. The build removes the numbered copy (_LV-2), but keeps the
// hand-named copy (_LV-copy) and the PDF of a different number (7-1).
TEST_F(DeliveryNotePdfTest, WritesIntoTheExportDateFolderAndReplacesOnlyItsOwnCopies) {
  set_now("2025-03-15 09:00:00");
  DeliveryNote note = make_note();
  touch(export_dir() / "PAV-250314-7_LV-2.pdf");
  touch(export_dir() / "PAV-250314-7_LV-copy.pdf");
  touch(export_dir() / "PAV-250314-7-1_LV.pdf");

  DeliveryNotePdfResult lv = build_delivery_note_pdf(note, "lv");
  EXPECT_EQ(lv.path, export_dir() / "PAV-250314-7_LV.pdf");
  EXPECT_EQ(lv.relative_name, "exports/2025-03-14/PAV-250314-7_LV.pdf");
  // The fixture's note uses no named family, and the classic template is chosen for it.
  EXPECT_EQ(lv.template_id, "classic_latvian_delivery_note");
  EXPECT_FALSE(fs::exists(export_dir() / "PAV-250314-7_LV-2.pdf"));
  EXPECT_TRUE(fs::exists(export_dir() / "PAV-250314-7_LV-copy.pdf"));
  EXPECT_TRUE(fs::exists(export_dir() / "PAV-250314-7-1_LV.pdf"));
  // The note records the path relative to the profile, plus the clock time of the build.
  EXPECT_EQ(stored(note).pdf_file, lv.relative_name);
  EXPECT_EQ(stored(note).pdf_generated_at, "2025-03-15 09:00:00");

  // Building another language leaves the first file in place. The stored path always follows the
  // language built last.
  DeliveryNotePdfResult en = build_delivery_note_pdf(note, "en");
  EXPECT_TRUE(fs::exists(lv.path));
  EXPECT_EQ(stored(note).pdf_file, "exports/2025-03-14/PAV-250314-7_EN.pdf");
  // The code de falls back to Latvian, so the stored path returns to the LV name while the EN file
  // stays.
  build_delivery_note_pdf(note, "de");  // anything else is Latvian
  EXPECT_TRUE(fs::exists(en.path));
  EXPECT_EQ(stored(note).pdf_file, lv.relative_name);

  // A stored file of another name is replaced by the new one.
  fs::rename(lv.path, export_dir() / "vecs_LV.pdf");
  // The stored path is pointed at the renamed file. The next build then deletes the file the note
  // records, even though its name does not follow the usual pattern.
  DeliveryNote moved = stored(note);
  moved.pdf_file = "exports/2025-03-14/vecs_LV.pdf";
  delivery_note_model().update(moved, {"pdf_file"});
  build_delivery_note_pdf(note, "lv");
  EXPECT_FALSE(fs::exists(export_dir() / "vecs_LV.pdf"));
}

// Two refusals are tested: an unsupported variant and a note with no lines. Neither one moves the
// stored path or deletes the file from the first build.
TEST_F(DeliveryNotePdfTest, RefusalsKeepTheEarlierFile) {
  DeliveryNote note = make_note();
  DeliveryNotePdfResult first = build_delivery_note_pdf(note, "lv");
  // The variant is written straight into the table, past the model.
  db::connection().execute("UPDATE delivery_notes_deliverynote SET pdf_variant = 'all'");
  // try/catch is used instead of EXPECT_THROW so the exact message can be compared. ADD_FAILURE
  // marks the test failed if nothing is thrown.
  try {
    build_delivery_note_pdf(note, "lv");
    ADD_FAILURE();
  } catch (const DeliveryNotePdfError& e) {
    EXPECT_STREQ(e.what(), "Neatbalstīts pavadzīmes PDF variants.");
  }
  // The variant is put back, so the next refusal is caused by the empty lines alone.
  db::connection().execute("UPDATE delivery_notes_deliverynote SET pdf_variant = 'priced'");
  db::connection().execute("DELETE FROM delivery_notes_deliverynoteline");
  EXPECT_THROW(build_delivery_note_pdf(note, "lv"), DeliveryNotePdfError);
  EXPECT_EQ(stored(note).pdf_file, first.relative_name);
  EXPECT_TRUE(fs::exists(first.path));
}

TEST_F(DeliveryNotePdfTest, PricedContentTotalsAndProperties) {
  // The invoice uses the compact_dense family, so the note gets its delivery-note twin,
  // compact_dense_delivery_note.
  auto invoice = make_final("REK-250314/7", "compact_dense");
  add_line(invoice.id, "Dēļi", "10.00", "2.10");
  add_line(invoice.id, "Skrūves <M8>", "5.50", "1.16");
  // A proforma converted into this invoice makes the document chain start with the advance
  // invoice.
  auto proforma = make_final("PRO-250301/1");
  proforma.document_type = "proforma";
  proforma.status = "converted";
  proforma.converted_invoice = invoice.id;
  invoices::invoice_model().update(proforma, {"document_type", "status", "converted_invoice"});
  DeliveryNote note = create_delivery_note_from_invoice(invoice).delivery_note;
  // A later edit of the invoice line leaves the note's figures as they were.
  auto line = invoices::lines_of(invoice.id).at(0);
  // The invoice line's VAT is changed after the note exists. The printed VAT stays 2.10 + 1.16 =
  // 3.26, with net 10.00 + 5.50 = 15.50 and total 18.76.
  line.line_vat = support::Decimal::parse("9.99");
  invoices::invoice_line_model().update(line, {"line_vat"});

  DeliveryNotePdfResult built = build_delivery_note_pdf(note, "lv");
  EXPECT_EQ(built.template_id, "compact_dense_delivery_note");
  const std::string text = pdf::testing::layout_text(built.path);
  // The raw <M8> and & must appear in the text unescaped. The long underscore run is the signature
  // line.
  for (const char* expected : {"PREČU PAVADZĪME", "15.50 EUR", "3.26 EUR", "18.76 EUR",
                               "Skrūves <M8>", "SIA Pircējs & Partneri", "Kontaktpersona",
                               "PRO-250301/1", "Vārds, uzvārds", "____________________________"})
    EXPECT_THAT(text, HasSubstr(expected)) << expected;
  // Title and Subject go into the PDF info dictionary. Subject carries the template id.
  EXPECT_EQ(pdf::testing::pdf_info(built.path, "Title"), "Preču pavadzīme PAV-250314/7");
  EXPECT_EQ(pdf::testing::pdf_info(built.path, "Subject"), "compact_dense_delivery_note");
  // The keywords carry a text digest of the note: heading, number, date, the chain with arrows,
  // the sender, and one pipe-separated entry per row.
  const std::string keywords = pdf::testing::pdf_info(built.path, "Keywords");
  EXPECT_THAT(keywords, HasSubstr("Preču pavadzīme | PAV-250314/7 | 14.03.2025 | Avansa rēķins: "
                                  "PRO-250301/1 → Gala rēķins: REK-250314/7 → Pavadzīme: "
                                  "PAV-250314/7 | Nosūtītājs | SIA Tarvelo"));
  EXPECT_THAT(keywords, HasSubstr("| 2 | Skrūves <M8> | 2 | gab. | 5.50 | 5.50"));
  // The person who signs for the goods reads the unit's name, never its code.
  EXPECT_THAT(text, HasSubstr("gab."));
  // The unit code is checked against the page text and the keywords together.
  EXPECT_THAT(text + keywords, Not(HasSubstr("H87")));

  // This priced note, which has an advance invoice, has five meta entries. The delivery-only note
  // below has four.
  auto meta = modern_corporate_delivery_note_meta_items(note, "lv");
  EXPECT_EQ(meta.size(), 5u);
}

TEST_F(DeliveryNotePdfTest, DeliveryOnlyHasNotesAndNoTotals) {
  DeliveryNote note = make_note();
  // The delivery_only variant drops prices and totals from the printout.
  note.pdf_variant = "delivery_only";
  delivery_note_model().update(note, {"pdf_variant"});
  DeliveryNoteLine line = lines_of_note(note.id).at(0);
  // A note on a line is printed as entered, even in the English PDF.
  line.notes = "Bojāts iepakojums";
  delivery_note_line_model().update(line, {"notes"});
  // The Latvian snapshots name their countries in English.
  note.receiver_legal_address = "Hauptstraße 5, 10115 Berlin, Vācija";
  note.delivery_address = "Noliktava 2, Rīga, LV-1010, Latvija";
  delivery_note_model().update(note, {"receiver_legal_address", "delivery_address"});
  // A line that kept only its code prints the unit's name too.
  DeliveryNoteLine coded = lines_of_note(note.id).at(1);
  // With the unit's name emptied and only its code left, the English PDF still prints the name
  // (pcs), not the code.
  coded.unit = "";
  delivery_note_line_model().update(coded, {"unit"});
  auto built = build_delivery_note_pdf(note, "en");
  const std::string text = pdf::testing::layout_text(built.path);
  EXPECT_THAT(text, HasSubstr("pcs"));
  EXPECT_THAT(text, Not(HasSubstr("H87")));
  EXPECT_THAT(text, HasSubstr("Berlin, Germany"));
  EXPECT_THAT(text, HasSubstr("LV-1010, Latvia"));
  EXPECT_THAT(text, Not(HasSubstr("Vācija")));
  EXPECT_THAT(text, Not(HasSubstr("Latvija")));
  EXPECT_THAT(text, HasSubstr("Bojāts iepakojums"));
  EXPECT_THAT(text, HasSubstr("DELIVERY NOTE"));
  // Neither the net amount nor a price column appears.
  EXPECT_THAT(text, Not(HasSubstr("15.50 EUR")));
  EXPECT_THAT(text, Not(HasSubstr("Price")));
  // The delivery-only table has five columns.
  EXPECT_EQ(modern_corporate_delivery_note_table_headers(note, "en").size(), 5u);
  EXPECT_EQ(modern_corporate_delivery_note_meta_items(note, "en").size(), 4u);
  // With no proforma, the chain holds only the final invoice and the note.
  EXPECT_EQ(delivery_note_chain_text(note, "en"),
            "Final invoice: REK-250314/7 → Delivery Note: PAV-250314/7");
}

TEST_F(DeliveryNotePdfTest, EveryFamilyRendersInBothLanguagesWithTheTwoFonts) {
  // The counter gives each family's note its own invoice number, since an invoice may have only
  // one active note.
  int n = 0;
  for (const auto& layout : invoices::INVOICE_TEMPLATES()) {
    DeliveryNote note = make_note("REK-250314/" + std::to_string(++n), layout.id);
    note.transport_info = "Kravas auto";
    note.notes = "Zvanīt pirms piegādes";
    delivery_note_model().update(note, {"transport_info", "notes"});
    for (const char* language : {"lv", "en"}) {
      auto built = build_delivery_note_pdf(note, language);
      EXPECT_EQ(built.template_id, layout.id + "_delivery_note");
      std::set<std::string> fonts;
      for (const auto& f : pdf::testing::pdf_fonts(built.path)) fonts.insert(f.name);
      // Only regular and bold Liberation Sans are embedded in every family and language.
      EXPECT_EQ(fonts, (std::set<std::string>{"LiberationSans", "LiberationSans-Bold"}))
          << layout.id << " " << language;
      const std::string text = pdf::testing::layout_text(built.path);
      // The Latvian check finds the transport value. The English check finds the section heading
      // in capitals.
      EXPECT_THAT(text, HasSubstr(language == std::string("lv") ? "Kravas auto" : "TRANSPORT"))
          << layout.id;
      // Every family prints the same 18.76 EUR total.
      EXPECT_THAT(text, HasSubstr("18.76 EUR")) << layout.id;
    }
  }
  // An unknown layout id is the classic family.
  DeliveryNote odd = make_note("REK-250314/99", "no_such_layout");
  // The template id is worked out without building the PDF.
  EXPECT_EQ(delivery_note_pdf_template_id(odd), "classic_latvian_delivery_note");
}

// Cents of every "<amount> EUR" after `caption` on a line of `text`.
std::vector<long> amounts_after(const std::string& text, const std::string& caption) {
  // The caption must start a line or follow two spaces. This keeps "PVN" from matching inside
  // "Summa bez PVN", where only one space comes before it. For example, "  PVN   3.26 EUR" gives 3
  // × 100 + 26 = 326.
  std::vector<long> out;
  const std::regex re(R"((?:^|\s\s))" + caption + R"( +(-?\d+)\.(\d\d) EUR)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    out.push_back(std::stol((*it)[1].str()) * 100 + std::stol((*it)[2].str()));
  return out;
}

// The net is 3 × 250 + 129 + 30 = 909 cents. The VAT is 3 × 53 + 15 + 2 = 176 cents. The total
// must be 1085 in every family and in both languages.
TEST_F(DeliveryNotePdfTest, PricedTotalsAreTheSumsOfWhatIsPrinted) {
  // Line VAT that rounds half a cent up each time: the note's VAT is what its
  // lines carry (3 x 0.53 + 0.15 + 0.02), its net the printed line amounts.
  int n = 0;
  for (const auto& layout : invoices::INVOICE_TEMPLATES()) {
    auto invoice = make_final("REK-261210/" + std::to_string(++n), layout.id);
    for (const char* vat : {"0.53", "0.53", "0.53"}) add_line(invoice.id, "Dēļi", "2.50", vat);
    add_line(invoice.id, "Grāmata", "1.29", "0.15");
    add_line(invoice.id, "Zāles", "0.30", "0.02");
    DeliveryNote note = create_delivery_note_from_invoice(invoice).delivery_note;
    for (const char* language : {"lv", "en"}) {
      const bool lv = language == std::string("lv");
      const std::string text =
          pdf::testing::layout_text(build_delivery_note_pdf(note, language).path);
      // Each goods row ends with its amount without VAT.
      long lines = 0;
      int rows = 0;
      std::istringstream in(text);
      // A row starts with a number, which may be followed by a dot, and ends with a bare amount.
      // Total lines end in EUR, so they never match. For example, "1. Dēļi … 2.50" adds 250.
      const std::regex row(R"(^\s*\d+\.?\s.*\s(\d+)\.(\d\d)\s*$)");
      for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        ++rows;
        lines += std::stol(m[1].str()) * 100 + std::stol(m[2].str());
      }
      // Every failure below is labelled with the family and language.
      SCOPED_TRACE(layout.id + " " + language);
      EXPECT_EQ(rows, 5);
      const auto net = amounts_after(text, lv ? "Summa bez PVN" : "Amount excl. VAT");
      const auto vat = amounts_after(text, lv ? "PVN" : "VAT");
      const auto total = amounts_after(text, lv ? "Summa kopā" : "Total amount");
      // ASSERT stops this test when a caption matches more or less than once, so [0] below always
      // has an element.
      ASSERT_EQ(net.size(), 1u);
      ASSERT_EQ(vat.size(), 1u);
      ASSERT_EQ(total.size(), 1u);
      EXPECT_EQ(net[0], lines);
      EXPECT_EQ(net[0], 909);
      EXPECT_EQ(vat[0], 176);
      EXPECT_EQ(total[0], net[0] + vat[0]);
    }
  }
}

// A note of an invoice saved now prints the invoice's own VAT and total: its
// lines carry their shares of each VAT group (0,52 + 0,53 + 0,05 of 1,10),
// not each line's own rounding (0,53 + 0,53 + 0,05).
TEST_F(DeliveryNotePdfTest, ANoteOfANewInvoicePrintsTheInvoicesVatAndTotal) {
  // The invoice goes through document creation, so the invoice's VAT is worked out by that code
  // rather than by summing the lines here.
  invoices::DocumentDraft draft;
  draft.header.company_profile = company_id_;
  draft.header.client = client_id_;
  draft.header.document_type = std::string(invoices::DOCUMENT_TYPE_INVOICE);
  draft.header.issue_date = std::chrono::year(2025) / 3 / 14;
  draft.header.due_date = std::chrono::year(2025) / 3 / 28;
  draft.header.currency = "EUR";
  for (const auto& [quantity, price, rate] :
       {std::tuple{"1.000", "2.50", "21.00"}, std::tuple{"1.000", "2.50", "21.00"},
        std::tuple{"3.000", "0.32", "5.00"}}) {
    invoices::InvoiceLine line;
    line.product_service = goods_;
    line.description = "Prece";
    line.quantity = support::Decimal::parse(quantity);
    line.unit = "gab.";
    line.unit_price = support::Decimal::parse(price);
    line.vat_rate = support::Decimal::parse(rate);
    line.vat_category = "S";
    // Each line rounds its own VAT half up: 2.50 × 21 / 100 = 0.525 gives 0.53, and 0.96 × 5 / 100
    // = 0.048 gives 0.05. The lines alone would therefore sum to 1.11.
    line.line_subtotal = (line.quantity * line.unit_price).quantize(2, support::Rounding::HalfUp);
    line.line_vat = (line.line_subtotal * line.vat_rate)
                        .divide(support::Decimal::from_int(100), 2, support::Rounding::HalfUp);
    line.line_total = line.line_subtotal + line.line_vat;
    draft.lines.kept.push_back(line);
  }
  const invoices::DocumentSaveResult saved = invoices::create_document(std::move(draft));
  // On failure, the refusals are printed to explain why the save was rejected.
  ASSERT_TRUE(saved.saved) << ::testing::PrintToString(saved.refusals);
  invoices::Invoice invoice = *invoices::invoice_model().get(saved.document.id);
  // The status is set to prepared so a note can be made. Draft invoices are refused.
  invoice.status = "prepared";
  invoices::invoice_model().update(invoice, {"status"});
  // The VAT is 1.10, from 5.00 × 21% = 1.05 plus 0.05. The total is 5.96 + 1.10 = 7.06.
  ASSERT_EQ(invoice.vat_total.to_string(), "1.10");
  ASSERT_EQ(invoice.total.to_string(), "7.06");
  const DeliveryNote note = create_delivery_note_from_invoice(invoice).delivery_note;
  const std::string text = pdf::testing::layout_text(build_delivery_note_pdf(note, "lv").path);
  // The note prints the invoice's 1.10, not the 1.11 the line roundings would give.
  EXPECT_EQ(amounts_after(text, "PVN"), std::vector<long>{110});
  EXPECT_EQ(amounts_after(text, "Summa kopā"), std::vector<long>{706});
}

TEST_F(DeliveryNotePdfTest, LongNoteRepeatsItsHeaderAndKeepsTheSignaturesTogether) {
  auto invoice = make_final("REK-250314/7");
  // Sixty goods lines force the note onto at least two pages.
  for (int i = 1; i <= 60; ++i) add_line(invoice.id, "Prece " + std::to_string(i));
  DeliveryNote note = create_delivery_note_from_invoice(invoice).delivery_note;
  auto built = build_delivery_note_pdf(note, "lv");
  auto pages = pdf::testing::page_texts(built.path);
  ASSERT_GE(pages.size(), 2u);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    // Pages without goods rows are skipped, such as a page that holds only signatures.
    if (pages[p].find("Prece ") == std::string::npos) continue;
    // The Apraksts column heading is repeated on every page that carries rows.
    EXPECT_THAT(pages[p], HasSubstr("Apraksts")) << "page " << p + 1;
  }
  // The loop keeps the last page on which each word appears. The signature block must come after
  // page 1, and both signatures and the last date must share one page.
  int issued_page = 0, received_page = 0, last_date_page = 0;
  for (const auto& w : pdf::testing::pdf_words(built.path)) {
    if (w.text == "IZSNIEDZA") issued_page = w.page;
    if (w.text == "SAŅĒMA") received_page = w.page;
    if (w.text == "Datums:") last_date_page = w.page;
  }
  EXPECT_GT(issued_page, 1);
  EXPECT_EQ(issued_page, received_page);
  EXPECT_EQ(issued_page, last_date_page);
}

TEST(DeliveryNoteTheme, FamiliesLayTheirEntriesOverTheProfile) {
  // The dark family's own colours override the style profile's colours.
  auto dark = delivery_note_theme_config(invoices::invoice_pdf_style_profile("dark_professional"),
                                         "dark_professional_delivery_note");
  EXPECT_EQ(dark.header_bg, pdf::Color::hex("#081220"));
  EXPECT_EQ(dark.panel_bg, pdf::Color::hex("#132238"));
  EXPECT_EQ(dark.body_text, pdf::Color::hex("#e2e8f0"));
  EXPECT_EQ(dark.accent, pdf::Color::hex("#38bdf8"));
  EXPECT_EQ(dark.top_line_width, 2.2);
  auto classic = delivery_note_theme_config(invoices::invoice_pdf_style_profile("classic_latvian"),
                                            "classic_latvian_delivery_note");
  EXPECT_EQ(classic.header_bg, pdf::kWhite);
  // Only compact_dense gets the compact flag and a 29 mm signature block. The other families
  // checked here use 32 mm.
  for (const auto& layout : invoices::INVOICE_TEMPLATES()) {
    if (layout.id == "modern_corporate") continue;
    auto theme = delivery_note_theme_config(invoices::invoice_pdf_style_profile(layout.id),
                                            layout.id + "_delivery_note");
    EXPECT_EQ(theme.signature_height_mm, layout.id == "compact_dense" ? 29 : 32) << layout.id;
    EXPECT_EQ(theme.compact, layout.id == "compact_dense") << layout.id;
  }
}

}  // namespace
}  // namespace tarvelo::delivery_notes
