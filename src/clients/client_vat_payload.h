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

// One client's entry, keys in their fixed order. Besides the option and
// reference of a service line (and of a line of no catalogue item) it says
// whether the client's lines carry no VAT (`without_vat`: reverse charge,
// export, exempt, not subject), what goods lines take (`goods_vat_option`,
// `goods_vat_reference`; see line_vat_settings: an EU business's goods the
// intra-Community supply, an export client's services the services basis
// while its goods keep the export), whether its service lines take that
// basis over their items' own exemptions (`services_take_client_basis`, see
// services_take_client_basis), the label of its transaction VAT type,
// whether its country is in the EU (`in_eu`), and whether its reverse charge
// waits for a valid VIES result (`vies_pending`, see
// reverse_charge_awaits_vies).
nlohmann::ordered_json client_vat_defaults_entry(Client& client);

// The entries by the client's id as text, ordered by case-folded name, then
// registration number, then id.
nlohmann::ordered_json client_vat_defaults_payload(std::vector<Client>& clients);

}  // namespace tarvelo::clients
