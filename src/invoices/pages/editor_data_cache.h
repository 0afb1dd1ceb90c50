// What the invoice forms read of a company's clients and catalogue, kept
// between requests: the active clients, every catalogue item, and each one's
// entry of the page script's data already written as escaped JSON. A company
// of a thousand clients and items then shows a form without reading and
// writing them all again.
//
// The kept data is tied to the database file, the company and the two data
// versions that every write of a client, of its VAT evidence or of an item
// changes (triggers of clients_clientdataversion and
// products_catalogueversion), so a write by any thread, connection or
// process is seen by the next request. Without those tables (a database not
// yet migrated) nothing is kept and every call reads afresh.
//
// Thread-safe; reads through this thread's connection. The returned data
// never changes and stays valid as long as the caller holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "clients/client.h"
#include "products/product_service.h"

namespace tarvelo::invoices {

struct EditorData {
  // One client's entry of client_vat_defaults_payload: its sort key and its
  // "<id>":{...} text without the closing brace (the page may add the
  // client's VIES check address), escaped for a script block; and its
  // picker's search text (clients/client_search.h).
  struct ClientEntry {
    std::string folded_name;
    std::string registration_number;
    std::string text;
    bool vies_pending = false;
    std::string search;
  };

  // The company's active clients, in the client model's order.
  std::vector<clients::Client> active_clients;
  // Every item of the company, active or not, by name, code and id.
  std::vector<products::ProductService> items;
  // By client id, the active clients' entries.
  std::unordered_map<std::int64_t, ClientEntry> client_entries;
  // By item id, every item's "<id>":{...} entry of
  // product_service_defaults_payload, escaped for a script block.
  std::unordered_map<std::int64_t, std::string> item_entries;
  // By item id, every item's picker search text (products/product_search.h).
  std::unordered_map<std::int64_t, std::string> item_searches;
};

// The kept clients part of `company_id` (active_clients, client_entries; the
// catalogue fields empty), read again when a client or its evidence changed
// since it was kept.
std::shared_ptr<const EditorData> editor_clients(std::int64_t company_id);
// The kept catalogue part (items, item_entries, item_searches; the client
// fields empty),
// read again when an item changed.
std::shared_ptr<const EditorData> editor_catalogue(std::int64_t company_id);

// One client's entry as EditorData keeps it, for a client it does not hold
// (an inactive client of a document).
EditorData::ClientEntry client_entry_of(clients::Client& client);
// One item's entry as EditorData keeps it.
std::string item_entry_of(const products::ProductService& item);
// The same with its search text (product_search_text) already made.
std::string item_entry_of(const products::ProductService& item, const std::string& search);

}  // namespace tarvelo::invoices
