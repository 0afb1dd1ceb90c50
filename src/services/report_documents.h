// Documents read for the dashboard and the reports: the few columns those
// figures need, straight from the invoice table with the client's name, so a
// year of invoices loads in one pass without the generic record mapping.
// Columns not read keep the record's defaults.
//
// Uses this thread's database connection; errors: db::DatabaseError.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/row.h"
#include "invoices/invoice.h"

namespace tarvelo::services {

using ClientNames = std::map<std::int64_t, std::string>;

// The documents of `SELECT ... FROM invoices_invoice i <tail>`, where `tail`
// is trusted SQL (WHERE / ORDER BY / LIMIT over the alias i) with `?` for
// each of `params`. Their clients' names are added to `names`.
std::vector<invoices::Invoice> select_documents(std::string_view tail,
                                                const std::vector<db::Value>& params,
                                                ClientNames& names);
// The same without the names (for long lists: add them with add_client_names).
std::vector<invoices::Invoice> select_documents(std::string_view tail,
                                                const std::vector<db::Value>& params);
// Adds the names of the documents' clients that `names` lacks (one query).
void add_client_names(const std::vector<invoices::Invoice>& documents, ClientNames& names);

// The ISO text of a date, for binding.
std::string iso(std::chrono::year_month_day date);

}  // namespace tarvelo::services
