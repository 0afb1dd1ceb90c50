// The shared content of the invoice PDFs over hand-made document views: the
// amount in words, the credit view's lines and corrections, the VAT basis
// items, the VAT breakdown rows, reasons, parties and titles in both
// languages.
#include "invoices/pdf/pdf_content.h"

#include <gtest/gtest.h>

#include <cmath>

#include "invoices/pdf/pdf_blocks.h"
#include "invoices/pdf_style/pdf_format.h"

namespace tarvelo::invoices {
namespace {

using support::Decimal;

// Parses decimal text such as "5.00" into a Decimal so the fixtures below stay short.
Decimal dec(const char* text) { return Decimal::parse(text); }

// Builds an untaxed invoice line: the description is "Prece " plus the id, the subtotal is price
// times quantity, and the VAT is a zero with two decimals. For example, price 5.00 and quantity 4
// give subtotal and total 20.00.
InvoiceLine line(std::int64_t id, const char* price, const char* qty = "1",
                 const char* unit = "gab.") {
  InvoiceLine l;
  l.id = id;
  l.description = "Prece " + std::to_string(id);
  l.quantity = dec(qty);
  l.unit = unit;
  l.unit_price = dec(price);
  l.line_subtotal = l.unit_price * l.quantity;
  l.line_vat = Decimal::from_minor(0, 2);
  // With zero VAT, the total equals the subtotal; taxed() below replaces both the VAT and the
  // total.
  l.line_total = l.line_subtotal;
  return l;
}

// Covers the singular and plural forms, the forms at hundreds and thousands, and zero euros.
// Amounts of a million or more fall back to digits ("1500000"). A negative amount is spelled
// without its sign, because the "mīnus" is added by invoice_amount_to_words (see the credit case
// in the titles test). Cents are always two digits.
TEST(AmountToWords, FollowsTheLatvianRules) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"1234.56", "viens tūkstotis divi simti trīsdesmit četri EUR un 56 centi"},
      {"0.05", "nulle EUR un 05 centi"},
      {"1.00", "viens EUR un 00 centi"},
      {"100.00", "simts EUR un 00 centi"},
      {"1000.00", "viens tūkstotis EUR un 00 centi"},
      {"2001.10", "divi tūkstoši viens EUR un 10 centi"},
      {"21000.00", "divdesmit viens tūkstoši EUR un 00 centi"},
      {"100000.00", "simts tūkstoši EUR un 00 centi"},
      {"17.19", "septiņpadsmit EUR un 19 centi"},
      {"999999.99",
       "deviņi simti deviņdesmit deviņi tūkstoši deviņi simti deviņdesmit deviņi EUR un 99 centi"},
      {"1500000.00", "1500000 EUR un 00 centi"},
      {"-100.00", "simts EUR un 00 centi"},
  };
  for (const auto& [amount, words] : cases)
    EXPECT_EQ(amount_to_words(dec(amount), "EUR"), words) << amount;
}

// Copies each invoice line into a display line the way a final invoice shows it, with no
// correction. The view's total is fixed at 1234.56 whatever the lines sum to, so the summary and
// word tests have a known amount.
InvoicePdfView final_view(std::vector<InvoiceLine> lines) {
  InvoicePdfView view;
  view.language = "lv";
  for (const auto& l : lines) {
    PdfDisplayLine d;
    d.description = l.description;
    d.quantity = l.quantity;
    d.unit = l.unit;
    d.unit_code = l.unit_code;
    // A final invoice has no correction, so the corrected price column repeats the unit price.
    d.unit_price = d.corrected_unit_price = l.unit_price;
    d.vat_rate = l.vat_rate;
    d.vat_category = l.vat_category;
    d.vat_reference = l.vat_reference;
    d.vat_reference_custom = l.vat_reference_custom;
    d.line_subtotal = l.line_subtotal;
    d.line_vat = l.line_vat;
    d.line_total = l.line_total;
    d.vat_reference_label = l.vat_reference_label();
    view.lines.push_back(d);
  }
  view.total = dec("1234.56");
  return view;
}

// Three original lines, and credits against only the second one. The display has one row per
// original line, not one per credit line.
TEST(CreditView, LaysTheCreditOverTheOriginalLines) {
  std::vector<InvoiceLine> original = {line(1, "10.00"), line(2, "5.00", "4"), line(3, "7.00")};
  original[1].vat_rate = Decimal::from_minor(0, 2);
  original[1].vat_reference = "eu_supply";
  original[2].vat_rate = Decimal::from_minor(0, 2);
  original[2].vat_reference = "export";
  InvoiceLine credit = line(10, "5.00", "2");
  // original_line holds the id of the original line being credited. Here ids 1 to 3 also match the
  // line order.
  credit.original_line = 2;
  // A quantity return of 2 out of the original 4.
  credit.credit_return_quantity = dec("2");
  // An earlier credit of the same line loses to the later one.
  InvoiceLine earlier = line(9, "5.00", "1");
  earlier.original_line = 2;
  InvoicePdfView view;
  view.language = "lv";
  view.credit_view = true;
  view.invoice.document_type = "credit";
  // The earlier credit comes first in the list, so the later credit for the same original line is
  // the one shown.
  view.lines = credit_note_display_lines({earlier, credit}, original, "lv");

  ASSERT_EQ(view.lines.size(), 3u);
  // An uncredited original line shows a dash, a zero total and its original price 10.00.
  EXPECT_EQ(view.lines[0].correction_display, "—");
  EXPECT_EQ(fmt_money(view.lines[0].line_total), "0.00");
  EXPECT_EQ(view.lines[0].corrected_unit_price, dec("10.00"));
  // The return shows as a negative quantity with the Latvian unit. The total is -(5.00 × 2) =
  // -10.00, while the quantity column keeps the original 4.
  EXPECT_EQ(view.lines[1].correction_display, "-2 gab.");
  // In English the returned unit is the English one, as the unit column prints it.
  EXPECT_EQ(credit_note_display_lines({credit}, original, "en")[1].correction_display, "-2 pcs");
  EXPECT_EQ(fmt_money(view.lines[1].line_total), "-10.00");
  EXPECT_EQ(view.lines[1].quantity, dec("4"));
  // Only the credited zero-rate line gives a basis item.
  const auto items = invoice_pdf_vat_reference_items(view, "lv");
  ASSERT_EQ(items.size(), 1u);
  // rfind(prefix, 0) == 0 is a prefix check; the basis text continues after "ES".
  EXPECT_EQ(items[0].rfind("Rinda 2: Preču piegāde ES", 0), 0u) << items[0];
  // A quantity correction selects the general "price after correction" caption.
  EXPECT_EQ(credit_note_corrected_price_header(invoice_pdf_lines(view, "lv"), "lv"),
            "Cena pēc korekcijas");
}

TEST(CreditView, PriceCorrectionsAndTheCorrectedPriceCaption) {
  std::vector<InvoiceLine> original = {line(1, "19.99"), line(2, "8.00")};
  InvoiceLine percent = line(5, "3.00");
  percent.original_line = 1;
  percent.credit_correction_type = "price";
  percent.credit_discount_percent = dec("15.00");
  InvoiceLine new_price = line(6, "1.00");
  new_price.original_line = 2;
  new_price.credit_correction_type = "price";
  new_price.credit_new_unit_price = dec("7.00");

  auto only_percent = credit_note_display_lines({percent}, original, "en");
  EXPECT_EQ(only_percent[0].correction_display, "15%");
  // 15 % of 19.99 is 2.9985, and 19.99 − 2.9985 = 16.9915, shown as 16.99.
  EXPECT_EQ(only_percent[0].corrected_unit_price, dec("16.99"));
  InvoicePdfView view;
  view.invoice.document_type = "credit";
  view.credit_view = true;
  view.lines = only_percent;
  // When every correction is a percentage, the caption is "price after discount".
  EXPECT_EQ(credit_note_corrected_price_header(invoice_pdf_lines(view, "lv"), "lv"),
            "Cena pēc atlaides");

  auto mixed = credit_note_display_lines({percent, new_price}, original, "en");
  // A new-price correction is labelled "Price" in English, and its corrected price is the new
  // 7.00.
  EXPECT_EQ(mixed[1].correction_display, "Price");
  EXPECT_EQ(mixed[1].corrected_unit_price, dec("7.00"));
  view.lines = mixed;
  // Mixing a discount with a new price goes back to the general caption.
  EXPECT_EQ(credit_note_corrected_price_header(invoice_pdf_lines(view, "lv"), "lv"),
            "Cena pēc korekcijas");

  // Without an original invoice the credit's own lines print negative.
  auto own = credit_note_display_lines({line(1, "4.00")}, std::nullopt, "lv");
  EXPECT_EQ(fmt_money(own[0].unit_price), "-4.00");
  EXPECT_EQ(fmt_money(own[0].line_total), "-4.00");
  EXPECT_EQ(own[0].correction_display, "");
}

TEST(VatReferenceItems, GroupLinesByTextInOrderOfFirstAppearance) {
  std::vector<InvoiceLine> lines = {line(1, "1"), line(2, "1"), line(3, "1"), line(4, "1")};
  // Only the first three lines are zero-rated; the fourth keeps the rate line() leaves it.
  for (auto* l : {&lines[0], &lines[1], &lines[2]}) l->vat_rate = Decimal::from_minor(0, 2);
  lines[0].vat_reference = lines[2].vat_reference = "eu_supply";
  lines[1].vat_reference = "custom";
  lines[1].vat_reference_custom = "  Īpašs pamatojums ";
  lines[3].vat_reference = "export";  // 21 %: no item
  const auto items = invoice_pdf_vat_reference_items(final_view(lines), "lv");
  // Each line's basis once: a basis of its own is its text, not the word
  // for "another basis" beside it.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].rfind("Rindas 1, 3: Preču piegāde ES teritorijā", 0), 0u) << items[0];
  EXPECT_EQ(items[1], "Rinda 2: Īpašs pamatojums");
  const auto en = invoice_pdf_vat_reference_items(final_view(lines), "en");
  ASSERT_EQ(en.size(), 2u);
  // The English text of the same basis cites the VAT law section, not the directive.
  EXPECT_EQ(en[0], "Lines 1, 3: VAT Law Section 43(4) - supply of goods in the EU");
  EXPECT_EQ(en[1], "Line 2: Īpašs pamatojums");
}

// A line of `net` at `rate` with its rounded VAT.
InvoiceLine taxed(const char* net, const char* rate, const char* category = "standard",
                  const char* reference = "", const char* custom = "") {
  // The id is 0 because VAT group tests do not use line numbers.
  InvoiceLine l = line(0, net);
  l.vat_rate = dec(rate);
  l.vat_category = category;
  l.vat_reference = reference;
  l.vat_reference_custom = custom;
  // The VAT is net × rate / 100, rounded half-up to 2 places. For example, 2.50 × 21 / 100 =
  // 0.525, which becomes 0.53.
  l.line_vat =
      (l.line_subtotal * l.vat_rate).divide(Decimal::from_int(100), 2, support::Rounding::HalfUp);
  l.line_total = l.line_subtotal + l.line_vat;
  return l;
}

// Per rate, 5.00 × 21 % = 1.05, while the two lines carry 0.53 each. The third argument is the
// stored VAT total, which decides which of the two the groups show.
TEST(VatGroups, VatPerRateOrTheLinesVatWhenThatIsWhatWasStored) {
  // 2.50 + 2.50 at 21 %: 1.05 per rate, 0.53 + 0.53 on the lines.
  const std::vector<InvoiceLine> lines = {taxed("2.50", "21.00"), taxed("2.50", "21.00"),
                                          taxed("0.30", "5.00", "reduced")};
  // The stored 1.07 equals the per-rate sum 1.05 + 0.30 × 5 % (0.015, so 0.02). The groups
  // therefore use the per-rate VAT.
  auto groups = pdf_vat_groups(lines, false, dec("1.07"));
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].taxable.to_string(), "5.00");
  EXPECT_EQ(groups[0].vat.to_string(), "1.05");
  EXPECT_EQ(groups[1].vat.to_string(), "0.02");
  // A document stored with its lines' VAT as the total keeps adding up.
  groups = pdf_vat_groups(lines, false, dec("1.08"));
  EXPECT_EQ(groups[0].vat.to_string(), "1.06");
  EXPECT_EQ(groups[1].vat.to_string(), "0.02");
  // A credit's group VAT is what its lines carry, by absolute amounts.
  std::vector<InvoiceLine> negative = lines;
  for (InvoiceLine& l : negative) {
    l.line_subtotal = -l.line_subtotal;
    l.line_vat = -l.line_vat;
  }
  // The second line now carries -0.52, so the lines sum to -1.05. The group shows 1.05 and the
  // taxable base 5.00, both as absolute amounts.
  negative[1].line_vat = Decimal::parse("-0.52");
  // The second argument is true for these negated lines, and the stored total is negative.
  groups = pdf_vat_groups(negative, true, dec("-1.07"));
  EXPECT_EQ(groups[0].taxable.to_string(), "5.00");
  EXPECT_EQ(groups[0].vat.to_string(), "1.05");
}

TEST(VatGroups, CaptionsNameTheRateAndAZeroRateGroupsBasis) {
  InvoicePdfView view;
  // One 21 % group and three zero-rate groups that differ in category or basis: a listed reason,
  // the EU supply, and a custom text.
  view.vat_groups =
      pdf_vat_groups({taxed("100.00", "21.00"), taxed("50.00", "0.00", "exempt", "education"),
                      taxed("40.00", "0.00", "zero", "eu_supply"),
                      taxed("30.00", "0.00", "exempt", "custom", "Mūsu pamatojums")},
                     false, dec("21.00"));
  ASSERT_EQ(view.vat_groups.size(), 4u);
  const auto lv = invoice_pdf_vat_group_captions(view, "lv");
  // A standard-rate caption is only the rate and its base.
  EXPECT_EQ(lv[0], "PVN 21.00% no 100.00");
  // Two exempt groups: each by its reason; 0 % PVN names none: the reason.
  EXPECT_EQ(lv[1], "PVN likuma 52.(1).12 - izglītības pakalpojumi\nPVN 0.00% no 50.00");
  // Only the part before the first line break is compared.
  EXPECT_EQ(lv[2].substr(0, lv[2].find('\n')),
            "Preču piegāde ES teritorijā, Direktīvas 2006/112/EK 138. panta 1. punkts - 0% PVN");
  EXPECT_EQ(lv[3], "Mūsu pamatojums\nPVN 0.00% no 30.00");
  // Only the 21 % group and the exempt education group are kept for the English check.
  view.vat_groups.erase(view.vat_groups.begin() + 2, view.vat_groups.end());
  const auto en = invoice_pdf_vat_group_captions(view, "en");
  EXPECT_EQ(en[0], "VAT 21.00% on 100.00");
  // In English the exempt group is captioned "VAT exempt" rather than with the reason text.
  EXPECT_EQ(en[1], "VAT exempt\nVAT 0.00% on 50.00");
}

TEST(Content, TitlesNoticesAndSummariesInBothLanguages) {
  InvoicePdfView view = final_view({});
  view.invoice.invoice_number = "REK-1";
  EXPECT_EQ(pdf_document_title(view, "lv"), "Rēķins");
  EXPECT_EQ(pdf_document_title_for_metadata(view, "en"), "Invoice REK-1");
  // With no source advance invoice, the notice is empty.
  EXPECT_EQ(pdf_document_notice(view, "lv"), "");
  view.source_proforma_number = "PRO-250131/1";
  EXPECT_EQ(pdf_document_notice(view, "lv"), "Gala rēķins par: PRO-250131/1");
  EXPECT_EQ(invoice_amount_summary_label(view, "lv"), "Summa vārdos");
  // The English summary value is the amount in digits, not in words.
  EXPECT_EQ(invoice_amount_summary_value(view, "en"), "1234.56 EUR");
  EXPECT_EQ(invoice_amount_summary_label(view, "en"), "Total payable");

  view.invoice.document_type = "proforma";
  EXPECT_EQ(pdf_document_title(view, "lv"), "AVANSA RĒĶINS");
  EXPECT_EQ(pdf_document_title(view, "en"), "Advance Invoice");

  view.invoice.document_type = "credit";
  view.credit_view = true;
  view.original_invoice_number = "REK-7";
  view.total = dec("-100.00");
  EXPECT_EQ(pdf_document_title(view, "lv"), "KREDĪTRĒĶINS");
  EXPECT_EQ(pdf_document_notice(view, "lv"), "Kredītrēķins par: REK-7");
  // Latvian spells the negative total with "mīnus"; English uses "minus" and digits.
  EXPECT_EQ(invoice_amount_to_words(view, "lv"), "mīnus simts EUR un 00 centi");
  EXPECT_EQ(invoice_amount_to_words(view, "en"), "minus 100.00 EUR");
  EXPECT_EQ(invoice_amount_summary_value(view, "en"), "-100.00 EUR");
  // A credit view labels its total "KOPĀ" rather than asking for payment.
  EXPECT_EQ(total_payable_label(view, true, "lv"), "KOPĀ");
}

TEST(Content, CreditReasonsAndNotes) {
  Invoice credit;
  credit.document_type = "credit";
  credit.credit_reason = "return";
  EXPECT_EQ(credit_note_pdf_notes(credit, "lv"), "Korekcijas iemesls: Preces atgriešana");
  credit.credit_reason = "other";
  credit.credit_reason_other = "Dubults rēķins";
  // The notes are trimmed and appended after a blank line below the reason.
  credit.notes = "  Paldies.\n";
  EXPECT_EQ(credit_note_pdf_notes(credit, "en"), "Correction reason: Dubults rēķins\n\nPaldies.");
  // A blank custom reason falls back to the generic "Other" label.
  credit.credit_reason_other = " ";
  EXPECT_EQ(credit_reason_text(credit, "en"), "Other");
}

TEST(Content, PartyLinesAndPaymentSentence) {
  InvoicePdfView view = final_view({});
  // The name holds markup characters so the escaping in party_markup can be checked.
  view.company.name = "SIA <b> & Co";
  view.company.registration_number = "40003000001";
  view.payment_iban = "LV80BANK0000435195001";
  view.client.name = "Jānis Bērziņš";
  view.client.client_type = "natural_person";
  view.client.registration_number = "010190-12345";
  auto lv = invoice_party_lines(view, "lv");
  EXPECT_EQ(lv.seller[1], "Reģ. nr.: 40003000001");
  // Slots are fixed by index: a missing VAT number leaves an empty string, so later entries such
  // as the IBAN at index 7 keep their place.
  EXPECT_EQ(lv.seller[2], "");  // no VAT number
  EXPECT_EQ(lv.seller[7], "IBAN: LV80BANK0000435195001");
  // For a natural person, the Latvian label is "Personas kods"; English keeps the registration
  // label.
  EXPECT_EQ(lv.buyer[1], "Personas kods: 010190-12345");
  EXPECT_EQ(invoice_party_lines(view, "en").buyer[1], "Registration No.: 010190-12345");
  EXPECT_EQ(party_markup(lv.seller).rfind("SIA &lt;b&gt; &amp; Co<br/>Reģ. nr.", 0), 0u);

  // The angle brackets must come out escaped in the payment sentence.
  view.payment_iban = "LV<1>";
  EXPECT_EQ(invoice_payment_text(view, "en"), "Pay by bank transfer to account LV&lt;1&gt;.");
  view.invoice.due_date = std::chrono::year(2024) / 3 / 5;
  EXPECT_EQ(invoice_payment_text(view, "lv"),
            "Apmaksāt līdz 05.03.2024 ar pārskaitījumu uz kontu LV&lt;1&gt;.");
  // An ordinary final invoice uses the payment terms caption.
  EXPECT_EQ(invoice_payment_caption_key(view), "payment_terms");

  // A credit invoice requests no payment: it names what it corrects and
  // what is refunded or set off.
  view.credit_view = true;
  // The corrected invoice's number is escaped just like the IBAN.
  view.original_invoice_number = "REK-<1>";
  view.total = dec("-42.35");
  view.invoice.currency = "EUR";
  EXPECT_EQ(invoice_payment_caption_key(view), "credit_settlement");
  // The settlement amount is the absolute value of the negative total, with the invoice currency.
  EXPECT_EQ(invoice_payment_text(view, "lv"),
            "Kredītrēķins koriģē rēķinu REK-&lt;1&gt;. Atmaksājamā vai ieskaitāmā summa: 42.35 "
            "EUR.");
  EXPECT_EQ(invoice_payment_text(view, "en"),
            "This credit note corrects invoice REK-&lt;1&gt;. Amount to be refunded or set off: "
            "42.35 EUR.");
  // Without an original number, only the amount sentence remains.
  view.original_invoice_number.clear();
  EXPECT_EQ(invoice_payment_text(view, "lv"), "Atmaksājamā vai ieskaitāmā summa: 42.35 EUR.");
}

// An unpaid invoice its credits settle asks for nothing and names them; a
// recorded payment or a cancellation still says so first. Paid or not, its
// notice and header say it is credited where a due date would stand.
TEST(Content, AnInvoiceCreditedInFullAsksForNoPayment) {
  InvoicePdfView view = final_view({});
  view.invoice.currency = "EUR";
  view.invoice.due_date = std::chrono::year(2024) / 3 / 5;
  // Before it is credited, the invoice has no status notice and shows its due date.
  EXPECT_EQ(pdf_status_notice(view, "lv"), "");
  EXPECT_EQ(due_date_text(view, "lv"), "05.03.2024");
  view.credited_in_full = true;
  // This credit number drives the singular "kredītrēķinu" in the sentence below.
  view.credited_in_full_by = {"KRE-1-1"};
  EXPECT_EQ(pdf_status_notice(view, "lv"),
            "Kreditēts: šis rēķins ir pilnībā kreditēts, apmaksa nav jāveic.");
  EXPECT_EQ(pdf_status_notice(view, "en"),
            "Credited: this invoice has been credited in full; no payment is due.");
  EXPECT_EQ(due_caption_key(view), "status");
  EXPECT_EQ(due_date_text(view, "lv"), "Kreditēts");
  EXPECT_EQ(due_date_text(view, "en"), "Credited");
  EXPECT_EQ(invoice_payment_text(view, "lv"),
            "Rēķins ir pilnībā kreditēts ar kredītrēķinu KRE-1-1. Apmaksājamā summa: 0.00 EUR.");
  // Two credit numbers switch the sentence to the plural and list them, escaped, in order.
  view.credited_in_full_by = {"KRE-1-1", "KRE-<1>-2"};
  EXPECT_EQ(invoice_payment_text(view, "en"),
            "This invoice has been credited in full by credit notes KRE-1-1, KRE-&lt;1&gt;-2. "
            "Amount due: 0.00 EUR.");
  EXPECT_EQ(total_payable_label(view, true, "lv"), "KOPĀ");
  EXPECT_EQ(invoice_amount_summary_label(view, "en"), "Total");
  // Being credited changes captions and sentences but not the printed totals.
  EXPECT_EQ(invoice_amount_summary_value(view, "en"), "1234.56 EUR");  // the sums stay

  // A recorded payment takes the place of the credit sentence, while the due date cell still reads
  // "Kreditēts".
  view.payment_recorded = true;
  view.credited_in_full_by.clear();
  EXPECT_EQ(invoice_payment_text(view, "lv"), "Rēķins ir apmaksāts. Apmaksājamā summa: 0.00 EUR.");
  EXPECT_EQ(due_date_text(view, "lv"), "Kreditēts");
  EXPECT_EQ(total_payable_label(view, false, "en"), "Total");
  // Cancellation takes the place of the paid sentence.
  view.cancelled = true;
  EXPECT_EQ(invoice_payment_text(view, "lv"), "Rēķins ir atcelts: apmaksa nav jāveic.");
}

// A line that kept only its code prints the unit's name, never the code.
TEST(Content, DisplayUnitsNameTheCodesUnitOutsideTheCreditView) {
  // The line has an empty unit name and only a unit code.
  InvoiceLine l = line(1, "1", "1", "");
  l.unit_code = "DAY";
  InvoiceLine unknown = line(3, "1", "1", "");
  // A code with no known name prints an empty unit.
  unknown.unit_code = "E48";
  // " gab. " is trimmed and shown as "pcs" in English.
  InvoicePdfView view = final_view({l, line(2, "1", "1", " gab. "), unknown});
  auto printed = invoice_pdf_lines(view, "en");
  EXPECT_EQ(printed[0].display_unit, "day");
  EXPECT_EQ(printed[1].display_unit, "pcs");
  EXPECT_EQ(printed[2].display_unit, "");
  EXPECT_EQ(invoice_pdf_lines(view, "lv")[0].display_unit, "d.");
  // The number text is the row's position followed by a dot.
  EXPECT_EQ(line_number_text(printed[1]), "2.");
  view.credit_view = true;
  // In the credit view, a code-only line is not given a unit name.
  EXPECT_EQ(invoice_pdf_lines(view, "en")[0].display_unit, "");
}

TEST(LineTableWidths, NumberColumnAndScaledCreditColumns) {
  InvoicePdfView view;
  // Converts widths in points to hundredths of a millimetre, rounded, so exact integers can be
  // compared.
  auto in_mm = [](const std::vector<double>& pts) {
    std::vector<long> out;
    for (double p : pts) out.push_back(std::lround(p / pdf::mm(1) * 100));
    return out;
  };
  // A final invoice gets an 8 mm number column placed first, and the description gives up those 8
  // mm: 52 becomes 44. The total stays at 176 mm.
  EXPECT_EQ(in_mm(line_table_col_widths(view, {52, 14, 14, 20, 15, 21, 19, 21})),
            (std::vector<long>{800, 4400, 1400, 1400, 2000, 1500, 2100, 1900, 2100}));
  // A 5 mm description would drop below zero after the 8 mm are taken, so it is held at 1 mm.
  EXPECT_EQ(in_mm(line_table_col_widths(view, {5, 14, 14, 20, 15, 21, 19, 21}))[1], 100);
  view.invoice.document_type = "credit";
  // A credit invoice has ten fixed columns that also sum to 176 mm, the same as the widths passed
  // in.
  EXPECT_EQ(in_mm(line_table_col_widths(view, {52, 14, 14, 20, 15, 21, 19, 21})),
            (std::vector<long>{800, 4000, 1200, 1200, 1600, 1700, 2400, 1600, 1500, 1600}));
  // A 58 mm description makes the widths passed in total 182 mm. The credit columns are scaled to
  // that total, so the description becomes 40 × 182 / 176.
  const auto scaled = line_table_col_widths(view, {58, 14, 14, 20, 15, 21, 19, 21});  // 182 mm
  EXPECT_NEAR(scaled[1] / pdf::mm(1), 40.0 * 182 / 176, 1e-9);
}

}  // namespace
}  // namespace tarvelo::invoices
