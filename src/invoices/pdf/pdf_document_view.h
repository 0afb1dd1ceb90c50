// The document view: what an invoice PDF layout draws.
//
// For a final or advance invoice the view shows the stored document as it
// is; for a credit invoice it is the credit view, which lays the credit over
// the lines of the invoice it credits and prints its amounts negative. The
// view is made once per rendering (invoice_for_pdf_display reads the company,
// client, lines, the credited invoice and the advance invoice a final invoice
// was made from through this thread's database connection) and is read-only
// afterwards; its texts are plain, the blocks escape them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/invoice_rule_context.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

// A line as the view presents it. For a final or advance invoice it is the
// stored line (no correction, corrected price = unit price); in the credit
// view the signs and corrections of the credit (see invoice_for_pdf_display).
struct PdfDisplayLine {
  std::string description;
  support::Decimal quantity;
  std::string unit;
  std::string unit_code;
  support::Decimal unit_price;
  std::string correction_display;
  support::Decimal corrected_unit_price;
  support::Decimal vat_rate;
  std::string vat_category;
  std::string vat_reference;
  std::string vat_reference_custom;
  support::Decimal line_subtotal;
  support::Decimal line_vat;
  support::Decimal line_total;
  std::string vat_category_label;  // the model's display texts
  std::string vat_reference_label;
};

// One row of the totals' VAT breakdown: a group of vat_breakdown (category,
// rate, exemption reason) with its taxable amount and VAT as the view prints
// them (negative in the credit view), and the VAT fields of the group's first
// line, which name its basis.
struct PdfVatGroup {
  std::string category;  // UNCL5305 code
  support::Decimal rate;
  std::string reason;
  support::Decimal taxable;
  support::Decimal vat;
  std::string vat_category;  // of the group's first line
  std::string vat_reference;
  std::string vat_reference_custom;
  std::string vat_category_label;  // the model's display texts
  std::string vat_reference_label;
};

struct InvoicePdfView {
  Invoice invoice;  // the stored document
  companies::CompanyProfile company;
  clients::Client client;
  std::string language;                               // "lv" or "en"
  bool credit_view = false;                           // true exactly for a credit invoice
  std::string original_invoice_number;                // the credited invoice's, "" when none
  std::optional<std::string> source_proforma_number;  // advance invoice made into this one
  // The document's payment is recorded (a paid or converted advance invoice,
  // a final invoice with its payment fact): it prints the payment as made,
  // not a request to pay.
  bool payment_recorded = false;
  // The document is cancelled: its header and notice say so, and it asks for
  // nothing (no amount to pay, refund or set off, no due date). It decides
  // over payment_recorded.
  bool cancelled = false;
  // A final invoice whose credits take its whole total (status credited),
  // paid or not: its header and notice say so, and no due date is shown.
  bool credited_in_full = false;
  // Of such an invoice nobody paid: the credit invoices that settle it, in
  // number order. It asks for no payment and names them; empty for any other
  // document. cancelled and payment_recorded decide over it.
  std::vector<std::string> credited_in_full_by;
  // The payment data of the document (bank snapshot with its fallbacks).
  std::string payment_iban;
  std::string payment_bank_name;
  std::string payment_swift;
  // What prints: the stored amounts, minus their absolute values in the
  // credit view.
  support::Decimal subtotal;
  support::Decimal vat_total;
  support::Decimal total;
  std::string notes;
  std::vector<PdfDisplayLine> lines;
  // The VAT per rate and per exemption or not-subject basis; the groups' taxable
  // amounts add up to `subtotal` and their VAT to `vat_total`.
  std::vector<PdfVatGroup> vat_groups;

  bool is_credit_note() const { return invoice.is_credit_note(); }
  bool is_proforma() const { return invoice.is_proforma(); }
  const std::string& invoice_number() const { return invoice.invoice_number; }
  const std::string& currency() const { return invoice.currency; }
};

// The view of `invoice` in `language` (resolved). Throws db::DatabaseError;
// a company or client row that is gone leaves those records empty.
InvoicePdfView invoice_for_pdf_display(const Invoice& invoice, std::string_view language);
// The same from the company, client and lines already loaded for the
// document's rules (context.document is the invoice).
InvoicePdfView invoice_for_pdf_display(const InvoiceRuleContext& context,
                                       std::string_view language);

// The credit view's display lines from the credit invoice's lines and, when
// it has an original invoice, that invoice's lines (pure; see the view).
std::vector<PdfDisplayLine> credit_note_display_lines(
    const std::vector<InvoiceLine>& credit_lines,
    const std::optional<std::vector<InvoiceLine>>& original_lines, std::string_view language);

// The VAT breakdown of a document's stored lines (a credit invoice's own
// lines with `credit`), unsigned. A group's VAT is the breakdown's, taken from
// its taxable amount, when those add up to the stored VAT total; a document
// whose stored total is the sum of its lines' VAT (stored before that rule,
// or whose line VAT was allocated to add up otherwise) gets each group's sum
// of its lines' VAT instead, so the rows always add up to the printed total.
std::vector<PdfVatGroup> pdf_vat_groups(const std::vector<InvoiceLine>& lines, bool credit,
                                        const support::Decimal& stored_vat_total);

}  // namespace tarvelo::invoices
