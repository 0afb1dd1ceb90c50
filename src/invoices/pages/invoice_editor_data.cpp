// The editor's script data and the credit lines' starting values.
#include "invoices/pages/invoice_editor_data.h"

#include <nlohmann/json.hpp>

#include "clients/client_vat_payload.h"
#include "framework/templates.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/pages/line_vat_options.h"
#include "invoices/quantity_format.h"
#include "products/decimal_fields.h"
#include "support/text.h"

namespace tarvelo::invoices {

std::string product_service_defaults_payload(const LineFormContext& context,
                                             const std::set<std::int64_t>& selected_ids) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  for (const products::ProductService& item : context.items) {
    if (!item.is_active && !selected_ids.count(item.id)) continue;
    std::string search;
    for (const std::string* part : {&item.name, &item.code, &item.description}) {
      if (part->empty()) continue;
      if (!search.empty()) search += ' ';
      search += *part;
    }
    payload[std::to_string(item.id)] = {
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
        {"search", support::casefold(search)},
    };
  }
  return framework::escape_json_for_html(
      payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string vat_reference_meanings_payload() {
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

std::optional<LineFormContext::ClientLineVat> client_line_vat(std::vector<clients::Client>& clients,
                                                              std::string_view client_id) {
  const std::string id = support::trim(client_id);
  for (clients::Client& client : clients) {
    if (std::to_string(client.id) != id) continue;
    const nlohmann::ordered_json entry = clients::client_vat_defaults_entry(client);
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

std::string client_vat_defaults_json(
    std::vector<clients::Client> clients,
    const std::function<std::string(std::int64_t)>& vies_check_url) {
  nlohmann::ordered_json payload = clients::client_vat_defaults_payload(clients);
  if (vies_check_url)
    for (const clients::Client& client : clients) {
      nlohmann::ordered_json& entry = payload[std::to_string(client.id)];
      if (entry.value("vies_pending", false)) entry["vies_check_url"] = vies_check_url(client.id);
    }
  return framework::escape_json_for_html(
      payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::vector<std::map<std::string, std::string>> credit_line_initial(
    const std::vector<InvoiceLine>& original_lines) {
  std::vector<std::map<std::string, std::string>> rows;
  for (const InvoiceLine& line : original_lines) {
    const std::string price = products::LocalDecimalField::display(line.unit_price, 2);
    std::string option = line.vat_category == VAT_CATEGORY_NON_TAXABLE ||
                                 line.vat_category == VAT_CATEGORY_REVERSE_CHARGE
                             ? line.vat_category
                             : decimal_option(line.vat_rate);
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
