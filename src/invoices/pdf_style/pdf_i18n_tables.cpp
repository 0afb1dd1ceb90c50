// The fixed texts of the printed documents in Latvian and English.
#include <algorithm>

#include "invoices/pdf_style/pdf_i18n.h"

namespace tarvelo::invoices {
namespace {

// The 100 captions. Thirteen belong to the table although no document prints
// them: account_no, amount_due, amount_incl_vat, bank_account, customer,
// discount, document_date, invoice_date, original_invoice,
// payment_reference, received, supplier and vat_rate.
constexpr PdfTextRow kLabels[] = {
    {"account_no", "Konta nr.", "Account No."},
    {"amount", "Summa", "Amount"},
    {"amount_due", "Maksājamā summa", "Amount due"},
    {"amount_ex_vat", "Summa bez PVN", "Amount excl. VAT"},
    {"amount_in_words", "Summa vārdos", "Amount in words"},
    {"amount_incl_vat", "Summa ar PVN", "Amount incl. VAT"},
    {"bank", "Banka", "Bank"},
    {"bank_account", "Bankas konts", "Bank account"},
    {"bank_name", "Bankas nosaukums", "Bank name"},
    {"business_description", "Darījuma apraksts", "Business description"},
    {"buyer", "Pircējs", "Buyer"},
    // A cancelled document's status in its header, and the notice above it.
    {"cancelled", "Atcelts", "Cancelled"},
    {"cancelled_notice", "Atcelts: šis dokuments ir atcelts un vairs nav spēkā.",
     "Cancelled: this document has been cancelled and is no longer valid."},
    {"client", "Klients", "Client"},
    {"contact_person", "Kontaktpersona", "Contact person"},
    {"correction", "Korekcija", "Correction"},
    {"correction_reason", "Korekcijas iemesls", "Correction reason"},
    {"credit_note", "Kredītrēķins", "Credit Note"},
    {"credit_note_for", "Kredītrēķins par", "Credit note for"},
    {"credit_settlement", "Norēķins", "Settlement"},
    // A final invoice credited in full: its status in the header, and the
    // notice above it.
    {"credited", "Kreditēts", "Credited"},
    {"credited_notice", "Kreditēts: šis rēķins ir pilnībā kreditēts, apmaksa nav jāveic.",
     "Credited: this invoice has been credited in full; no payment is due."},
    {"customer", "Klients", "Customer"},
    {"date", "Datums", "Date"},
    {"delivery_address", "Piegādes adrese", "Delivery address"},
    {"delivery_info", "Preču piegādes informācija", "Delivery information"},
    {"delivery_note", "Pavadzīme", "Delivery Note"},
    {"delivery_note_goods", "Preču pavadzīme", "Delivery Note"},
    {"description", "Apraksts", "Description"},
    {"discount", "Atlaide", "Discount"},
    {"document_chain", "Dokumentu ķēde", "Document chain"},
    {"document_date", "Dokumenta datums", "Document date"},
    {"document_number", "Dokumenta numurs", "Document number"},
    {"document_type", "Dokumenta tips", "Document type"},
    {"due_date", "Apmaksas termiņš", "Payment due date"},
    {"email", "E-pasts", "Email"},
    {"final_invoice", "Gala rēķins", "Final invoice"},
    {"final_invoice_for", "Gala rēķins par", "Final invoice for"},
    {"goods_services", "Preces / pakalpojumi", "Goods / services"},
    {"goods_table", "Preču tabula", "Goods table"},
    {"iban", "IBAN", "IBAN"},
    {"invoice", "Rēķins", "Invoice"},
    {"invoice_date", "Rēķina datums", "Invoice date"},
    {"invoice_notes", "Rēķina piezīmes", "Invoice notes"},
    {"invoice_number", "Rēķina numurs", "Invoice number"},
    {"invoice_type", "Rēķina tips", "Invoice type"},
    {"issue_date", "Izrakstīšanas datums", "Issue date"},
    {"issue_place", "Izsniegšanas vieta", "Place of issue"},
    {"issued", "Izsniegts", "Issued"},
    {"issued_by", "Izsniedza", "Issued by"},
    {"item_name", "Nosaukums", "Name"},
    {"line", "Rinda", "Line"},
    {"lines", "Rindas", "Lines"},
    {"name_surname", "Vārds, uzvārds", "Name, surname"},
    {"no_due_date", "Bez termiņa", "No due date"},
    {"notes", "Piezīmes", "Notes"},
    {"number", "Nr.", "No."},
    {"original_invoice", "Oriģinālais rēķins", "Original invoice"},
    {"payer", "Maksātājs", "Payer"},
    {"payment_info", "Apmaksas informācija", "Payment information"},
    {"payment_reference", "Maksājuma mērķis", "Payment reference"},
    {"payment_terms", "Apmaksas datums un kārtība", "Payment date and terms"},
    {"phone", "Tālrunis", "Phone"},
    {"price", "Cena", "Price"},
    {"price_after_correction", "Cena pēc korekcijas", "Price after correction"},
    {"price_after_discount", "Cena pēc atlaides", "Price after discount"},
    {"price_ex_vat", "Cena bez PVN", "Unit price excl. VAT"},
    {"proforma_invoice", "Avansa rēķins", "Advance Invoice"},
    {"proforma_notes", "Avansa rēķina piezīmes", "Advance invoice notes"},
    {"quantity", "Daudzums", "Quantity"},
    {"quantity_short", "Daudz.", "Qty"},
    {"received", "Saņemts", "Received"},
    {"received_by", "Saņēma", "Received by"},
    {"recipient", "Saņēmējs", "Recipient"},
    {"reg_no", "Reģ. nr.", "Registration No."},
    {"registration_no", "Reģ. Nr.", "Registration No."},
    {"responsible_person", "Atbildīgā persona", "Responsible person"},
    {"seller", "Pārdevējs", "Seller"},
    {"sender", "Nosūtītājs", "Sender"},
    {"sender_buyer", "Nosūtītājs / Pircējs", "Sender / Buyer"},
    {"sender_receiver", "Nosūtītājs / Maksātājs", "Sender / Payer"},
    {"service_date", "Pakalpojuma sniegšanas datums", "Service date"},
    {"signature", "Paraksts", "Signature"},
    {"status", "Statuss", "Status"},
    {"supplier", "Piegādātājs", "Supplier"},
    {"swift_bic", "SWIFT/BIC", "SWIFT/BIC"},
    {"total", "Kopā", "Total"},
    {"total_amount", "Summa kopā", "Total amount"},
    {"total_payable", "Summa apmaksai", "Total payable"},
    {"total_vat", "PVN kopā", "Total VAT"},
    {"transport", "Transports", "Transport"},
    {"unit", "Vienība", "Unit"},
    {"unit_short", "Mērv.", "Unit"},
    {"vat", "PVN", "VAT"},
    {"vat_amount", "PVN summa", "VAT amount"},
    {"vat_no", "PVN nr.", "VAT No."},
    {"vat_percent", "PVN %", "VAT %"},
    {"vat_rate", "PVN likme", "VAT rate"},
    // A row of the totals' VAT breakdown: a rate and its taxable amount.
    {"vat_rate_on", "PVN {rate} no {taxable}", "VAT {rate} on {taxable}"},
    {"vat_reference", "PVN atsauce / pamatojums", "VAT reference / basis"},
};

// The keys are the document kinds accepted by pdf_footer_label; any other kind throws there. A new
// kind must go in sorted position or the static assert below fails.
constexpr PdfTextRow kFooter[] = {
    {"invoice", "Rēķins sagatavots elektroniski un ir derīgs bez paraksta.",
     "Invoice prepared electronically and valid without signature."},
    {"proforma", "Avansa rēķins sagatavots elektroniski un ir derīgs bez paraksta.",
     "Advance invoice prepared electronically and valid without signature."},
};

// These sentences are read by pdf_payment_text (due, no_due), pdf_paid_text,
// pdf_credit_settlement_text, pdf_credited_text and pdf_cancelled_text. Each placeholder must
// match a name its caller passes to fill_placeholders, otherwise it prints literally. Because keys
// compare bytewise, "_" sorts before lower-case letters, which is why credit_no_original precedes
// credited.
constexpr PdfTextRow kPayment[] = {
    {"cancelled", "Rēķins ir atcelts: apmaksa nav jāveic.",
     "This invoice has been cancelled: no payment is due."},
    {"cancelled_credit", "Kredītrēķins ir atcelts: nekas nav jāatmaksā vai jāieskaita.",
     "This credit note has been cancelled: nothing is to be refunded or set off."},
    {"credit", "Kredītrēķins koriģē rēķinu {invoice}. Atmaksājamā vai ieskaitāmā summa: {amount}.",
     "This credit note corrects invoice {invoice}. Amount to be refunded or set off: {amount}."},
    {"credit_no_original", "Atmaksājamā vai ieskaitāmā summa: {amount}.",
     "Amount to be refunded or set off: {amount}."},
    {"credited",
     "Rēķins ir pilnībā kreditēts ar kredītrēķinu {invoices}. Apmaksājamā summa: {amount}.",
     "This invoice has been credited in full by credit note {invoices}. Amount due: {amount}."},
    {"credited_many",
     "Rēķins ir pilnībā kreditēts ar kredītrēķiniem {invoices}. Apmaksājamā summa: {amount}.",
     "This invoice has been credited in full by credit notes {invoices}. Amount due: {amount}."},
    {"due", "Apmaksāt līdz {date} ar pārskaitījumu uz kontu {iban}.",
     "Pay by {date} by bank transfer to account {iban}."},
    {"no_due", "Apmaksāt ar pārskaitījumu uz kontu {iban}.",
     "Pay by bank transfer to account {iban}."},
    {"paid", "Rēķins ir apmaksāts. Apmaksājamā summa: {amount}.",
     "This invoice has been paid. Amount due: {amount}."},
    {"paid_advance", "Apmaksāts ar avansa rēķinu {invoice}. Apmaksājamā summa: {amount}.",
     "Paid by advance invoice {invoice}. Amount due: {amount}."},
};

// pdf_credit_reason looks up codes here, and a code absent from this table prints the caller's
// fallback text instead.
constexpr PdfTextRow kCreditReasons[] = {
    {"cancelled", "Darījuma atcelšana", "Transaction cancelled"},
    {"damaged_goods", "Bojāta prece", "Damaged goods"},
    {"discount", "Atlaide pēc izrakstīšanas", "Discount after issue"},
    {"invoice_error", "Kļūda rēķinā", "Invoice error"},
    {"not_provided", "Pakalpojums netika sniegts", "Service not provided"},
    {"other", "Cits", "Other"},
    {"return", "Preces atgriešana", "Return"},
};

// pdf_vat_category_label reads this table; an unlisted category code falls back to the text the
// caller gives.
constexpr PdfTextRow kVatCategories[] = {
    {"exempt", "Atbrīvots no PVN", "VAT exempt"},
    {"non_taxable", "Bez PVN", "No VAT"},
    {"reduced", "Samazinātā PVN likme", "Reduced VAT rate"},
    {"reverse_charge", "Nodokļa apgrieztā maksāšana", "Reverse charge"},
    {"standard", "Standarta PVN", "Standard VAT"},
    {"zero", "0% PVN", "0% VAT"},
};

// pdf_vat_reference_label reads these VAT basis texts by code. The Latvian and English strings of
// a row are separate texts and are printed as stored.
constexpr PdfTextRow kVatReferences[] = {
    {"custom", "Cits pamatojums", "Other basis"},
    {"education", "PVN likuma 52.(1).12 - izglītības pakalpojumi",
     "VAT Law Section 52(1)(12) - education services"},
    {"eu_supply",
     "Preču piegāde ES teritorijā, Direktīvas 2006/112/EK 138. panta 1. punkts - 0% PVN",
     "VAT Law Section 43(4) - supply of goods in the EU"},
    {"export",
     "Preču eksports, Direktīvas 2006/112/EK 146. panta 1. punkta a) apakšpunkts - 0% PVN",
     "VAT Law Section 43(1) - export"},
    {"reverse_charge", "Nodokļa apgrieztā maksāšana", "Reverse charge"},
    {"service_eu", "Pakalpojumu sniegšana, Direktīvas 2006/112/EK 44. pants[1] - PVN nepiemēro",
     "VAT Law Section 19 - service in the EU"},
    {"service_outside_eu",
     "Pakalpojumu sniegšana ārpus ES, Direktīvas 2006/112/EK 44. pants - PVN nepiemēro",
     "Supply of services outside the EU, Directive 2006/112/EC Article 44 - VAT not applied"},
};

// get_unit_display compares the case-folded unit text exactly against these keys, so both
// abbreviations and full words are listed, and several keys share one English name ("gab" and
// "gab." both give "pcs"). The order is bytewise UTF-8: "ml" precedes "mēn." because the byte of
// "l" is below the first byte of "ē".
constexpr PdfUnitRow kUnitsEn[] = {
    {"cm", "cm"},         {"d.", "day"},        {"diena", "day"},
    {"dienas", "days"},   {"g", "g"},           {"gab", "pcs"},
    {"gab.", "pcs"},      {"h", "h"},           {"kg", "kg"},
    {"kompl.", "set"},    {"komplekts", "set"}, {"l", "l"},
    {"m", "m"},           {"ml", "ml"},         {"mēn.", "month"},
    {"mēnesis", "month"}, {"pak.", "service"},  {"pakalpojums", "service"},
    {"st.", "h"},         {"vien.", "unit"},    {"vienība", "unit"},
};

// The comparison is a bytewise string_view comparison, declared constexpr so the static asserts
// below can evaluate it.
constexpr bool by_key(const PdfTextRow& a, const PdfTextRow& b) { return a.key < b.key; }
// The caption array get_pdf_labels returns has exactly this many places.
static_assert(std::size(kLabels) == PDF_LABEL_COUNT);
// An unsorted table would make the binary searches miss keys silently, so the build stops instead.
// Equal neighbouring keys still pass, and lookups then return the first of them.
static_assert(std::ranges::is_sorted(kLabels, by_key));
static_assert(std::ranges::is_sorted(kFooter, by_key));
static_assert(std::ranges::is_sorted(kPayment, by_key));
static_assert(std::ranges::is_sorted(kCreditReasons, by_key));
static_assert(std::ranges::is_sorted(kVatCategories, by_key));
static_assert(std::ranges::is_sorted(kVatReferences, by_key));
// This uses the same projection on unit that get_unit_display's lower_bound searches with.
static_assert(std::ranges::is_sorted(kUnitsEn, {}, &PdfUnitRow::unit));

}  // namespace

// constinit forces constant initialization, so the spans are ready before any dynamic initializer
// in another translation unit can call a lookup. They point at static arrays, so returned views
// stay valid for the whole program.
constinit const std::span<const PdfTextRow> PDF_LABELS{kLabels};
constinit const std::span<const PdfTextRow> PDF_FOOTER_LABELS{kFooter};
constinit const std::span<const PdfTextRow> PDF_PAYMENT_TEXT{kPayment};
constinit const std::span<const PdfTextRow> PDF_CREDIT_REASONS{kCreditReasons};
constinit const std::span<const PdfTextRow> PDF_VAT_CATEGORY_LABELS{kVatCategories};
constinit const std::span<const PdfTextRow> PDF_VAT_REFERENCE_LABELS{kVatReferences};
// The unit span gets the same constant initialization as the text tables above.
constinit const std::span<const PdfUnitRow> PDF_UNIT_DISPLAY_EN{kUnitsEn};

}  // namespace tarvelo::invoices
