// The invoice pages: the list with its filters and search, the layout
// choice, creating final and advance invoices, choosing and creating a
// credit invoice, editing, changing the status by hand, the detail page and
// the PDF and XML endpoints (the URL map in invoice_system routes to them).
//
// Pages run on request threads and keep no state between requests. Each
// save runs in one write transaction (BEGIN IMMEDIATE); an unknown document
// is a 404.
#pragma once

#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::invoices {

using framework::Request;
using framework::Response;

Response invoice_list_view(Request& request);        // invoices, invoice_list
Response invoice_template_select(Request& request);  // invoice_template_select
Response invoice_create_view(Request& request);      // invoice_create, invoice_add
Response proforma_create_view(Request& request);     // advance_invoice_create
// JSON {"invoice_number"} of the number a final (or, with type=proforma,
// advance) invoice would get for ?issue_date=YYYY-MM-DD; 400 without a date
// or a company.
Response invoice_number_preview_view(Request& request);  // invoice_number_preview
// JSON {"<id>": {...}} of the active client ?client=<id>: its entry of the
// client VAT defaults, as the form page's script data has it; 404 with {}
// for any other id.
Response invoice_client_vat_defaults_view(Request& request);  // invoice_client_vat_defaults
// The same for the active catalogue item ?product_service=<id>: its entry of
// the catalogue data.
Response invoice_product_service_defaults_view(Request& request);
// invoice_product_service_defaults
Response credit_source_select_view(Request& request);   // credit_source_select
Response credit_invoice_create_view(Request& request);  // credit_invoice_create
Response invoice_update_view(Request& request);         // invoice_update
Response update_invoice_status_view(Request& request);  // invoice_update_status
Response invoice_detail_view(Request& request);         // invoice_detail

}  // namespace tarvelo::invoices
