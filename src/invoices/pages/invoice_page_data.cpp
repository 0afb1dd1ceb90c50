// The display forms of the invoice pages.
#include "invoices/pages/invoice_page_data.h"

#include <cstdio>

#include "framework/dispatcher.h"
#include "invoices/lifecycle/invoice_service.h"
#include "products/decimal_fields.h"

namespace tarvelo::invoices {

// Returns "" when the date is absent or not a real calendar date (for example day 30 of month 2).
// Otherwise it pads the day and month to two digits and the year to four. The 16-byte buffer holds
// even a negative five-digit year.
std::string display_date(const std::optional<std::chrono::year_month_day>& date) {
  if (!date || !date->ok()) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(date->day()),
                static_cast<unsigned>(date->month()), static_cast<int>(date->year()));
  return text;
}

// Money uses the same two-place display as the decimal form fields, so list totals match what the
// inputs show.
std::string display_money(const support::Decimal& value) {
  return products::LocalDecimalField::display(value, 2);
}

// The status a document's badge shows: a paid final invoice that was credited
// in part stays paid and says both.
std::string status_display(const Invoice& invoice) {
  // The combined badge applies only to a paid final invoice whose credited total is above zero, so
  // this reads its credits. Every other document keeps its own status label.
  if (invoice.document_type == DOCUMENT_TYPE_INVOICE && invoice.status == STATUS_PAID &&
      credited_total_for_invoice(invoice) > support::Decimal())
    return "Apmaksāts · daļēji kreditēts";
  return invoice.status_badge_label();
}

// What an unpaid final invoice still owes once credited: nothing for any
// other document, nor for one without credits (its total says it).
framework::TemplateData open_total_data(const Invoice& invoice) {
  // An advance invoice, a final invoice with a recorded payment, or a paid or cancelled one gets
  // an empty value, and the row shows no open amount.
  if (invoice.document_type != DOCUMENT_TYPE_INVOICE || invoice.paid_at ||
      invoice.status == STATUS_PAID || invoice.status == STATUS_CANCELLED)
    return {};
  const support::Decimal open = open_amount(invoice);
  // An open amount at or above the total means no credit lowered it, so nothing extra is shown. If
  // open_amount gives 70 against a total of 100, the row shows 70 in money form.
  if (open >= invoice.total) return {};
  // A negative open amount is shown as zero.
  return display_money(open < support::Decimal() ? support::Decimal() : open);
}

// `client_name` is used as given for both client keys. Several keys repeat one value so templates
// can use either name: id and pk, document_type and document_type_label, status and status_label.
framework::TemplateData invoice_row_data(const framework::Request& request, const Invoice& invoice,
                                         const std::string& client_name) {
  const std::string status = status_display(invoice);
  return framework::TemplateData{
      {"open_total", open_total_data(invoice)},
      {"id", invoice.id},
      {"pk", invoice.id},
      {"invoice_number", invoice.invoice_number},
      {"client", client_name},
      {"client_name", client_name},
      {"issue_date", display_date(invoice.issue_date)},
      {"due_date", display_date(invoice.due_date)},
      {"total", display_money(invoice.total)},
      {"currency", invoice.currency},
      {"document_type", invoice.document_type_label()},
      {"document_type_value", invoice.document_type},
      {"document_type_label", invoice.document_type_label()},
      {"document_type_class", invoice.document_type_badge_class()},
      {"document_type_icon", invoice.document_type_icon()},
      {"status", status},
      {"status_value", invoice.status},
      {"status_label", status},
      {"status_class", invoice.status_badge_class()},
      {"delay", invoice.delay_display()},
      {"detail_url", framework::reverse(request, "invoice_detail", {invoice.id})},
      {"edit_url", framework::reverse(request, "invoice_update", {invoice.id})},
  };
}

}  // namespace tarvelo::invoices
