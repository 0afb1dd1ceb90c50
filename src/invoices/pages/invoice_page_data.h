// How the invoice pages show a document: dates as DD.MM.YYYY, money with a
// comma and two places, and one document's row of the lists (number, client,
// dates, total, type and status badges, links).
//
// Reads the client through this thread's connection when it is not given.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "framework/request.h"
#include "framework/template_data.h"
#include "invoices/invoice.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

std::string display_date(const std::optional<std::chrono::year_month_day>& date);
std::string display_money(const support::Decimal& value);

// The badge text of `invoice`'s status: "Apmaksāts · daļēji kreditēts" for a
// paid final invoice credited in part (reads its credits), else the status's own.
std::string status_display(const Invoice& invoice);

// The list row of `invoice` (`client_name` given saves a query): id, pk,
// invoice_number, client, client_name, issue_date, due_date, total, currency,
// document_type, document_type_label, document_type_class, status,
// status_value, status_label, status_class, delay, detail_url, edit_url, and
// open_total (what an unpaid credited final invoice still owes; nothing
// otherwise).
framework::TemplateData invoice_row_data(const framework::Request& request, const Invoice& invoice,
                                         const std::string& client_name);

}  // namespace tarvelo::invoices
