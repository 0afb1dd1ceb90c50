// Snapshots of a document's figures and content, and the marks of stored
// files made before the last change.
#include "invoices/issued_documents.h"

#include <vector>

#include "invoices/invoice_einvoice_metadata.h"
#include "invoices/invoice_line.h"
#include "support/clock.h"

namespace tarvelo::invoices {

namespace {

// Fields joined with a separator that no typed text holds.
class Snapshot {
 public:
  // Each value is followed by the separator, so an empty field still takes a slot:
  // add("a").add("") ends in two separators and differs from add("").add("a").
  Snapshot& add(const std::string& value) {
    text_ += value;
    text_ += '\x1f';
    return *this;
  }
  Snapshot& add(const support::Decimal& value) { return add(value.to_string()); }
  Snapshot& add(std::int64_t value) { return add(std::to_string(value)); }
  // A missing date is written as an empty field, so a set date and an unset date never give the
  // same text.
  Snapshot& add(const std::optional<std::chrono::year_month_day>& date) {
    return add(date ? support::format_iso_date(*date) : std::string());
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

// Reads the document's lines by id through lines_of, then builds the same text as the form that
// takes the lines.
std::string document_figures(const Invoice& document) {
  return document_figures(document, lines_of(document.id));
}

std::string document_figures(const Invoice& document, const std::vector<InvoiceLine>& lines) {
  Snapshot s;
  // The issue date is wrapped in an optional so it takes the date overload, as the due date does;
  // the document's own fields go first, in a fixed order, so that equal texts can only come from
  // equal figures.
  s.add(document.client)
      .add(std::optional(document.issue_date))
      .add(document.due_date)
      .add(document.currency)
      .add(document.subtotal)
      .add(document.vat_total)
      .add(document.total);
  for (const InvoiceLine& line : lines) {
    // A "line" field opens each line's group, so one line's fields stay apart from the next, and
    // the order counts: the same lines in another order give another text.
    s.add("line")
        .add(line.id)
        .add(line.original_line)
        .add(line.description)
        .add(line.quantity)
        .add(line.unit)
        .add(line.unit_code)
        .add(line.unit_price)
        .add(line.vat_rate)
        .add(line.vat_category)
        .add(line.vat_reference)
        .add(line.vat_reference_custom)
        .add(line.credit_correction_type)
        .add(line.credit_return_quantity)
        .add(line.credit_new_unit_price ? line.credit_new_unit_price->to_string() : "")
        .add(line.credit_discount_percent ? line.credit_discount_percent->to_string() : "")
        .add(line.line_subtotal)
        .add(line.line_vat)
        .add(line.line_total);
  }
  return s.text();
}

std::string document_content(const Invoice& document) {
  return document_content(document, lines_of(document.id));
}

std::string document_content(const Invoice& document, const std::vector<InvoiceLine>& lines) {
  Snapshot s;
  // The whole figures text goes in as one field, so any change of a figure changes the content
  // too.
  s.add(document_figures(document, lines))
      .add(document.notes)
      .add(document.selected_template)
      .add(document.bank_account_label)
      .add(document.bank_name)
      .add(document.bank_iban)
      .add(document.bank_swift)
      .add(document.credit_reason)
      .add(document.credit_reason_other);
  // References are added only when the document has e-invoice metadata; with none, nothing follows
  // the credit reason, which gives a different text from five empty references.
  if (auto refs = einvoice_metadata_or_none(document))
    s.add(refs->buyer_reference)
        .add(refs->order_reference)
        .add(refs->contract_reference)
        .add(refs->project_reference)
        .add(refs->accounting_cost);
  return s.text();
}

// A final invoice gets its own text that points to a credit invoice; every other type gets its
// type label followed by the common sentence.
std::string issued_document_edit_refusal(const Invoice& document) {
  if (document.document_type == DOCUMENT_TYPE_INVOICE)
    return "Izrakstītam rēķinam vairs nevar labot rindas, summas, klientu, datumus un valūtu. "
           "Lai koriģētu summu, izveido kredītrēķinu; piezīmes, noformējumu un e-rēķina "
           "atsauces vari labot.";
  return document.document_type_label() +
         " ir izrakstīts: tā rindas, summas, klientu, datumus un valūtu vairs nevar labot.";
}

// Only the flags of files the row names are set; a flag that is already set is never cleared here.
void mark_document_files_out_of_date(Invoice& document) {
  if (!document.pdf_file.empty()) document.pdf_out_of_date = true;
  if (!document.xml_file.empty()) document.xml_out_of_date = true;
}

}  // namespace tarvelo::invoices
