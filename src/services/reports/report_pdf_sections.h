// The table sections of the report PDF (monthly table, overdue analysis,
// unpaid documents, credit invoices, top clients, product and service
// summary), each a block over the 186 mm content width. Internal to the
// report PDF; pure functions of the report data.
#pragma once

#include <vector>

#include "pdf/pdf.h"
#include "services/reports/financial_report_data.h"
#include "services/reports/product_sales_report.h"

namespace tarvelo::services {

pdf::Block monthly_table_section(const FinancialReportData& data);
pdf::Block overdue_section(const FinancialReportData& data);
pdf::Block unpaid_section(const FinancialReportData& data);
pdf::Block credit_summary_section(const FinancialReportData& data);
// Only with credit invoices: by reason, and every credit invoice.
pdf::Block credit_reason_section(const FinancialReportData& data);
std::vector<pdf::Block> credit_detail_section(const FinancialReportData& data);
pdf::Block top_clients_section(const FinancialReportData& data);
pdf::Block product_sales_section(const ProductSalesReport& report);

}  // namespace tarvelo::services
