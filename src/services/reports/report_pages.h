// The dashboard, the overdue list, the reports page and the report PDF
// endpoint. They read only the query string; pages run on request threads
// and keep no state between requests.
#pragma once

#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::services {

framework::Response dashboard_page(framework::Request& request);    // dashboard
framework::Response overdue_invoices(framework::Request& request);  // overdue_invoices
framework::Response reports(framework::Request& request);           // reports
// JSON for a background request, else the file or a flash and a redirect.
framework::Response reports_pdf(framework::Request& request);  // reports_pdf

}  // namespace tarvelo::services
