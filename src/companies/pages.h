// The company page: the profile form with its bank-account table and logo.
//
// Pages run on request threads and keep no state between requests.
#pragma once

#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::companies {

// "company/" (company_profile): the current company profile, or a new empty
// one before it exists. GET shows the form; a POST with delete_logo=1
// removes the logo; any other POST saves the profile and its accounts
// together or shows the form's errors.
framework::Response company_profile_view(framework::Request& request);

}  // namespace tarvelo::companies
