// The financial report of one period as an A4 PDF in the user's documents
// folder: a header with the company, eight key figures, the status donut
// beside the monthly bar chart, the monthly table, the overdue analysis,
// the unpaid documents, the credit invoices, the top clients and the
// product and service summary, with a footer on every page. All texts are
// Latvian and all amounts EUR.
//
// The file is written beside its final name and renamed over it, so a
// failed or repeated run never leaves half a report. Threads: any (one
// database connection per thread). Errors: core::DocumentStorageError when
// the documents folder is unusable (before anything is computed) or the
// file was not written; invoices::InvoicePdfValidationError when a font
// file is missing; others pass through.
#pragma once

#include <filesystem>
#include <optional>

#include "services/reports/report_period.h"

namespace tarvelo::services {

inline constexpr std::size_t UNPAID_DOCUMENT_PDF_LIMIT = 15;
inline constexpr std::size_t PRODUCT_SALES_PDF_TOP_LIMIT = 10;
inline constexpr const char* MONTHLY_CHART_TITLE = "Mēnešu apgrozījuma un apmaksu dinamika";

// Writes the report of `period` and returns the file's path.
std::filesystem::path build_financial_report_pdf(const ReportPeriod& period);
inline std::filesystem::path build_financial_report_pdf(int year) {
  return build_financial_report_pdf(coerce_report_period(year));
}

}  // namespace tarvelo::services
