// The client pages: list (status and search), create, detail, edit,
// deactivate and restore. Every page works on the clients of the current
// company profile; a client of another company answers 404.
//
// Pages run on request threads and keep no state between requests.
#pragma once

#include <optional>
#include <vector>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::clients {

// The current company profile (the lowest id), or none.
std::optional<companies::CompanyProfile> _current_company_profile();
// The current company's clients in name order (none without a profile).
std::vector<Client> _current_company_clients();

framework::Response client_list_view(framework::Request& request);    // clients, client_list
framework::Response client_create_view(framework::Request& request);  // client_add, client_create
framework::Response client_detail_view(framework::Request& request);  // client_detail
framework::Response client_update_view(framework::Request& request);  // client_update
framework::Response client_deactivate_view(framework::Request& request);  // POST only
framework::Response client_restore_view(framework::Request& request);     // POST only

}  // namespace tarvelo::clients
