// The dashboard, overdue, reports and report PDF pages.
#include "services/reports/report_pages.h"

#include <fstream>

#include "core/document_storage.h"
#include "db/database.h"
#include "framework/dispatcher.h"
#include "framework/json_response.h"
#include "framework/messages.h"
#include "framework/pagination.h"
#include "framework/redirects.h"
#include "framework/templates.h"
#include "invoices/pdf_style/pdf_errors.h"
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
// conditions are written as here.
constexpr const char* kOverdueWhere =
    "WHERE i.document_type = 'invoice' AND i.due_date < ? "
    "AND i.status NOT IN ('paid', 'cancelled') AND i.paid_at IS NULL ";

TemplateData overdue_row(const framework::Request& request, const invoices::Invoice& d,
                         const ClientNames& names) {
  auto name = names.find(d.client);
  return TemplateData{{"pk", d.id},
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
  // The count from the kept figures (per type, issue date, status and due
  // date), less the open invoices with a payment time (inv_open_paid_at_idx):
  // a few groups, not every overdue invoice.
  const std::int64_t grouped =
      db::connection()
          .query_one(
              "SELECT COALESCE(SUM(document_count), 0) FROM invoices_invoicefigure "
              "WHERE document_type = 'invoice' AND due_date < ? "
              "AND status NOT IN ('paid', 'cancelled')",
              today)
          ->get_int(0);
  const std::int64_t paid_at =
      db::connection()
          .query_one(
              "SELECT COUNT(*) FROM invoices_invoice INDEXED BY inv_open_paid_at_idx "
              "WHERE document_type = 'invoice' AND status NOT IN ('paid', 'cancelled') "
              "AND paid_at IS NOT NULL AND due_date < ?",
              today)
          ->get_int(0);
  const std::size_t total = static_cast<std::size_t>(grouped - paid_at);
  const framework::PageInfo page = framework::paginate(request, total);
  // The page's ids from the order index of the open invoices alone, then
  // only the page's documents whole (sorting every overdue document whole
  // would grow with the history).
  constexpr const char* kOrder = "ORDER BY i.issue_date DESC, i.created_at DESC, i.id DESC ";
  std::vector<std::int64_t> ids;
  for (const db::Row& row : db::connection().query(
           std::string("SELECT i.id FROM invoices_invoice i ") + kOverdueWhere + kOrder +
               "LIMIT ? OFFSET ?",
           today, static_cast<std::int64_t>(page.length), static_cast<std::int64_t>(page.offset)))
    ids.push_back(row.get_int(0));
  ClientNames names;
  const auto docs =
      select_documents(std::string("WHERE i.id IN (SELECT value FROM json_each(?)) ") + kOrder,
                       {json_id_array(ids)}, names);
  TemplateData rows = TemplateData::list();
  for (const auto& d : docs) rows.push_back(overdue_row(request, d, names));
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
  return framework::render(request, "invoices/invoice_list.html", ctx);
}

Response reports(framework::Request& request) {
  const auto today = support::riga_today();
  const ReportPeriod period = ReportPeriod::from_query(request.query, today);
  const FinancialReportData data = build_financial_report_data(period, today);
  const ProductSalesReport products =
      build_product_sales_report(period, request.query.value("product_sort"));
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
    if (!is_background(request)) file = core::ensure_managed_document_file(file);
  } catch (const core::DocumentStorageError& e) {
    return storage_failure(request, e.what());
  } catch (const invoices::InvoicePdfValidationError& e) {
    // Missing font files: the same answer, with the font message.
    return storage_failure(request, e.what());
  }
  if (is_background(request)) {
    nlohmann::ordered_json body = core::saved_document_payload(file, "report");
    body["message"] = "Atskaite saglabāta.";
    return framework::json_response(body);
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Response::attachment(std::move(bytes), "application/pdf",
                              core::safe_response_filename(file.filename().string(), "report.pdf"));
}

}  // namespace tarvelo::services
