// The editor's script data and the credit lines' starting values.
#include "invoices/pages/invoice_editor_data.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <tuple>
#include <unordered_map>

#include "clients/client_search.h"
#include "clients/client_vat_payload.h"
#include "framework/templates.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/pages/line_vat_options.h"
#include "invoices/quantity_format.h"
#include "products/decimal_fields.h"
#include "products/product_search.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

// The kept entry of `id`, or none.
template <typename Entry>
const Entry* kept_entry(const std::unordered_map<std::int64_t, Entry>& entries, std::int64_t id) {
  const auto found = entries.find(id);
  return found == entries.end() ? nullptr : &found->second;
}

// {"<id>":"<search>",...} of `entries` (id, search text), escaped.
template <typename Entries>
std::string search_payload(const Entries& entries) {
  // Builds `{"<id>":"<search>",...}` by hand. The `out.size() > 1` test is true once anything
  // follows the opening brace, so a comma goes before every entry but the first. For example, ids
  // 3 and 7 give `{"3":"…","7":"…"}`.
  std::string out = "{";
  for (const auto& [id, search] : entries) {
    if (out.size() > 1) out += ',';
    // Compact dump with non-ASCII left as is; invalid UTF-8 in a search text is replaced with
    // U+FFFD instead of making the dump throw.
    out += '"' + std::to_string(id) + "\":" +
           nlohmann::json(search).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  // The escaping is applied once to the finished object, so it also covers the ids, quotes and
  // braces added above.
  return framework::escape_json_for_html(out + "}");
}

}  // namespace

// Entries keep the order of `clients`. A kept search text is used verbatim; only clients missing
// from the kept data have their text computed.
std::string client_search_payload(const std::vector<clients::Client>& clients,
                                  const EditorData* kept) {
  std::vector<std::pair<std::int64_t, std::string>> entries;
  entries.reserve(clients.size());
  for (const clients::Client& client : clients) {
    const EditorData::ClientEntry* found =
        kept ? kept_entry(kept->client_entries, client.id) : nullptr;
    entries.emplace_back(client.id, found ? found->search : clients::client_search_text(client));
  }
  return search_payload(entries);
}

std::string product_service_search_payload(const LineFormContext& context,
                                           const std::set<std::int64_t>& selected_ids) {
  std::vector<std::pair<std::int64_t, std::string>> entries;
  for (const products::ProductService& item : *context.items) {
    // An inactive item stays in the picker only when a line already uses it, so an existing line
    // still finds its item.
    if (!item.is_active && !selected_ids.count(item.id)) continue;
    const std::string* found =
        context.kept ? kept_entry(context.kept->item_searches, item.id) : nullptr;
    entries.emplace_back(item.id, found ? *found : products::product_search_text(item));
  }
  return search_payload(entries);
}

std::string product_service_defaults_payload(const LineFormContext& context,
                                             const std::set<std::int64_t>& selected_ids,
                                             bool selected_only) {
  std::string out = "{";
  for (const products::ProductService& item : *context.items) {
    // A selected item is always written. An unselected one is written only when it is active and
    // `selected_only` is false. For example, with `selected_only` set, an active item used on no
    // line is skipped.
    if (!selected_ids.count(item.id) && (selected_only || !item.is_active)) continue;
    if (out.size() > 1) out += ',';
    const std::string* kept =
        context.kept ? kept_entry(context.kept->item_entries, item.id) : nullptr;
    // A kept entry replaces the freshly built one word for word, with no re-check against `item`.
    out += kept ? *kept : item_entry_of(item);
  }
  return out + "}";
}

std::string vat_reference_meanings_payload() {
  // `ordered_json` keeps insertion order, so the keys follow VAT_REFERENCES; a repeated key would
  // overwrite its earlier value in place.
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  for (const VatReference& reference : VAT_REFERENCES)
    payload[std::string(reference.key)] = {{"category", reference.xml_category},
                                           {"reason", reference.xml_reason}};
  return framework::escape_json_for_html(payload.dump());
}

std::set<std::int64_t> selected_product_service_ids(const std::vector<InvoiceLine>& lines) {
  std::set<std::int64_t> ids;
  for (const InvoiceLine& line : lines)
    if (line.product_service) ids.insert(line.product_service);
  return ids;
}

std::optional<LineFormContext::ClientLineVat> client_line_vat(
    const std::vector<clients::Client>& clients, std::string_view client_id) {
  // The match is on text: `" 12 "` is trimmed and finds client 12, but `"012"` or `"+12"` never
  // equal `std::to_string(12)` and give none.
  const std::string id = support::trim(client_id);
  for (const clients::Client& offered : clients) {
    if (std::to_string(offered.id) != id) continue;
    clients::Client client = offered;
    const nlohmann::ordered_json entry = clients::client_vat_defaults_entry(client);
    // `value()` falls back to `""` or `false` for any key the entry lacks, so a missing default
    // reads as blank, not as an error.
    return LineFormContext::ClientLineVat{entry.value("vat_option", ""),
                                          entry.value("vat_reference", ""),
                                          entry.value("vat_reference_custom", ""),
                                          entry.value("goods_vat_option", ""),
                                          entry.value("goods_vat_reference", ""),
                                          entry.value("without_vat", false),
                                          entry.value("services_take_client_basis", false)};
  }
  return std::nullopt;
}

std::string client_vat_defaults_json(std::vector<clients::Client> clients,
                                     const std::function<std::string(std::int64_t)>& vies_check_url,
                                     const EditorData* kept) {
  // Each element carries either a freshly built entry in `own` or a pointer to the kept one;
  // `entry` is what the sort and output read.
  struct Ordered {
    std::int64_t id;
    EditorData::ClientEntry own;
    const EditorData::ClientEntry* entry;
  };
  std::vector<Ordered> order;
  order.reserve(clients.size());
  for (clients::Client& client : clients) {
    const EditorData::ClientEntry* found =
        kept ? kept_entry(kept->client_entries, client.id) : nullptr;
    order.push_back(
        {client.id, found ? EditorData::ClientEntry{} : client_entry_of(client), found});
  }
  for (Ordered& o : order)
    if (!o.entry) o.entry = &o.own;
  // Order is by folded name, then registration number, then id. The stable sort keeps equal keys
  // in input order, so a client listed twice ends up adjacent.
  std::stable_sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
    return std::tie(a.entry->folded_name, a.entry->registration_number, a.id) <
           std::tie(b.entry->folded_name, b.entry->registration_number, b.id);
  });
  std::string out = "{";
  // The `out.size() > 1` guard means the first entry is never skipped, even if its id equals the
  // starting `previous` of 0.
  std::int64_t previous = 0;
  for (const Ordered& o : order) {
    // A client listed twice has one entry, as a map of ids has.
    if (out.size() > 1 && o.id == previous) continue;
    previous = o.id;
    if (out.size() > 1) out += ',';
    // The entry text is written without its closing brace, so the VIES URL can be added inside the
    // same object before the `}` below.
    out += o.entry->text;
    if (o.entry->vies_pending && vies_check_url)
      out += framework::escape_json_for_html(",\"vies_check_url\":" +
                                             nlohmann::json(vies_check_url(o.id)).dump());
    out += '}';
  }
  return out + "}";
}

std::vector<std::map<std::string, std::string>> credit_line_initial(
    const std::vector<InvoiceLine>& original_lines) {
  std::vector<std::map<std::string, std::string>> rows;
  for (const InvoiceLine& line : original_lines) {
    // Two decimals, as the price field shows them; the same text seeds both the shown price and
    // the credit's new unit price.
    const std::string price = products::LocalDecimalField::display(line.unit_price, 2);
    // Non-taxable and reverse-charge lines keep their category as the option; every other line
    // takes the option of its VAT rate.
    std::string option = line.vat_category == VAT_CATEGORY_NON_TAXABLE ||
                                 line.vat_category == VAT_CATEGORY_REVERSE_CHARGE
                             ? line.vat_category
                             : decimal_option(line.vat_rate);
    // Each row starts as a quantity correction returning 0 units at the original price, with the
    // line's VAT carried over.
    rows.push_back({{"original_line", std::to_string(line.id)},
                    {"description", line.description},
                    {"quantity", format_quantity(std::optional(line.quantity))},
                    {"unit", line.unit},
                    {"unit_price", price},
                    {"credit_correction_type", std::string(CREDIT_CORRECTION_QUANTITY)},
                    {"credit_return_quantity", "0"},
                    {"credit_new_unit_price", price},
                    {"credit_discount_percent", ""},
                    {"vat_option", option},
                    {"vat_reference", line.vat_reference},
                    {"vat_reference_custom", line.vat_reference_custom}});
  }
  return rows;
}

}  // namespace tarvelo::invoices
