// The invoice forms' kept client and catalogue data.
#include "invoices/pages/editor_data_cache.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>
#include <utility>

#include "clients/client_vat_payload.h"
#include "db/database.h"
#include "db/error.h"
#include "framework/model_query.h"
#include "framework/templates.h"
#include "invoices/pages/line_vat_options.h"
#include "products/product_search.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

// An entry as "<id>":{...}, escaped, without its closing brace.
std::string open_entry(std::int64_t id, const nlohmann::ordered_json& entry) {
  std::string text = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.pop_back();
  return framework::escape_json_for_html("\"" + std::to_string(id) + "\":" + text);
}

// One kept part's data version, or none when the database has no version
// table.
std::optional<std::int64_t> data_version(const char* table) {
  try {
    const std::optional<db::Row> row =
        db::connection().query_one(std::string("SELECT version FROM ") + table + " WHERE id = 1");
    if (!row || row->is_null(0)) return std::nullopt;
    return row->get_int(0);
  } catch (const db::DatabaseError&) {
    return std::nullopt;
  }
}

// The clients part: the active clients and their entries.
std::shared_ptr<const EditorData> read_clients(std::int64_t company_id) {
  auto data = std::make_shared<EditorData>();
  data->active_clients = clients::client_model().list(
      framework::Query().where("company_profile", company_id).where("is_active", true));
  for (clients::Client& client : data->active_clients)
    data->client_entries.emplace(client.id, client_entry_of(client));
  return data;
}

// The catalogue part: every item and its entry.
std::shared_ptr<const EditorData> read_catalogue(std::int64_t company_id) {
  auto data = std::make_shared<EditorData>();
  data->items = products::product_service_model().list(
      framework::Query().where("company_profile", company_id).order_by({"name", "code", "id"}));
  for (const products::ProductService& item : data->items) {
    std::string search = products::product_search_text(item);
    data->item_entries.emplace(item.id, item_entry_of(item, search));
    data->item_searches.emplace(item.id, std::move(search));
  }
  return data;
}

struct Kept {
  std::int64_t version = 0;
  std::shared_ptr<const EditorData> data;
};

// A server has one database; tests open many, one after another.
constexpr std::size_t kMaxKept = 16;

std::mutex kept_mutex;
// By version table, database file and company.
using KeptKey = std::tuple<std::string, std::string, std::int64_t>;
std::map<KeptKey, Kept>& kept() {
  static std::map<KeptKey, Kept> map;
  return map;
}

// The part that `read` gives, kept under the version of `table`. The
// version is read before the data: a write between the two leaves newer data
// under an older version, which the next request reads again.
std::shared_ptr<const EditorData> kept_part(
    const char* table, std::int64_t company_id,
    std::shared_ptr<const EditorData> (*read)(std::int64_t)) {
  const std::optional<std::int64_t> version = data_version(table);
  if (!version) return read(company_id);
  const KeptKey key{table, db::connection().path().string(), company_id};
  {
    std::lock_guard<std::mutex> lock(kept_mutex);
    auto found = kept().find(key);
    if (found != kept().end() && found->second.version == *version) return found->second.data;
  }
  std::shared_ptr<const EditorData> data = read(company_id);
  std::lock_guard<std::mutex> lock(kept_mutex);
  if (kept().size() >= kMaxKept && !kept().count(key)) kept().clear();
  kept()[key] = Kept{*version, data};
  return data;
}

}  // namespace

EditorData::ClientEntry client_entry_of(clients::Client& client) {
  const nlohmann::ordered_json entry = clients::client_vat_defaults_entry(client);
  return {support::casefold(client.name), client.registration_number, open_entry(client.id, entry),
          entry.value("vies_pending", false), entry.value("search", "")};
}

std::string item_entry_of(const products::ProductService& item) {
  return item_entry_of(item, products::product_search_text(item));
}

std::string item_entry_of(const products::ProductService& item, const std::string& search) {
  const nlohmann::ordered_json entry = {
      {"id", item.id},
      {"code", item.code},
      {"name", item.name},
      {"description", item.description},
      {"unit", item.unit},
      {"unit_code", product_service_xml_unit_code(&item)},
      {"display_unit", product_service_display_unit(&item)},
      {"unit_price", item.default_unit_price.to_string(2)},
      {"vat_option", product_service_vat_option(&item)},
      {"vat_rate", item.default_vat_rate.to_string(2)},
      {"vat_category", item.default_vat_category},
      {"vat_reference", item.default_vat_reference},
      {"vat_reference_custom", item.default_vat_reference_custom},
      {"item_type", item.item_type},
      {"is_active", item.is_active},
      {"label", item.code.empty() ? item.name : item.name + " (" + item.code + ")"},
      {"search", search},
  };
  return open_entry(item.id, entry) + "}";
}

std::shared_ptr<const EditorData> editor_clients(std::int64_t company_id) {
  return kept_part("clients_clientdataversion", company_id, read_clients);
}

std::shared_ptr<const EditorData> editor_catalogue(std::int64_t company_id) {
  return kept_part("products_catalogueversion", company_id, read_catalogue);
}

}  // namespace tarvelo::invoices
