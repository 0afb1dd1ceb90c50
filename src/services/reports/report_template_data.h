// The template form of the reports page: the report data, the product and
// service sales report, the chart, the highlights and the summaries as
// template values (amounts and percentages in the pages' comma form of
// page_money_display). Pure functions.
#pragma once

#include <chrono>

#include "framework/template_data.h"
#include "services/reports/financial_report_data.h"
#include "services/reports/product_sales_report.h"

namespace tarvelo::services {

// The unpaid documents the page lists (the most pressing ones).
inline constexpr std::size_t UNPAID_DOCUMENT_PAGE_LIMIT = UNPAID_DOCUMENT_LIMIT;

// The whole context of reports.html but the page frame's entries;
// `client_count` is the number of active clients.
framework::TemplateData reports_context(const FinancialReportData& data,
                                        const ProductSalesReport& products,
                                        std::int64_t client_count,
                                        std::chrono::year_month_day today);

}  // namespace tarvelo::services
