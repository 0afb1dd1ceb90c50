// The data the invoice editor's page script reads: the catalogue items a
// line may choose, the clients' VAT defaults and the VAT references'
// meanings, as JSON escaped for a <script type="application/json"> block;
// and the starting values of the credit page's line forms.
//
// Reads through this thread's connection.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "clients/client.h"
#include "invoices/invoice_line.h"
#include "invoices/pages/editor_data_cache.h"
#include "invoices/pages/invoice_line_form.h"

namespace tarvelo::invoices {

// The catalogue items of `context` that are active or in `selected_ids`, by
// id as text: id, code, name, description, unit, unit_code, display_unit,
// unit_price, vat_option, vat_rate, vat_category, vat_reference,
// vat_reference_custom, item_type, is_active, label, search. Escaped for the
// script block; the entries of the context's kept data are taken from it.
// With `selected_only`, the items of `selected_ids` alone.
std::string product_service_defaults_payload(const LineFormContext& context,
                                             const std::set<std::int64_t>& selected_ids,
                                             bool selected_only = false);
// The listed VAT references by key, each with the e-invoice category it
// imposes and the exemption reason it carries ("category", "reason"), so that
// the script groups lines as the VAT breakdown does. Escaped for the script
// block.
std::string vat_reference_meanings_payload();
// The catalogue items used on `lines`.
std::set<std::int64_t> selected_product_service_ids(const std::vector<InvoiceLine>& lines);

// The clients' VAT defaults, escaped for the script block; a client whose
// reverse charge waits for VIES also carries `vies_check_url`, what
// `vies_check_url` gives for its id. The entries `kept` holds are taken
// from it, the others written afresh.
std::string client_vat_defaults_json(
    std::vector<clients::Client> clients,
    const std::function<std::string(std::int64_t)>& vies_check_url = {},
    const EditorData* kept = nullptr);

// The pickers' search texts (clients/client_search.h,
// products/product_search.h) by id as text, escaped for the script block:
// of each of `clients`, and of the catalogue items a line may choose (the
// context's active items and those of `selected_ids`). The texts the kept
// data holds are taken from it.
std::string client_search_payload(const std::vector<clients::Client>& clients,
                                  const EditorData* kept = nullptr);
std::string product_service_search_payload(const LineFormContext& context,
                                           const std::set<std::int64_t>& selected_ids);

// The line VAT of the client whose id `client_id` names among `clients`
// (its vat_option, vat_reference and vat_reference_custom, as the script
// data has them); none for an unknown id.
std::optional<LineFormContext::ClientLineVat> client_line_vat(
    const std::vector<clients::Client>& clients, std::string_view client_id);

// One starting record per original line, in line order.
std::vector<std::map<std::string, std::string>> credit_line_initial(
    const std::vector<InvoiceLine>& original_lines);

}  // namespace tarvelo::invoices
