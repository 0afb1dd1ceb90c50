// Making the document view, and the credit view's display lines.
#include "invoices/pdf/pdf_document_view.h"

#include <map>

#include "companies/iban.h"
#include "framework/model_query.h"
#include "invoices/codes/einvoice_units.h"
#include "invoices/financial_status.h"
#include "invoices/money/vat_breakdown.h"
#include "invoices/pdf/pdf_content.h"
#include "invoices/pdf_style/pdf_format.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "invoices/quantity_format.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;
using support::Rounding;

constexpr std::string_view kEmDash = "—";

// Copies the stored line as it is; the corrected price equals the unit price, so a final or
// advance invoice's line shows no correction, and the VAT labels come from the line's model texts.
PdfDisplayLine display_of(const InvoiceLine& line) {
  PdfDisplayLine d;
  d.description = line.description;
  d.quantity = line.quantity;
  d.unit = line.unit;
  d.unit_code = line.unit_code;
  d.unit_price = line.unit_price;
  d.corrected_unit_price = line.unit_price;
  d.vat_rate = line.vat_rate;
  d.vat_category = line.vat_category;
  d.vat_reference = line.vat_reference;
  d.vat_reference_custom = line.vat_reference_custom;
  d.line_subtotal = line.line_subtotal;
  d.line_vat = line.line_vat;
  d.line_total = line.line_total;
  d.vat_category_label = line.vat_category_label();
  d.vat_reference_label = line.vat_reference_label();
  return d;
}

// An original line combined with the credit line that corrects it, if any.
PdfDisplayLine over_original(const InvoiceLine& original, const InvoiceLine* credit,
                             std::string_view language) {
  // Quantity and unit price print as absolute values, so the original's figures show unsigned
  // whatever their stored sign, while the amounts of the row come from the credit line.
  PdfDisplayLine d = display_of(original);
  d.quantity = original.quantity.abs();
  d.unit_price = original.unit_price.abs();
  d.corrected_unit_price = d.unit_price;
  // An original line no credit line points to is credited by nothing: it shows an em dash and zero
  // amounts at two decimals.
  if (!credit) {
    d.correction_display = std::string(kEmDash);
    d.line_subtotal = d.line_vat = d.line_total = Decimal::from_minor(0, 2);
    return d;
  }
  // The VAT labels are the credit line's, since the credit may state its own basis for the
  // corrected line.
  d.vat_category_label = credit->vat_category_label();
  d.vat_reference_label = credit->vat_reference_label();
  d.line_subtotal = negative_money(credit->line_subtotal);
  d.line_vat = negative_money(credit->line_vat);
  d.line_total = negative_money(credit->line_total);
  if (credit->credit_correction_type == CREDIT_CORRECTION_PRICE) {
    // A percentage discount takes the price down by that share, rounded half up to cents: price
    // 80.00 at 25 % gives 80.00 × 75 / 100 = 60.00, and the correction column shows the percent
    // followed by "%".
    if (credit->credit_discount_percent) {
      const Decimal& percent = *credit->credit_discount_percent;
      d.correction_display = fmt_percent(percent) + "%";
      d.corrected_unit_price = (d.unit_price * (Decimal::from_int(100) - percent))
                                   .divide(Decimal::from_int(100), 2, Rounding::HalfUp);
    } else if (credit->credit_new_unit_price) {
      d.correction_display = pdf_label("price", language);
      d.corrected_unit_price = *credit->credit_new_unit_price;
    } else {
      d.correction_display = std::string(kEmDash);
    }
  } else {
    // A quantity correction prints a minus, the returned quantity and the original's unit; a zero
    // return quantity falls back to the credit line's own quantity, so return 0 with quantity 3
    // prints "-3" and the unit.
    const Decimal returned = credit->credit_return_quantity.is_zero()
                                 ? credit->quantity
                                 : credit->credit_return_quantity;
    // The unit as the document's language prints it, as the unit column does.
    d.correction_display =
        "-" + format_quantity(returned) + " " +
        get_unit_display(unit_display_name(original.unit, original.unit_code), language);
  }
  return d;
}

// A credit line of a credit invoice without an original invoice.
PdfDisplayLine over_credit(const InvoiceLine& credit) {
  // Without an original invoice the credit line stands alone: its quantity stays as stored, and
  // its price and amounts print negative.
  PdfDisplayLine d = display_of(credit);
  d.unit_price = negative_money(credit.unit_price);
  d.corrected_unit_price = d.unit_price;
  d.line_subtotal = negative_money(credit.line_subtotal);
  d.line_vat = negative_money(credit.line_vat);
  d.line_total = negative_money(credit.line_total);
  return d;
}

}  // namespace

std::vector<PdfVatGroup> pdf_vat_groups(const std::vector<InvoiceLine>& lines, bool credit,
                                        const Decimal& stored_vat_total) {
  // As stored: a document of an earlier version prints the VAT it was
  // handed out with per group.
  const std::vector<VatBreakdownGroup> breakdown =
      stored_vat_breakdown(lines, credit, stored_vat_total);
  // The groups keep the stored breakdown's order, category, rate, reason and unsigned amounts; the
  // credit view signs them afterwards.
  std::vector<PdfVatGroup> groups;
  for (const VatBreakdownGroup& g : breakdown) {
    PdfVatGroup group;
    group.category = g.category;
    group.rate = g.rate;
    group.reason = g.reason;
    group.taxable = g.taxable;
    group.vat = g.vat;
    // The basis its first line names.
    if (!g.line_indexes.empty()) {
      const InvoiceLine& first = lines[g.line_indexes.front()];
      group.vat_category = first.vat_category;
      group.vat_reference = first.vat_reference;
      group.vat_reference_custom = first.vat_reference_custom;
      group.vat_category_label = first.vat_category_label();
      group.vat_reference_label = first.vat_reference_label();
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<PdfDisplayLine> credit_note_display_lines(
    const std::vector<InvoiceLine>& credit_lines,
    const std::optional<std::vector<InvoiceLine>>& original_lines, std::string_view language) {
  std::vector<PdfDisplayLine> out;
  // With no original lines, each credit line becomes one row, in the credit invoice's order.
  if (!original_lines) {
    for (const InvoiceLine& line : credit_lines) out.push_back(over_credit(line));
    return out;
  }
  // Lines come in id order, so a later credit of the same line wins.
  std::map<std::int64_t, const InvoiceLine*> by_original;
  // Only credit lines with a nonzero original_line are keyed; with original lines present, a
  // credit line whose key matches no original line's id produces no row.
  for (const InvoiceLine& line : credit_lines) {
    if (line.original_line != 0) by_original[line.original_line] = &line;
  }
  // One row per original line, in the original's order, whether it was credited or not.
  for (const InvoiceLine& original : *original_lines) {
    auto it = by_original.find(original.id);
    out.push_back(
        over_original(original, it == by_original.end() ? nullptr : it->second, language));
  }
  return out;
}

InvoicePdfView invoice_for_pdf_display(const Invoice& invoice, std::string_view language) {
  // Loads the company, client and lines for the document's rules, then builds the view from that
  // context.
  return invoice_for_pdf_display(load_rule_context(invoice), language);
}

InvoicePdfView invoice_for_pdf_display(const InvoiceRuleContext& context,
                                       std::string_view language) {
  const Invoice& invoice = context.document;
  InvoicePdfView view;
  view.invoice = invoice;
  // The language is resolved once, and every later text (display lines, credit notes) uses
  // view.language rather than the argument.
  view.language = std::string(resolve_pdf_language(language));
  if (context.company) view.company = *context.company;
  if (context.client) view.client = *context.client;
  // Shown in groups of four, as banks print it.
  view.payment_iban =
      companies::format_iban(invoice.bank_iban.empty() ? view.company.iban : invoice.bank_iban);
  // The document's bank snapshot wins; an empty value falls back to the company profile, as the
  // IBAN above does.
  view.payment_bank_name = invoice.bank_name.empty() ? view.company.bank_name : invoice.bank_name;
  view.payment_swift = invoice.payment_swift();
  view.cancelled = invoice.status == STATUS_CANCELLED;

  const std::vector<InvoiceLine>& lines = context.lines;
  // A credit invoice returns from this branch, so it never gets the advance invoice, payment or
  // full-credit fields set below.
  if (invoice.is_credit_note()) {
    view.credit_view = true;
    std::optional<std::vector<InvoiceLine>> original_lines;
    // An original_invoice of 0, or a row that get does not return, leaves the number empty and
    // original_lines unset, so the credit lines are printed alone.
    if (invoice.original_invoice != 0) {
      if (auto original = invoice_model().get(invoice.original_invoice)) {
        view.original_invoice_number = original->invoice_number;
        original_lines = lines_of(original->id);
      }
    }
    view.lines = credit_note_display_lines(lines, original_lines, view.language);
    view.subtotal = negative_money(invoice.subtotal);
    view.vat_total = negative_money(invoice.vat_total);
    view.total = negative_money(invoice.total);
    view.notes = credit_note_pdf_notes(invoice, view.language);
    // The breakdown runs over the credit invoice's own lines with its stored VAT total; only the
    // results are made negative, after grouping.
    view.vat_groups = pdf_vat_groups(lines, true, invoice.vat_total);
    for (PdfVatGroup& group : view.vat_groups) {
      group.taxable = negative_money(group.taxable);
      group.vat = negative_money(group.vat);
    }
    return view;
  }
  for (const InvoiceLine& line : lines) view.lines.push_back(display_of(line));
  view.subtotal = invoice.subtotal;
  view.vat_total = invoice.vat_total;
  view.total = invoice.total;
  view.notes = invoice.notes;
  view.vat_groups = pdf_vat_groups(lines, false, invoice.vat_total);
  // For a document that is not an advance invoice, this looks up the advance invoice converted
  // into it; if the query returns several, the first one names the source.
  if (!invoice.is_proforma()) {
    auto sources = invoice_model().list(framework::Query().where("converted_invoice", invoice.id));
    if (!sources.empty()) view.source_proforma_number = sources.front().invoice_number;
  }
  // A final invoice counts as paid only through its payment fact, while an advance invoice also
  // counts once its status is paid or converted.
  view.payment_recorded = has_payment_fact(invoice) ||
                          (invoice.is_proforma() &&
                           (invoice.status == STATUS_PAID || invoice.status == STATUS_CONVERTED));
  // Only a final invoice (not an advance or credit invoice) whose status is credited is marked
  // credited in full.
  view.credited_in_full =
      invoice.document_type == DOCUMENT_TYPE_INVOICE && invoice.status == STATUS_CREDITED;
  // The settling credits are listed only when no payment is recorded, limited to applicable credit
  // statuses and ordered by number, then id, so the order stays the same from one rendering to the
  // next.
  if (view.credited_in_full && !view.payment_recorded)
    for (const Invoice& credit : invoice_model().list(
             framework::Query()
                 .where("original_invoice", invoice.id)
                 .where("document_type", DOCUMENT_TYPE_CREDIT)
                 .where_in("status", status_values(APPLICABLE_CREDIT_NOTE_STATUSES))
                 .order_by({"invoice_number", "id"})))
      view.credited_in_full_by.push_back(credit.invoice_number);
  return view;
}

}  // namespace tarvelo::invoices
