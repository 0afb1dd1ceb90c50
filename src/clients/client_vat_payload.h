// The client picker data of the invoice pages and the VAT check answer: per
// client its identity texts, the VAT option its invoice lines default to and
// its effective VIES status.
//
// Data access uses this thread's database connection (the evidence lookup of
// the current-validity rule).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "clients/client.h"

namespace tarvelo::clients {

// One client's entry, keys in their fixed order.
nlohmann::ordered_json client_vat_defaults_entry(Client& client);

// The entries by the client's id as text, ordered by case-folded name, then
// registration number, then id.
nlohmann::ordered_json client_vat_defaults_payload(std::vector<Client>& clients);

}  // namespace tarvelo::clients
