// The display forms of the invoice pages.
#include "invoices/pages/invoice_page_data.h"

#include <cstdio>

#include "framework/dispatcher.h"
#include "products/decimal_fields.h"

namespace tarvelo::invoices {

std::string display_date(const std::optional<std::chrono::year_month_day>& date) {
  if (!date || !date->ok()) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(date->day()),
                static_cast<unsigned>(date->month()), static_cast<int>(date->year()));
  return text;
}

std::string display_money(const support::Decimal& value) {
  return products::LocalDecimalField::display(value, 2);
}

framework::TemplateData invoice_row_data(const framework::Request& request, const Invoice& invoice,
                                         const std::string& client_name) {
  return framework::TemplateData{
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
      {"status", invoice.status_badge_label()},
      {"status_value", invoice.status},
      {"status_label", invoice.status_badge_label()},
      {"status_class", invoice.status_badge_class()},
      {"delay", invoice.delay_display()},
      {"detail_url", framework::reverse(request, "invoice_detail", {invoice.id})},
      {"edit_url", framework::reverse(request, "invoice_update", {invoice.id})},
  };
}

}  // namespace tarvelo::invoices
