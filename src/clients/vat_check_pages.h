// The VAT-number check pages of a client: the check as a form post and as a
// JSON answer, each leaving evidence, and the download of an evidence file.
// Every page works on the clients of the current company profile; another
// client answers 404.
//
// Pages run on request threads and keep no state between requests; a check
// waits for VIES inside the request.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "clients/client.h"
#include "clients/vat_evidence.h"
#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::clients {

// clients/<pk>/validate-vat/ (client_validate_vat): a GET goes to the detail
// page; a POST checks and goes to the edit page when `next` is
// "client_update", else to the detail page.
framework::Response client_validate_vat_view(framework::Request& request);
// clients/<pk>/validate-vat.json (client_validate_vat_json), POST only.
framework::Response client_validate_vat_json_view(framework::Request& request);
// clients/<pk>/vat-evidence/<evidence_pk>/<file_type>/ (client_vat_evidence_file).
framework::Response client_vat_evidence_file_view(framework::Request& request);

// The message of a manual check that left `evidence`: the success message,
// or, when VIES could not be reached, the warning that the check failed (the
// evidence writer then keeps a valid result the client had).
void flash_vat_check_outcome(framework::Request& request, const VatValidationEvidence& evidence);

// The JSON answer of a check: client_id, status, message, vat_number,
// checked_at (Riga time "%d.%m.%Y %H:%M" or empty), vat_defaults.
nlohmann::ordered_json client_vat_check_payload(Client& client);

}  // namespace tarvelo::clients
