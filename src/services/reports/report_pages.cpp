// The dashboard, overdue, reports and report PDF pages.
#include "services/reports/report_pages.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "core/document_storage.h"
#include "db/database.h"
#include "framework/dispatcher.h"
#include "framework/json_response.h"
#include "framework/messages.h"
#include "framework/pagination.h"
#include "framework/redirects.h"
#include "framework/templates.h"
#include "invoices/financial_status.h"
#include "invoices/pages/invoice_list.h"
#include "invoices/pdf_style/pdf_errors.h"
#include "invoices/unpaid_set.h"
#include "services/reports/dashboard_service.h"
#include "services/reports/financial_report_data.h"
#include "services/reports/product_sales_report.h"
#include "services/reports/report_documents.h"
#include "services/reports/report_format.h"
#include "services/reports/report_pdf.h"
#include "services/reports/report_template_data.h"
#include "support/clock.h"

namespace tarvelo::services {

namespace {

using framework::Response;
using framework::TemplateData;

// inv_overdue_due_idx and inv_overdue_order_idx hold these invoices; their
// conditions are written as here. The list shows the overdue set of the
// dashboard and the reports (unpaid final invoices past their due date):
// drafts and credited invoices are not among them.
const std::string& overdue_where() {
  // The static string is built once, on the first call; function-local static initialisation is
  // thread-safe in C++. The list query and the page count share this WHERE text.
  static const std::string sql = "WHERE i.document_type = 'invoice' AND i.due_date < ? AND " +
                                 invoices::overdue_index_status_sql("i") + " AND " +
                                 invoices::unpaid_final_invoice_sql("i") + " ";
  return sql;
}

// The overdue invoices' number and what they still owe per currency, from
// the kept figures (per type, issue date, status, due date and currency),
// less the applicable credits of the credited ones (inv_applicable_credit_idx):
// a few groups and the credited invoices, not every overdue invoice.
struct OverdueFigures {
  std::int64_t count = 0;
  std::map<std::string, std::int64_t> owed;  // currency -> cents
};

// Works in two passes. The first sums the stored figures grouped by currency. The second corrects
// them for each credited overdue invoice, so only invoices that have credits are read one by one.
OverdueFigures overdue_figures(const std::string& today) {
  OverdueFigures f;
  db::Connection& conn = db::connection();
  for (const db::Row& row :
       conn.query("SELECT currency, COALESCE(SUM(document_count), 0), COALESCE(SUM(total), 0) "
                  "FROM invoices_invoicefigure WHERE document_type = 'invoice' AND due_date < ? "
                  "AND " +
                      invoices::unpaid_final_status_sql("") + " GROUP BY currency",
                  today)) {
    // document_count comes from the stored figures, so one row may stand for many invoices. The
    // owed amounts stay in minor units per currency.
    f.count += row.get_int(1);
    f.owed[row.get_text(0)] += row.get_int(2);
  }
  // An invoice whose credits reach its total owes nothing and is not listed.
  // CROSS JOIN keeps the credits outside: they are few, the overdue many.
  for (const db::Row& row : conn.query(
           "SELECT i.currency, i.total, c.credited FROM (SELECT original_invoice_id AS id, "
           "SUM(total) AS credited FROM invoices_invoice INDEXED BY inv_applicable_credit_idx "
           "WHERE document_type = 'credit' AND " +
               invoices::applicable_credit_status_sql("") +
               " GROUP BY original_invoice_id) c CROSS JOIN invoices_invoice i ON i.id = c.id "
               "WHERE i.document_type = 'invoice' AND i.due_date < ? AND " +
               invoices::overdue_index_status_sql("i") + " AND " +
               invoices::unpaid_final_status_sql("i"),
           today)) {
    // Invoices with a zero or negative total are left as the first pass counted them, because the
    // list shows them unchanged.
    const std::int64_t total = row.get_int(1), credited = row.get_int(2);
    if (total <= 0) continue;  // counted as it stands, as the list shows it
    // The reduction is capped at the invoice total. A 100.00 invoice credited 120.00 lowers owed
    // by 100.00, not 120.00, and leaves the count (next line) one smaller.
    f.owed[row.get_text(0)] -= std::min(total, credited);
    if (credited >= total) --f.count;
  }
  return f;
}

// The home currency always comes first, even at 0.00. Other currencies follow in code order, and
// only when non-zero.
std::string owed_text(const OverdueFigures& f) {
  std::vector<invoices::CurrencyTotal> totals = {
      {std::string(invoices::HOME_CURRENCY), zero_money()}};
  for (const auto& [currency, cents] : f.owed) {
    if (currency == invoices::HOME_CURRENCY)
      totals.front().amount = support::Decimal::from_minor(cents, 2);
    else if (cents != 0)
      totals.push_back({currency, support::Decimal::from_minor(cents, 2)});
  }
  return invoices::owed_totals_text(totals);
}

TemplateData overdue_row(const framework::Request& request, const invoices::Invoice& d,
                         const ClientNames& names, const support::Decimal& credited) {
  // A client missing from names shows an empty client cell instead of failing.
  auto name = names.find(d.client);
  // The amount still open after applicable credits. It is shown only when some credit exists, and
  // it is clamped at 0.00 when the credits exceed the total.
  const support::Decimal open = d.total - credited;
  return TemplateData{
      {"pk", d.id},
      {"open_total", credited > support::Decimal() ? TemplateData(page_money_display(
                                                         open < zero_money() ? zero_money() : open))
                                                   : TemplateData()},
      {"detail_url", framework::reverse(request, "invoice_detail", {d.id})},
      {"invoice_number", d.invoice_number},
      {"client", name == names.end() ? std::string() : name->second},
      {"issue_date", dotted_date(d.issue_date)},
      {"due_date", d.due_date ? dotted_date(*d.due_date) : std::string()},
      {"total", page_money_display(d.total)},
      {"currency", d.currency},
      {"document_type", d.document_type_label()},
      {"document_type_class", d.document_type_badge_class()},
      {"status", d.status_badge_label()},
      {"status_class", d.status_badge_class()},
      {"delay", d.delay_display()}};
}

bool is_background(const framework::Request& request) {
  return request.headers.get("X-Requested-With") == "XMLHttpRequest";
}

// A background request gets a JSON 400 carrying the storage or font message in errors. A normal
// request gets the message as a flash and a redirect back to the reports page.
Response storage_failure(framework::Request& request, const std::string& message) {
  if (is_background(request)) {
    nlohmann::ordered_json body = {{"success", false},
                                   {"document_type", "report"},
                                   {"message", "Atskaiti neizdevās saglabāt."},
                                   {"errors", nlohmann::ordered_json::array({message})}};
    return framework::json_response(body, 400);
  }
  framework::flash_error(request, message);
  return framework::redirect_to(request, "reports");
}

}  // namespace

Response dashboard_page(framework::Request& request) {
  TemplateData context = dashboard_context(request.query);
  // The dashboard leads on: to a new invoice, and from its overdue figures to
  // the overdue list.
  const std::string overdue = framework::reverse(request, "overdue_invoices");
  context["overdue_url"] = overdue;
  context["new_invoice_url"] = framework::reverse(request, "invoice_template_select");
  TemplateData kpis = TemplateData::list();
  // Each card is copied, given a URL when it names a route, and pushed into a new list, which then
  // replaces the old one.
  for (TemplateData card : context["kpis"].items()) {
    if (const TemplateData* route = card.find("detail_route"))
      card["detail_url"] = framework::reverse(request, route->as_string());
    kpis.push_back(std::move(card));
  }
  context["kpis"] = kpis;
  // Every listed document opens its page.
  for (const char* list : {"recent_documents", "unpaid_invoices", "latest_proformas"}) {
    TemplateData rows = TemplateData::list();
    for (TemplateData row : context[list].items()) {
      // The pk is held as text in the context and turned back into an integer id for the URL.
      row["detail_url"] =
          framework::reverse(request, "invoice_detail", {std::stoll(row.find("pk")->as_string())});
      rows.push_back(std::move(row));
    }
    context[list] = rows;
  }
  return framework::render(request, "dashboard.html", context);
}

Response overdue_invoices(framework::Request& request) {
  // The UTC date, not the Riga one: the list follows the overdue-day counts.
  const std::string today = iso(support::utc_today());
  const OverdueFigures figures = overdue_figures(today);
  // The count is clamped at zero before the size_t conversion, so a negative figure cannot wrap
  // into a huge page count.
  const std::size_t total = static_cast<std::size_t>(std::max<std::int64_t>(figures.count, 0));
  const framework::PageInfo page = framework::paginate(request, total);
  // The page's ids from the order index of the open invoices alone, then
  // only the page's documents whole (sorting every overdue document whole
  // would grow with the history).
  constexpr const char* kOrder = "ORDER BY i.issue_date DESC, i.created_at DESC, i.id DESC ";
  std::vector<std::int64_t> ids;
  // Reads only the ids of the requested page, using the pagination's length and offset with the
  // same overdue condition that the figures use.
  for (const db::Row& row : db::connection().query(
           std::string("SELECT i.id FROM invoices_invoice i ") + overdue_where() + kOrder +
               "LIMIT ? OFFSET ?",
           today, static_cast<std::int64_t>(page.length), static_cast<std::int64_t>(page.offset)))
    ids.push_back(row.get_int(0));
  ClientNames names;
  // The ids are passed as one JSON array expanded by json_each. The same ORDER BY keeps the full
  // documents in page order, since IN alone does not preserve it.
  const auto docs =
      select_documents(std::string("WHERE i.id IN (SELECT value FROM json_each(?)) ") + kOrder,
                       {json_id_array(ids)}, names);
  // Credit sums are fetched only for this page's ids. Invoices with no applicable credit have no
  // entry here.
  std::map<std::int64_t, support::Decimal> credited;
  for (const db::Row& row :
       db::connection().query("SELECT original_invoice_id, SUM(total) FROM invoices_invoice "
                              "INDEXED BY inv_applicable_credit_idx WHERE document_type = 'credit' "
                              "AND " +
                                  invoices::applicable_credit_status_sql("") +
                                  " AND original_invoice_id IN (SELECT value FROM json_each(?)) "
                                  "GROUP BY original_invoice_id",
                              json_id_array(ids)))
    credited[row.get_int(0)] = support::Decimal::from_minor(row.get_int(1), 2);
  TemplateData rows = TemplateData::list();
  for (const auto& d : docs) {
    auto it = credited.find(d.id);
    // A missing credit entry becomes 0.00, which leaves open_total empty in the row.
    rows.push_back(
        overdue_row(request, d, names, it == credited.end() ? zero_money() : it->second));
  }
  // The shared invoice list template is reused. The search, year, month and status filter slots
  // are filled with empty values, and the search box is hidden.
  TemplateData ctx = framework::pagination_context(request, page, rows);
  ctx["invoices"] = rows;
  ctx["active_page"] = "overdue";
  ctx["page_title"] = "Kavētie rēķini";
  ctx["list_heading"] = "Kavētie rēķini";
  ctx["list_eyebrow"] = "Apmaksas kontrole";
  ctx["list_description"] =
      "Rēķini, kuru apmaksas termiņš ir beidzies un statuss nav “Apmaksāts” vai “Atcelts”.";
  ctx["status_filters"] = TemplateData::list();
  ctx["active_status_filter"] = "overdue";
  ctx["search_query"] = "";
  ctx["selected_year"] = "";
  ctx["selected_month"] = "";
  ctx["current_path"] = request.full_path();
  ctx["hide_search"] = true;
  ctx["owed_total"] = owed_text(figures);
  return framework::render(request, "invoices/invoice_list.html", ctx);
}

Response reports(framework::Request& request) {
  // The reports page takes today's date in Riga, unlike the overdue list, which uses the UTC date.
  const auto today = support::riga_today();
  const ReportPeriod period = ReportPeriod::from_query(request.query, today);
  const FinancialReportData data = build_financial_report_data(period, today);
  const ProductSalesReport products =
      build_product_sales_report(period, request.query.value("product_sort"));
  // Counts only active clients. query_one is dereferenced directly, relying on COUNT(*) always
  // returning one row.
  const std::int64_t clients =
      db::connection()
          .query_one("SELECT COUNT(*) FROM clients_client WHERE is_active = 1")
          ->get_int(0);
  return framework::render(request, "reports.html",
                           reports_context(data, products, clients, today));
}

Response reports_pdf(framework::Request& request) {
  const ReportPeriod period = ReportPeriod::from_query(request.query, support::riga_today());
  std::filesystem::path file;
  try {
    file = build_financial_report_pdf(period);
    // Only a download request passes the file through ensure_managed_document_file; a background
    // request uses the built path as it is.
    if (!is_background(request)) file = core::ensure_managed_document_file(file);
  } catch (const core::DocumentStorageError& e) {
    return storage_failure(request, e.what());
  } catch (const invoices::InvoicePdfValidationError& e) {
    // Missing font files: the same answer, with the font message.
    return storage_failure(request, e.what());
  }
  // A background request receives the saved-document payload with a success message instead of the
  // PDF bytes.
  if (is_background(request)) {
    nlohmann::ordered_json body = core::saved_document_payload(file, "report");
    body["message"] = "Atskaite saglabāta.";
    return framework::json_response(body);
  }
  std::ifstream in(file, std::ios::binary);
  // Reads the whole file into memory to send it as the attachment body.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The filename is passed through safe_response_filename, with "report.pdf" as the fallback.
  return Response::attachment(std::move(bytes), "application/pdf",
                              core::safe_response_filename(file.filename().string(), "report.pdf"));
}

}  // namespace tarvelo::services
