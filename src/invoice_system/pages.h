// The shell's pages: each a plain function of the request. The URL map
// (url_map.cpp) routes to them by the names in the comments.
//
// Pages run on request threads; they keep no state of their own between
// requests. Service errors are flashed; Http404 answers the not-found page.
#pragma once

#include <string_view>

#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::invoice_system {

using framework::Request;
using framework::Response;

// Start page, logout and password recovery.
Response home(Request& request);                          // home
Response logout_view(Request& request);                   // logout (POST only)
Response recovery_code_created_view(Request& request);    // recovery_code_created
Response password_recovery_view(Request& request);        // password_recovery
Response password_recovery_reset_view(Request& request);  // password_recovery_reset

// Administrator access (the administration site's pages are the framework's).
Response admin_access(Request& request);  // admin_access

// The documents folder.
Response settings_page(Request& request);               // settings
Response document_folder_setup_page(Request& request);  // document_folder_setup

// Small routes of the shell.
Response product_favicon_serve(Request& request);           // favicon
Response desktop_license_resource_serve(Request& request);  // desktop_license_resource
Response desktop_media_serve(Request& request);             // media/<path>
Response static_file_serve(Request& request);               // static/<path>
Response payments(Request& request);                        // payments, maksajumi
Response proforma_add_redirect(Request& request);           // proforma_add
Response privacy_policy_page(Request& request);             // privacy_policy
Response terms_page(Request& request);                      // terms
Response documentation_page(Request& request);              // documentation
Response system_info_page(Request& request);                // system_info

// Error pages (used when debugging is off).
Response page_not_found_view(Request& request);
Response server_error_view(Request& request);
// The page of a request that could not be stored because the disk is full.
Response disk_full_view(Request& request);

}  // namespace tarvelo::invoice_system
