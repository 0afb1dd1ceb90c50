// The content every invoice PDF layout shares: title and notice, seller and
// buyer lines, the payment sentence, the numbered lines with their display
// units, the VAT basis items of zero-rate lines, credit reasons and notes,
// the payable caption and the amount summary.
//
// Every text is computed in the given language (resolved) and is plain text,
// except the payment sentence, which is markup with the IBAN escaped. Pure
// functions over a document view; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "invoices/pdf/pdf_document_view.h"

namespace tarvelo::invoices {

// A line as printed: the view's line, its position from 1 and its unit text.
struct InvoicePdfLine {
  const PdfDisplayLine* line = nullptr;  // points into the view
  int line_number = 0;
  std::string display_unit;
};

// "KREDĪTRĒĶINS" / "Credit Note", "AVANSA RĒĶINS" / "Advance Invoice",
// "Rēķins" / "Invoice".
std::string pdf_document_title(const InvoicePdfView& view, std::string_view language);
// The title, a blank and the document number (the PDF's title property).
std::string pdf_document_title_for_metadata(const InvoicePdfView& view, std::string_view language);
// "Kredītrēķins par: <number>", "Gala rēķins par: <advance number>" or "".
std::string pdf_document_notice(const InvoicePdfView& view, std::string_view language);
// What a reader must see first about the document's state, else "": the
// notice box opens with it. "Atcelts: šis dokuments ir atcelts un vairs nav
// spēkā." for a cancelled document, "Kreditēts: šis rēķins ir pilnībā
// kreditēts, apmaksa nav jāveic." for a final invoice credited in full.
std::string pdf_status_notice(const InvoicePdfView& view, std::string_view language);

// Seller and buyer lines in print order; a line that is not set is the empty
// text (the blocks skip it when they join the lines).
struct PartyLines {
  std::vector<std::string> seller;
  std::vector<std::string> buyer;
};
PartyLines invoice_party_lines(const InvoicePdfView& view, std::string_view language);

// The payment sentence as markup (the IBAN escaped). A credit invoice gets no payment request: the
// sentence names the corrected invoice and the amount to be refunded or set off instead; a paid
// document says it is paid (naming the advance invoice it was made from) and that 0,00 is due; a
// cancelled one that nothing is to be paid (or, for a credit, refunded or set off); an unpaid
// invoice credited in full names its credit invoices and that 0,00 is due.
std::string invoice_payment_text(const InvoicePdfView& view, std::string_view language);
// The caption of that sentence: `payment_terms`, for a credit invoice
// `credit_settlement`.
std::string_view invoice_payment_caption_key(const InvoicePdfView& view);

// The caption of the buyer's block: `payer`, for a credit invoice (which asks
// for no payment) `buyer`; of the parties' bar: `sender_receiver`, for a
// credit invoice `sender_buyer`.
std::string_view buyer_caption_key(const InvoicePdfView& view);
std::string_view parties_caption_key(const InvoicePdfView& view);
// The caption of the header's date of payment: `due_date`, for a credit
// invoice `credit_note_for` (due_date_text then gives the corrected invoice's
// number: a credit invoice has no due date of its own), for a cancelled
// document or a final invoice credited in full `status` (due_date_text then
// says "Atcelts" or "Kreditēts": nothing falls due).
std::string_view due_caption_key(const InvoicePdfView& view);

// The view's lines, numbered from 1. The result points into `view`.
std::vector<InvoicePdfLine> invoice_pdf_lines(const InvoicePdfView& view,
                                              std::string_view language);
// The unit of a final or advance invoice's line: its unit, else its unit
// code, trimmed and put in the language.
std::string invoice_line_display_unit(const PdfDisplayLine& line, std::string_view language);

// "Rinda 2: <basis>" / "Rindas 1, 3: <basis>" for the zero-rate lines with a
// VAT reference, texts in order of first appearance.
std::vector<std::string> invoice_pdf_vat_reference_items(const InvoicePdfView& view,
                                                         std::string_view language);

// The caption of each VAT breakdown row (view.vat_groups, in order), plain
// text: the rate and the taxable amount, "PVN 21.00% no 100.00"; a 0 % group
// has its basis on a line above, "Atbrīvots no PVN", the category text, or
// the group's exemption reason in the language where the category names none
// (0 % PVN) or another 0 % group has the same one.
std::vector<std::string> invoice_pdf_vat_group_captions(const InvoicePdfView& view,
                                                        std::string_view language);

// "Kopā"/"Total" for a credit invoice or a paid, cancelled or fully credited
// document, else "Summa apmaksai"/"Total payable".
std::string total_payable_label(const InvoicePdfView& view, bool uppercase,
                                std::string_view language);

// The credit reason in the language (the typed explanation for `other`).
std::string credit_reason_text(const Invoice& credit, std::string_view language);
// The reason line, and after an empty line the trimmed notes when not blank.
std::string credit_note_pdf_notes(const Invoice& credit, std::string_view language);

// The Latvian amount in words: "viens tūkstotis divi simti trīsdesmit četri
// EUR un 56 centi". The sign is dropped; from a million euros up the euros
// are written in digits.
std::string amount_to_words(const support::Decimal& amount, std::string_view currency);
// The total in words with the credit sign ("mīnus ..."); in English the
// amount in figures ("minus 100.00 EUR").
std::string invoice_amount_to_words(const InvoicePdfView& view, std::string_view language);

// The amount summary every layout but the minimal one prints: in Latvian
// "Summa vārdos" and the words, in English the payable caption and the total
// in figures with the currency.
std::string invoice_amount_summary_label(const InvoicePdfView& view, std::string_view language);
std::string invoice_amount_summary_value(const InvoicePdfView& view, std::string_view language);

}  // namespace tarvelo::invoices
