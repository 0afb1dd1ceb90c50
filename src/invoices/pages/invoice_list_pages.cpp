// The invoice list, the layout choice and the choice of an invoice to credit.
#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "db/connection.h"
#include "db/database.h"
#include "framework/dispatcher.h"
#include "framework/pagination.h"
#include "framework/query_dict.h"
#include "framework/templates.h"
#include "invoices/invoice.h"
#include "invoices/pages/invoice_list.h"
#include "invoices/pages/invoice_page_data.h"
#include "invoices/pages/pages.h"
#include "invoices/template_registry.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

using framework::TemplateData;

// Any of these type values in the query sends the layout step to advance-invoice creation; every
// other value, including none, goes to final-invoice creation.
inline constexpr std::string_view TEMPLATE_SELECT_PROFORMA_TYPES[] = {
    "proforma", "advance", "avansa-rekins", "avansa-rekini"};

// The layout of the newest document of `type`, so the layout step starts on
// the one last used; the default layout before the first document.
std::string last_used_layout(std::string_view type) {
  // The newest document is found by creation time, with id breaking ties, so two documents created
  // together still give one answer.
  auto row = db::connection().query_one(
      "SELECT selected_template FROM invoices_invoice WHERE document_type = ? "
      "ORDER BY created_at DESC, id DESC LIMIT 1",
      std::string(type));
  // When no document of the type exists, an empty id is passed. The returned descriptor's id is
  // used instead of the stored text.
  return get_template_by_id(row ? row->get_text(0) : std::string()).id;
}

// The documents of `ids`, in that order, as list rows.
TemplateData rows_for(const Request& request, const std::vector<std::int64_t>& ids,
                      const std::unordered_map<std::int64_t, std::string>& client_names) {
  TemplateData rows = TemplateData::list();
  // No ids means no query at all.
  if (ids.empty()) return rows;
  std::vector<db::Value> values(ids.begin(), ids.end());
  std::unordered_map<std::int64_t, Invoice> by_id;
  // All rows are loaded in one query. The map then restores the order of `ids`, which the query
  // does not keep.
  for (Invoice& invoice : invoice_model().list(framework::Query().where_in("id", values)))
    by_id.emplace(invoice.id, std::move(invoice));
  for (std::int64_t id : ids) {
    auto it = by_id.find(id);
    // An id whose document was not loaded is skipped instead of failing the page.
    if (it == by_id.end()) continue;
    auto name = client_names.find(id);
    rows.push_back(
        invoice_row_data(request, it->second, name == client_names.end() ? "" : name->second));
  }
  return rows;
}

bool static_file_exists(const Request& request, const std::string& relative) {
  // Without a dispatcher or a path there are no static roots to search.
  if (!request.dispatcher || relative.empty()) return false;
  for (const auto& root : request.dispatcher->config().static_roots) {
    std::error_code ec;
    // The error_code overload means an unreadable root counts as "not found" instead of throwing.
    if (std::filesystem::is_regular_file(root / relative, ec)) return true;
  }
  return false;
}

}  // namespace

Response invoice_list_view(Request& request) {
  const InvoiceListParams params = accept_list_params(
      request.query.value("status"), request.query.value("type"), request.query.value("q"),
      request.query.value("year"), request.query.value("month"));
  const auto today = support::local_today();
  framework::PageInfo info;
  std::vector<InvoiceListRow> rows;
  // The total is counted first so paginate can clamp the page. Only the page's rows are then read.
  info = framework::paginate(request, count_invoice_rows(params, today));
  // A page of length 0 skips the row query.
  if (info.length) rows = filtered_invoice_rows(params, today, info.length, info.offset);
  std::vector<std::int64_t> ids;
  std::unordered_map<std::int64_t, std::string> client_names;
  for (const InvoiceListRow& row : rows) {
    ids.push_back(row.id);
    // Client names are keyed by invoice id, so rows_for can attach a name without a second client
    // lookup.
    client_names.emplace(row.id, row.client_name);
  }
  TemplateData invoices = rows_for(request, ids, client_names);

  TemplateData page = framework::pagination_context(request, info, invoices);
  page["invoices"] = invoices;
  page["has_invoices"] = !ids.empty();
  page["active_page"] = "invoices";
  TemplateData& statuses = page["status_filters"] = TemplateData::list();
  for (const ListFilter& filter : STATUS_FILTERS())
    statuses.push_back(TemplateData{{"value", filter.value},
                                    {"label", filter.label},
                                    {"query", status_link_query(params, filter.value)},
                                    {"is_active", filter.value == params.status}});
  page["active_status_filter"] = params.status;
  // What the overdue and due-soon lists stand for: the money still owed.
  page["owed_total"] = params.status == "overdue" || params.status == "due_soon"
                           ? TemplateData(owed_totals_text(owed_totals(params, today)))
                           : TemplateData();
  TemplateData& types = page["document_type_filters"] = TemplateData::list();
  for (const ListFilter& filter : DOCUMENT_TYPE_FILTERS())
    types.push_back(TemplateData{{"value", filter.value},
                                 {"label", filter.label},
                                 {"query", type_link_query(params, filter.value)},
                                 {"is_active", filter.value == params.type}});
  page["active_document_type_filter"] = params.type;
  page["search_query"] = params.search;
  page["has_search"] = !params.search.empty();
  page["has_type_filter"] = !params.type.empty();
  page["has_status_filter"] = !params.status.empty();
  page["selected_year"] = params.year ? TemplateData(std::to_string(*params.year)) : TemplateData();
  page["selected_month"] =
      params.month ? TemplateData(std::to_string(*params.month)) : TemplateData();
  page["clear_search_query"] = clear_search_query(params);
  page["current_path"] = request.full_path();
  page["page_title"] = "Rēķini";
  page["list_heading"] = "Rēķini";
  page["create_url"] = framework::reverse(request, "invoice_template_select");
  page["advance_create_url"] =
      framework::reverse(request, "invoice_template_select") + "?type=avansa-rekini";
  page["credit_create_url"] = framework::reverse(request, "credit_source_select");
  return framework::render(request, "invoices/invoice_list.html", page);
}

Response invoice_template_select(Request& request) {
  const std::string type = support::trim(request.query.value("type"));
  // The test is an exact match on the trimmed type, so any other spelling falls back to final
  // invoices.
  const bool is_proforma = std::find(std::begin(TEMPLATE_SELECT_PROFORMA_TYPES),
                                     std::end(TEMPLATE_SELECT_PROFORMA_TYPES),
                                     type) != std::end(TEMPLATE_SELECT_PROFORMA_TYPES);
  const std::string target =
      framework::reverse(request, is_proforma ? "advance_invoice_create" : "invoice_create");
  const std::vector<LayoutDescriptor> layouts = get_invoice_templates();
  std::string chosen =
      last_used_layout(is_proforma ? DOCUMENT_TYPE_PROFORMA : DOCUMENT_TYPE_INVOICE);
  // The remembered layout is only preselected while it is active. Otherwise the first active
  // layout is chosen, and with none active nothing is preselected.
  if (std::none_of(layouts.begin(), layouts.end(),
                   [&](const LayoutDescriptor& l) { return l.is_active && l.id == chosen; })) {
    auto first = std::find_if(layouts.begin(), layouts.end(),
                              [](const LayoutDescriptor& l) { return l.is_active; });
    chosen = first == layouts.end() ? std::string() : first->id;
  }
  TemplateData templates = TemplateData::list();
  TemplateData preselected;
  for (const LayoutDescriptor& layout : layouts) {
    if (!layout.is_active) continue;
    // The preview image depends on both the layout and whether the document is an advance invoice.
    const std::string preview = get_template_preview_image(layout, is_proforma);
    framework::QueryDict query{{"template", layout.id}};
    // Each choice links to the creation page with the layout id encoded in the query.
    const std::string select_url = target + "?" + query.urlencode();
    if (layout.id == chosen)
      preselected =
          TemplateData{{"id", layout.id}, {"name", layout.name}, {"select_url", select_url}};
    templates.push_back(TemplateData{
        {"is_preselected", layout.id == chosen},
        {"id", layout.id},
        {"name", layout.name},
        {"description", layout.description},
        {"category", layout.category},
        {"category_label", layout.category_label},
        {"preview_image", preview},
        {"preview_url", "/static/" + preview},
        {"preview_exists", static_file_exists(request, preview)},
        {"select_url", select_url},
    });
  }
  const std::string title =
      is_proforma ? "Avansa rēķina noformējuma izvēle" : "Rēķina noformējuma izvēle";
  TemplateData page{
      {"templates", templates},     {"active_page", "invoices"},
      {"page_title", title},        {"page_heading", title},
      {"is_proforma", is_proforma}, {"back_url", framework::reverse(request, "invoice_list")},
      {"preselected", preselected}};
  return framework::render(request, "invoices/invoice_template_select.html", page);
}

Response credit_source_select_view(Request& request) {
  const std::string search = support::trim(request.query.value("q"));
  // Final invoices that may still be credited: not draft, cancelled or
  // credited, and no single credit invoice as large as themselves.
  std::vector<std::int64_t> ids;
  std::unordered_map<std::int64_t, std::string> names;
  const std::string folded = support::casefold(search);
  // Drafts, cancelled and credited invoices are excluded, as is any invoice that already has a
  // single credit invoice whose total is at least its own. Smaller credits leave it selectable.
  for (const db::Row& row : db::connection().query(
           "SELECT i.id, c.name, i.invoice_number FROM invoices_invoice i "
           "JOIN clients_client c ON c.id = i.client_id "
           "WHERE i.document_type = ? AND i.status NOT IN (?, ?, ?) "
           "AND NOT EXISTS (SELECT 1 FROM invoices_invoice k WHERE k.original_invoice_id = i.id "
           "AND k.document_type = ? AND k.total >= i.total) "
           "ORDER BY i.issue_date DESC, i.created_at DESC, i.id",
           std::string(DOCUMENT_TYPE_INVOICE), std::string(STATUS_DRAFT),
           std::string(STATUS_CANCELLED), std::string(STATUS_CREDITED),
           std::string(DOCUMENT_TYPE_CREDIT))) {
    const std::int64_t id = row.get_int(0);
    // The search is matched in C++ with case folding, against the invoice number or the client
    // name. An empty search keeps every row.
    if (!folded.empty() && support::casefold(row.get_text(2)).find(folded) == std::string::npos &&
        support::casefold(row.get_text(1)).find(folded) == std::string::npos)
      continue;
    ids.push_back(id);
    names.emplace(id, row.get_text(1));
  }
  // Pagination counts only the rows that survived the search filter, so the page numbers match
  // what is shown.
  const framework::PageInfo info = framework::paginate(request, ids.size());
  std::vector<std::int64_t> shown(
      ids.begin() + static_cast<std::ptrdiff_t>(info.offset),
      ids.begin() + static_cast<std::ptrdiff_t>(info.offset + info.length));
  TemplateData invoices = TemplateData::list();
  const TemplateData rows = rows_for(request, shown, names);
  for (TemplateData row : rows.items()) {
    // The credit link is built from the row's id, which is read back from the rendered row data as
    // text.
    row["credit_url"] = framework::reverse(request, "credit_invoice_create",
                                           {std::stoll(row.find("id")->as_string())});
    invoices.push_back(std::move(row));
  }
  TemplateData page = framework::pagination_context(request, info, invoices);
  page["invoices"] = invoices;
  page["has_invoices"] = !shown.empty();
  page["search_query"] = search;
  page["active_page"] = "invoices";
  page["page_title"] = "Izvēlies rēķinu kreditēšanai";
  page["back_url"] = framework::reverse(request, "invoice_list");
  return framework::render(request, "invoices/credit_source_select.html", page);
}

}  // namespace tarvelo::invoices
