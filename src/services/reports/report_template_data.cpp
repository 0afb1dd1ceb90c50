// The reports page's context.
#include "services/reports/report_template_data.h"

#include <algorithm>

#include "services/reports/report_chart.h"
#include "services/reports/report_format.h"
#include "services/reports/report_pdf_format.h"
#include "services/reports/summary_template_data.h"
#include "support/latvian_plural.h"

namespace tarvelo::services {

namespace {

using framework::TemplateData;
using support::Decimal;

// A missing date becomes an empty text, so the template shows a blank instead of a date.
std::string date_text(const std::optional<std::chrono::year_month_day>& date) {
  return date ? dotted_date(*date) : std::string();
}

// Used both for the clients with active advances and for the top clients. The count is passed as a
// number, while the sum gets the pages' money form.
TemplateData client_rows(const std::vector<ClientTotalRow>& rows) {
  TemplateData list = TemplateData::list();
  for (const auto& r : rows)
    list.push_back(TemplateData{{"client__name", r.client__name},
                                {"total_sum", page_money_display(r.total_sum)},
                                {"invoice_count", r.invoice_count}});
  return list;
}

TemplateData document_rows(const std::vector<invoices::Invoice>& docs, const ClientNames& names) {
  TemplateData list = TemplateData::list();
  for (const auto& d : docs) {
    // Documents whose client id is not in the name map get an empty client name instead of an
    // error.
    auto name = names.find(d.client);
    list.push_back(TemplateData{{"pk", d.id},
                                {"invoice_number", d.invoice_number},
                                {"client", name == names.end() ? std::string() : name->second},
                                {"issue_date", dotted_date(d.issue_date)},
                                {"total", page_money_display(d.total)},
                                {"status", d.status_badge_label()},
                                {"status_class", d.status_badge_class()}});
  }
  return list;
}

// Each monthly row is copied field by field. The four money columns and the active advance amount
// get the pages' money form, while the percentages and flags pass through unchanged for the
// progress bars.
TemplateData monthly_rows(const std::vector<MonthlyRow>& rows) {
  TemplateData list = TemplateData::list();
  for (const auto& r : rows)
    list.push_back(
        TemplateData{{"number", r.number},
                     {"name", r.name},
                     {"issued", page_money_display(r.issued)},
                     {"paid", page_money_display(r.paid)},
                     {"pending", page_money_display(r.pending)},
                     {"overdue", page_money_display(r.overdue)},
                     {"progress_percent", r.progress_percent},
                     {"pending_percent", r.pending_percent},
                     {"overdue_percent", r.overdue_percent},
                     {"is_empty", r.is_empty},
                     {"has_pending", r.has_pending},
                     {"has_overdue", r.has_overdue},
                     {"is_active", r.is_active},
                     {"active_advance_pending", page_money_display(r.active_advance_pending)}});
  return list;
}

// A money_display text ("1234.50") in the pages' form ("1234,50").
std::string page_money_text(std::string text) {
  // Every dot is replaced, not only the last one, so this is right only for texts whose one dot is
  // the decimal point: "1234.50" becomes "1234,50".
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// The chart's coordinates pass through as they are; only the point amounts and the guide labels,
// which are dotted money texts, are turned into the comma form. line_points and area_points are
// passed unchanged as the chart built them.
TemplateData chart_data(const ReportMonthlyChart& chart) {
  TemplateData points = TemplateData::list(), labels = TemplateData::list(),
               guides = TemplateData::list();
  for (const auto& p : chart.points)
    points.push_back(TemplateData{{"x", p.x}, {"y", p.y}, {"amount", page_money_text(p.amount)}});
  for (const auto& l : chart.labels) labels.push_back(TemplateData{{"x", l.x}, {"label", l.label}});
  for (const auto& g : chart.guides)
    guides.push_back(TemplateData{{"y", g.y}, {"label", page_money_text(g.label)}});
  return TemplateData{{"width", chart.width},
                      {"height", chart.height},
                      {"baseline", chart.baseline},
                      {"points", std::move(points)},
                      {"line_points", chart.line_points},
                      {"area_points", chart.area_points},
                      {"labels", std::move(labels)},
                      {"guides", std::move(guides)}};
}

// The VAT rate is written with two decimals. Each quantity is formatted by the row's own
// quantity_display, so the unit handling stays with the row.
TemplateData product_row(const ProductSalesRow& r) {
  return TemplateData{{"name", r.name},
                      {"type", r.type},
                      {"unit", r.unit},
                      {"vat_rate", r.vat_rate.to_string(2)},
                      {"is_manual", r.is_manual},
                      {"manual_label", r.manual_label},
                      {"source_line_count", r.source_line_count},
                      {"credit_line_count", r.credit_line_count},
                      {"issued_quantity_display", r.quantity_display(r.issued_quantity)},
                      {"credited_quantity_display", r.quantity_display(r.credited_quantity)},
                      {"net_quantity_display", r.quantity_display(r.net_quantity)},
                      {"paid_quantity_display", r.quantity_display(r.paid_quantity)},
                      {"issued_amount_display", page_money_display(r.issued_amount)},
                      {"credited_amount_display", page_money_display(r.credited_amount)},
                      {"net_amount_display", page_money_display(r.net_amount)},
                      {"paid_amount_display", page_money_display(r.paid_amount)}};
}

TemplateData product_rows(const std::vector<ProductSalesRow>& rows) {
  TemplateData list = TemplateData::list();
  for (const auto& r : rows) list.push_back(product_row(r));
  return list;
}

// Builds the template form of the product and service sales report: its rows, the summary, the top
// lists, the warnings, the period and the figures in other currencies.
TemplateData product_report(const ProductSalesReport& report) {
  const ProductSalesSummary& s = report.summary;
  TemplateData warnings = TemplateData::list();
  for (const auto& w : report.warnings)
    warnings.push_back(TemplateData{{"code", w.code}, {"message", w.message}});
  // Some summary keys hold the same value under two names: unique_items_count repeats row_count,
  // and net_amount_total_display repeats net_sales_total.
  TemplateData summary{
      {"source_line_count", s.source_line_count},
      {"row_count", s.row_count},
      {"unique_items_count", s.row_count},
      {"gross_line_sales_display", page_money_display(s.gross_line_sales)},
      {"allocated_credit_adjustments_display", page_money_display(s.allocated_credit_adjustments)},
      // What the corrections do to the sales, with its own sign: a credit
      // takes off (-0,02), a credit below its lines' figures adds (0,02).
      {"unallocated_credit_adjustments_display",
       page_money_display(-s.unallocated_credit_adjustments)},
      {"has_unallocated", !s.unallocated_credit_adjustments.is_zero()},
      {"net_sales_total_display", page_money_display(s.net_sales_total)},
      {"net_amount_total_display", page_money_display(s.net_sales_total)},
      {"credited_amount_total_display", page_money_display(s.credited_amount_total)},
      {"unallocated_credit_note_count", s.unallocated_credit_note_count},
      {"manual_rows_count", s.manual_rows_count},
      {"has_manual_rows", s.has_manual_rows},
      {"can_compare_quantities", s.can_compare_quantities},
      {"quantity_unit", s.quantity_unit}};
  // The top entries are set only when they exist, so the template finds no key for an empty
  // report.
  if (s.top_by_amount) summary["top_by_amount"] = product_row(*s.top_by_amount);
  if (s.top_by_quantity) summary["top_by_quantity"] = product_row(*s.top_by_quantity);
  // Sales in other currencies, apart from every EUR figure of the report.
  TemplateData other_currencies = TemplateData::list();
  // Each currency's line count becomes a counted Latvian phrase with singular or plural ("rinda"
  // or "rindas").
  for (const CurrencySales& c : report.other_currencies)
    other_currencies.push_back(
        TemplateData{{"currency", c.currency},
                     {"line_count", support::latvian_count(c.line_count, "rinda", "rindas")},
                     {"issued_amount_display", page_money_display(c.issued_amount)},
                     {"credited_amount_display", page_money_display(c.credited_amount)},
                     {"net_amount_display", page_money_display(c.net_amount)}});
  // rows and sorted_rows hold the same list, built from report.rows in the order the report gives.
  // sort_by_amount tells the template which order that is.
  return TemplateData{{"rows", product_rows(report.rows)},
                      {"sorted_rows", product_rows(report.rows)},
                      {"has_rows", !report.rows.empty()},
                      {"summary", std::move(summary)},
                      {"top_by_amount", product_rows(report.top_by_amount)},
                      {"top_by_quantity", product_rows(report.top_by_quantity)},
                      {"top_credited_by_amount", product_rows(report.top_credited_by_amount)},
                      {"top_credited_by_quantity", product_rows(report.top_credited_by_quantity)},
                      {"manual_rows_count", s.manual_rows_count},
                      {"has_manual_rows", s.has_manual_rows},
                      {"period", TemplateData{{"year", report.period.year()},
                                              {"month", report.period.month()
                                                            ? std::to_string(*report.period.month())
                                                            : std::string()},
                                              {"mode", report.period.mode()},
                                              {"date_from", report.period.date_from_display()},
                                              {"date_to", report.period.date_to_display()}}},
                      {"sort_by", report.sort_by},
                      {"sort_by_amount", report.sort_by == SORT_BY_AMOUNT},
                      {"warnings", std::move(warnings)},
                      {"has_other_currencies", !report.other_currencies.empty()},
                      {"other_currencies", std::move(other_currencies)}};
}

}  // namespace

// Collects the reports page's values in one pass over the report data. The month links, unpaid
// documents, credit notes, highlights and other-currency figures are built first as lists and then
// placed into the one returned object with the period links and summaries.
TemplateData reports_context(const FinancialReportData& d, const ProductSalesReport& products,
                             std::int64_t client_count, std::chrono::year_month_day today) {
  const ReportPeriod& period = d.period;
  TemplateData months = TemplateData::list();
  // The month links come from the period and keep its year, so switching month keeps the selected
  // year.
  for (const auto& c : period.month_choices())
    months.push_back(TemplateData{{"number", c.number},
                                  {"label", c.label},
                                  {"is_active", c.is_active},
                                  {"query_string", c.query_string}});

  // The page lists the most pressing ones, as the PDF does; the summary
  // counts them all.
  TemplateData unpaid = TemplateData::list();
  // The list holds pointers into `d`, so `d` must outlive this loop. Only up to
  // UNPAID_DOCUMENT_PAGE_LIMIT rows are copied.
  for (const UnpaidDocumentRow* r : most_pressing_unpaid(d, UNPAID_DOCUMENT_PAGE_LIMIT))
    unpaid.push_back(TemplateData{{"pk", r->id},
                                  {"number", r->number},
                                  {"type", r->type},
                                  {"client", r->client},
                                  {"issue_date", dotted_date(r->issue_date)},
                                  {"due_date", date_text(r->due_date)},
                                  {"total", page_money_display(r->total)},
                                  {"status", r->status},
                                  {"status_class", r->status_class},
                                  {"overdue_days", r->overdue_days}});
  // The totals count every unpaid document, not only the listed ones. The page compares the count
  // with the limit to show is_cut and how many are shown.
  const UnpaidSummary unpaid_totals = unpaid_summary(d);
  TemplateData credits = TemplateData::list();
  std::optional<std::chrono::year_month_day> last_credit;
  // Alongside the rows, the loop tracks the latest credit note issue date. With no credit notes it
  // stays empty, so has_last_date is false and last_date is blank.
  for (const auto& c : d.credit_notes) {
    credits.push_back(TemplateData{{"pk", c.invoice->id},
                                   {"number", c.number},
                                   {"original_number", c.original_number},
                                   {"client", c.client},
                                   {"issue_date", dotted_date(c.issue_date)},
                                   {"total", page_money_display(c.total)},
                                   {"reason", c.reason},
                                   {"status", c.status},
                                   {"status_class", c.status_class}});
    // The dates are compared as day counts. A later credit note with an equal date does not
    // replace the first one found.
    if (!last_credit || std::chrono::sys_days(c.issue_date) > std::chrono::sys_days(*last_credit))
      last_credit = c.issue_date;
  }
  TemplateData highlights = TemplateData::list();
  // The highlights are built for the period's year relative to `today`; their amounts are dotted
  // texts, turned into the comma form here.
  for (const auto& h : build_monthly_highlights(d.monthly_rows, period.year(), today))
    highlights.push_back(TemplateData{
        {"label", h.label}, {"amount", page_money_text(h.amount)}, {"is_active", h.is_active}});

  // Documents in other currencies, apart from every EUR figure.
  TemplateData other_currencies = TemplateData::list();
  // Each currency in the report data becomes one row. Its counts and amounts stay separate and are
  // never added to the EUR totals above.
  for (const auto& [currency, f] : d.other_currencies)
    other_currencies.push_back(
        TemplateData{{"currency", currency},
                     {"invoice_count", f.invoice_count},
                     {"invoice_count_text",
                      support::latvian_count(f.invoice_count, "gala rēķins", "gala rēķini")},
                     {"issued", page_money_display(f.issued)},
                     {"credit_notes", page_money_display(f.credit_notes)},
                     {"issued_net", page_money_display(f.issued_net)},
                     {"waiting", page_money_display(f.waiting)},
                     {"overdue", page_money_display(f.overdue)},
                     {"active_advances", page_money_display(f.active_advances)}});

  // Each share is a part's percentage of the issued net total: paid net total, waiting and overdue
  // all use the same base.
  const auto share = [&](const Decimal& part) {
    return page_percentage_display(percentage(part, d.issued_net_total));
  };
  // At the year bounds the previous or next link is an empty text and its flag is false. For year
  // 1 there is no previous period and no query to it, and likewise for MAX_REPORT_YEAR and the
  // next one.
  return TemplateData{
      {"page_title", "Atskaites"},
      {"active_page", "reports"},
      {"period", TemplateData{{"display_label", period.display_label()},
                              {"period_title", period.period_title()},
                              {"is_month", period.is_month()},
                              {"is_year", period.is_year()},
                              {"year", period.year()},
                              {"date_from_display", period.date_from_display()},
                              {"date_to_display", period.date_to_display()},
                              {"filename", period.filename()}}},
      {"period_query", period.query_string()},
      {"period_month_choices", std::move(months)},
      {"period_year_query", ReportPeriod::year_period(period.year()).query_string()},
      {"previous_period_query",
       period.year() > MIN_REPORT_YEAR ? period.with_year(period.year() - 1).query_string() : ""},
      {"next_period_query",
       period.year() < MAX_REPORT_YEAR ? period.with_year(period.year() + 1).query_string() : ""},
      {"has_previous_period", period.year() > MIN_REPORT_YEAR},
      {"has_next_period", period.year() < MAX_REPORT_YEAR},
      {"selected_year", period.year()},
      {"selected_month", period.month() ? std::to_string(*period.month()) : std::string()},
      {"invoice_count", d.invoice_count},
      {"invoice_count_noun", support::latvian_noun(d.invoice_count, "gala rēķins", "gala rēķini")},
      {"client_count", client_count},
      {"client_count_noun",
       support::latvian_noun(client_count, "aktīvs klients", "aktīvi klienti")},
      {"issued_total", page_money_display(d.issued_total)},
      {"issued_gross_total", page_money_display(d.issued_gross_total)},
      {"issued_net_total", page_money_display(d.issued_net_total)},
      {"paid_total", page_money_display(d.paid_total)},
      {"paid_credit_notes_total", page_money_display(d.paid_credit_notes_total)},
      {"paid_net_total", page_money_display(d.paid_net_total)},
      {"collection_rate", share(d.paid_net_total)},
      {"unpaid_total", page_money_display(d.waiting_total)},
      {"waiting_share", share(d.waiting_total)},
      {"overdue_total", page_money_display(d.overdue_total)},
      {"overdue_share", share(d.overdue_total)},
      {"active_advance_total", page_money_display(d.active_advance_total)},
      {"active_advances", document_rows(d.active_advances, d.client_names)},
      {"active_advance_clients", client_rows(d.active_advance_clients)},
      {"unpaid_documents", std::move(unpaid)},
      {"unpaid_documents_total", page_money_display(d.unpaid_documents_total)},
      {"overdue_summary", overdue_summary_data(d.overdue_summary)},
      {"credit_notes", std::move(credits)},
      {"credit_notes_total", page_money_display(d.credit_notes_total)},
      {"top_clients", client_rows(d.top_clients)},
      {"monthly_rows", monthly_rows(d.monthly_rows)},
      {"monthly_chart", chart_data(build_report_monthly_chart(d.monthly_rows))},
      {"monthly_highlights", std::move(highlights)},
      {"credit_note_summary",
       TemplateData{
           {"count", d.credit_notes.size()},
           {"count_noun", support::latvian_noun(static_cast<std::int64_t>(d.credit_notes.size()),
                                                "kredītrēķins", "kredītrēķini")},
           {"total", page_money_display(d.credit_notes_total)},
           {"issued_net_total", page_money_display(d.issued_net_total)},
           {"paid_adjustment_total", page_money_display(d.paid_credit_notes_total)},
           {"paid_net_total", page_money_display(d.paid_net_total)},
           {"last_date", date_text(last_credit)},
           {"has_last_date", last_credit.has_value()}}},
      {"unpaid_summary",
       TemplateData{
           {"count", unpaid_totals.count},
           {"count_noun", support::latvian_noun(static_cast<std::int64_t>(unpaid_totals.count),
                                                "dokuments", "dokumenti")},
           {"total", page_money_display(unpaid_totals.total)},
           {"overdue_count", unpaid_totals.overdue_count},
           {"overdue_total", page_money_display(unpaid_totals.overdue_total)},
           {"is_cut", unpaid_totals.count > UNPAID_DOCUMENT_PAGE_LIMIT},
           {"shown", std::min(unpaid_totals.count, UNPAID_DOCUMENT_PAGE_LIMIT)}}},
      {"report_status_summary",
       status_summary_data({d.paid_count, d.waiting_count, d.overdue_count,
                            static_cast<std::int64_t>(d.credit_notes.size())})},
      {"product_sales_report", product_report(products)},
      {"has_other_currencies", !d.other_currencies.empty()},
      {"other_currencies", std::move(other_currencies)},
  };
}

}  // namespace tarvelo::services
