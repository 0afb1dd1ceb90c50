// What counts as handed out and issued, snapshots of a document's figures
// and content, and the marks of stored files made before the last change.
#include "invoices/lifecycle/issued_documents.h"

#include <vector>

#include "core/document_storage.h"
#include "core/profile_storage.h"
#include "db/database.h"
#include "framework/model_query.h"
#include "invoices/financial_status.h"
#include "invoices/invoice_einvoice_metadata.h"
#include "invoices/invoice_line.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "support/clock.h"

namespace tarvelo::invoices {

namespace {

// Fields joined with a separator that no typed text holds.
class Snapshot {
 public:
  // Each value is followed by the 0x1f unit separator, so adjacent fields cannot run together:
  // ("ab", "c") and ("a", "bc") give different texts. An empty value still leaves its separator.
  Snapshot& add(const std::string& value) {
    text_ += value;
    text_ += '\x1f';
    return *this;
  }
  Snapshot& add(const support::Decimal& value) { return add(value.to_string()); }
  Snapshot& add(std::int64_t value) { return add(std::to_string(value)); }
  // An absent date adds an empty field, so the positions of later fields stay aligned.
  Snapshot& add(const std::optional<std::chrono::year_month_day>& date) {
    return add(date ? support::format_iso_date(*date) : std::string());
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Only ASCII letters, digits, dot, underscore and hyphen are kept as they are.
bool is_file_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// The number as the PDF writer puts it into a file name: every run of other
// characters one hyphen, none at either end.
std::string cleaned_number(std::string_view number) {
  // Every other character opens a hyphen unless the output already ends in one, and a hyphen from
  // the input counts too. So "A-/B" gives "A-B", and " / A " builds "-A-", which the trim below
  // turns into "A".
  std::string out;
  for (char c : number) {
    if (is_file_name_char(c)) {
      out += c;
    } else if (out.empty() || out.back() != '-') {
      out += '-';
    }
  }
  const auto first = out.find_first_not_of('-');
  // A number made only of hyphens, or empty, gives "".
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

}  // namespace

std::string invoice_pdf_file_name(std::string_view document_number, std::string_view language) {
  // The cleaned number goes in with the fallback stem "invoice". The language is then applied to
  // the whole "stem.pdf" name.
  const std::string stem = core::safe_document_filename(cleaned_number(document_number), "invoice");
  return pdf_filename_with_language(stem + ".pdf", language);
}

std::string invoice_pdf_file_name(const Invoice& document, std::string_view language) {
  std::string prefix;
  // The prefix depends on the document's kind; a final invoice gets none.
  if (document.is_credit_note()) prefix = "kreditrekins_";
  if (document.is_proforma()) prefix = "avansa_rekins_";
  return prefix + invoice_pdf_file_name(document.invoice_number, language);
}

std::vector<std::filesystem::path> expected_pdf_files(const Invoice& document) {
  std::vector<std::filesystem::path> files;
  // Without a valid issue date no path is built, since the export folder depends on that date.
  if (!document.issue_date.ok()) return files;
  // Latvian comes before English, and both profile paths come before both documents-folder paths.
  // A path that cannot be formed is left out, so the list holds between zero and four entries.
  const std::string names[] = {invoice_pdf_file_name(document, "lv"),
                               invoice_pdf_file_name(document, "en")};
  for (const std::string& name : names) {
    try {
      files.push_back(core::profile_path_for_relative(core::managed_invoice_pdf_relative_name(
          document.document_type, name, document.issue_date)));
    } catch (const std::exception&) {
      // No profile to look in: nothing written there either.
    }
  }
  for (const std::string& name : names) {
    try {
      files.push_back(core::document_path(name));
    } catch (const std::exception&) {
      // No documents folder (or an unusable one): no copy went there.
    }
  }
  return files;
}

bool document_files_made(const Invoice& document) {
  return !document.pdf_file.empty() || !document.xml_file.empty();
}

bool is_handed_out(const Invoice& document) {
  // Paid, converted and credited statuses, or a recorded payment, hand out any kind of document.
  // "Sent" counts only outside advance invoices. The delivery-note query runs last and only for a
  // final invoice.
  const std::string& status = document.status;
  if (status == STATUS_PAID || status == STATUS_CONVERTED || status == STATUS_PARTIALLY_CREDITED ||
      status == STATUS_CREDITED || document.paid_at.has_value())
    return true;
  if (status == STATUS_SENT && !document.is_proforma()) return true;
  // The goods of a final invoice went out with its delivery note.
  return document.document_type == DOCUMENT_TYPE_INVOICE && has_active_delivery_note(document.id);
}

bool is_issued_document(const Invoice& document) {
  // A cancelled document is issued without being handed out, so its figures stay locked.
  if (document.status == STATUS_CANCELLED) return true;
  return is_handed_out(document);
}

bool files_made_not_handed_out(const Invoice& document) {
  return files_made_not_handed_out(document, is_issued_document(document));
}

// Taking `issued` from the caller avoids deciding it again, which for a final invoice can mean
// another delivery-note query.
bool files_made_not_handed_out(const Invoice& document, bool issued) {
  return document_files_made(document) && !issued;
}

std::vector<Invoice> handed_out_credits(const Invoice& original) {
  std::vector<Invoice> out;
  // An unsaved original (id 0) has no credits, so the list is returned empty without a query.
  if (original.id == 0) return out;
  // The query narrows the list to credit invoices of this original in an applicable status,
  // ordered by number and then id. is_handed_out then drops those that never reached the buyer,
  // such as prepared ones.
  for (Invoice& credit :
       invoice_model().list(framework::Query()
                                .where("original_invoice", original.id)
                                .where("document_type", DOCUMENT_TYPE_CREDIT)
                                .where_in("status", status_values(APPLICABLE_CREDIT_NOTE_STATUSES))
                                .order_by({"invoice_number", "id"})))
    if (is_handed_out(credit)) out.push_back(credit);
  return out;
}

std::string document_figures(const Invoice& document) {
  return document_figures(document, lines_of(document.id));
}

std::string document_figures(const Invoice& document, const std::vector<InvoiceLine>& lines) {
  // The field order is fixed, and each line starts with the "line" marker. A change in any field,
  // in line order or in line count changes the text.
  Snapshot s;
  // issue_date is wrapped in an optional so it uses the date overload, with the same format as
  // due_date.
  s.add(document.client)
      .add(std::optional(document.issue_date))
      .add(document.due_date)
      .add(document.currency)
      .add(document.subtotal)
      .add(document.vat_total)
      .add(document.total);
  for (const InvoiceLine& line : lines) {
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
  // The figures text is embedded as one field, so equal content always implies equal figures.
  s.add(document_figures(document, lines))
      .add(document.notes)
      .add(document.selected_template)
      .add(document.bank_account_label)
      .add(document.bank_name)
      .add(document.bank_iban)
      .add(document.bank_swift)
      .add(document.credit_reason)
      .add(document.credit_reason_other);
  // The e-invoice references are added only when the document has metadata; without it, nothing is
  // appended.
  if (auto refs = einvoice_metadata_or_none(document))
    s.add(refs->buyer_reference)
        .add(refs->order_reference)
        .add(refs->contract_reference)
        .add(refs->project_reference)
        .add(refs->accounting_cost);
  return s.text();
}

std::string issued_document_edit_refusal(const Invoice& document) {
  // The message depends on the kind of document: final invoice, credit invoice, or any other type,
  // which is named by its label.
  if (document.document_type == DOCUMENT_TYPE_INVOICE)
    return "Izrakstītam rēķinam vairs nevar labot rindas, summas, klientu, datumus un valūtu. "
           "Lai koriģētu summu, izveido kredītrēķinu; piezīmes, noformējumu un e-rēķina "
           "atsauces vari labot.";
  if (document.is_credit_note())
    return "Kredītrēķins ir nodots pircējam (tā statuss ir “Nosūtīts”): tā rindas, summas, "
           "klientu, datumus un valūtu vairs nevar labot. Ja rēķins jākoriģē vēl, izveido jaunu "
           "kredītrēķinu par atlikušo summu; piezīmes, noformējumu un kreditēšanas iemeslu vari "
           "labot.";
  return document.document_type_label() +
         " ir izrakstīts: tā rindas, summas, klientu, datumus un valūtu vairs nevar labot.";
}

void mark_document_files_out_of_date(Invoice& document) {
  // A document with neither file returns before any database work, so its notice row is kept.
  if (document.pdf_file.empty() && document.xml_file.empty()) return;
  if (!document.pdf_file.empty()) document.pdf_out_of_date = true;
  if (!document.xml_file.empty()) document.xml_out_of_date = true;
  // An unsaved document has no notice row, so the delete runs only once the document has an id.
  if (document.id)
    db::connection().execute("DELETE FROM invoices_invoicefilenotice WHERE invoice_id = ?",
                             document.id);
}

std::string files_out_of_date_notice(const Invoice& document) {
  if (document.id == 0) return {};
  const auto row = db::connection().query_one(
      "SELECT reason FROM invoices_invoicefilenotice WHERE invoice_id = ?", document.id);
  // An unsaved document, or one with no notice row, gives "".
  return row ? row->get_text(0) : std::string();
}

void settle_files_out_of_date_notice(const Invoice& document) {
  if (document.id == 0) return;
  // The notice stays while any stored file is still marked out of date. For example, a remade PDF
  // with an XML still marked keeps it.
  if ((document.pdf_out_of_date && !document.pdf_file.empty()) ||
      (document.xml_out_of_date && !document.xml_file.empty()))
    return;
  db::connection().execute("DELETE FROM invoices_invoicefilenotice WHERE invoice_id = ?",
                           document.id);
}

}  // namespace tarvelo::invoices
