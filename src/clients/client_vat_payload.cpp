// The client VAT defaults payload.
#include "clients/client_vat_payload.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <tuple>

#include "clients/client_search.h"
#include "clients/client_vat.h"
#include "clients/vat_countries.h"
#include "clients/vat_evidence.h"
#include "clients/vat_logic.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "support/text.h"

namespace tarvelo::clients {

using nlohmann::ordered_json;

namespace {

// A rate as the line form writes its VAT options: no trailing zeros.
std::string rate_option(const support::Decimal& rate) {
  std::string text = rate.to_string(2);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

// A line's VAT as the line form takes it: the option, and a listed
// reference as its key (the form's reference choice), anything else as the
// custom text.
struct LineVat {
  std::string option;
  std::string reference;
  std::string reference_custom;
};

LineVat line_vat(const InvoiceVatSettings& vat) {
  const invoices::VatReference* listed = invoices::find_vat_reference(vat.vat_reference);
  const bool structured = listed && !listed->xml_category.empty();
  if (vat.vat_category == "AE") return {"reverse_charge", "reverse_charge", ""};
  LineVat out;
  // The services basis is a 0 % line with its reference, as the export and
  // the intra-Community supply are; other exempt or not-subject treatments
  // are "Bez PVN".
  const bool services_basis =
      structured && listed->key == invoices::VAT_REFERENCE_SERVICE_OUTSIDE_EU;
  out.option = (vat.vat_category == "E" || vat.vat_category == "O") && !services_basis
                   ? "non_taxable"
                   : rate_option(vat.vat_rate);
  out.reference = structured ? std::string(listed->key) : vat.vat_reference.empty() ? "" : "custom";
  out.reference_custom = structured ? "" : vat.vat_reference;
  return out;
}

}  // namespace

ordered_json client_vat_defaults_entry(Client& client) {
  const ViesEvidenceLookup lookup = evidence_lookup_for(client.id);
  const InvoiceVatSettings vat = get_default_invoice_vat_settings(client, lookup);
  std::string label = client.name;
  if (!client.registration_number.empty()) label += " (" + client.registration_number + ")";
  // Services (and lines of no catalogue item) and goods may take different
  // bases: an EU business's goods the intra-Community supply, an export
  // client's services the services basis.
  const LineVat line = line_vat(line_vat_settings(vat, client.transaction_vat_type, false));
  const LineVat goods = line_vat(line_vat_settings(vat, client.transaction_vat_type, true));
  const bool without_vat = vat.vat_category == "AE" || vat.vat_category == "E" ||
                           vat.vat_category == "O" || vat.vat_category == "G" ||
                           vat.vat_category == "K";
  ordered_json entry;
  entry["id"] = std::to_string(client.id);
  entry["name"] = client.name;
  entry["label"] = label;
  entry["registration_number"] = client.registration_number;
  entry["vat_number"] = client.vat_number;
  entry["email"] = client.email;
  entry["country_code"] = client.country_code;
  entry["is_active"] = client.is_active;
  entry["search"] = client_search_text(client);
  entry["vat_option"] = line.option;
  entry["vat_reference"] = line.reference;
  entry["vat_reference_custom"] = line.reference_custom;
  entry["vat_category"] = vat.vat_category;
  entry["transaction_vat_type"] = client.transaction_vat_type;
  entry["transaction_vat_type_label"] = client_model()
                                            .descriptor()
                                            .column("transaction_vat_type")
                                            ->choice_label(client.transaction_vat_type);
  entry["in_eu"] = is_eu_country(client.country_code);
  entry["vat_validation_status"] = effective_vat_validation_status(client, lookup);
  entry["einvoice_default_buyer_reference"] = client.einvoice_default_buyer_reference;
  entry["einvoice_default_accounting_cost"] = client.einvoice_default_accounting_cost;
  entry["without_vat"] = without_vat;
  entry["goods_vat_option"] = goods.option;
  entry["goods_vat_reference"] = goods.reference;
  entry["services_take_client_basis"] =
      services_take_client_basis(vat, client.transaction_vat_type, client.client_type);
  entry["vies_pending"] = reverse_charge_awaits_vies(client, lookup);
  return entry;
}

ordered_json client_vat_defaults_payload(std::vector<Client>& clients) {
  std::vector<Client*> order;
  for (Client& c : clients) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const Client* a, const Client* b) {
    return std::make_tuple(support::casefold(a->name), a->registration_number, a->id) <
           std::make_tuple(support::casefold(b->name), b->registration_number, b->id);
  });
  ordered_json payload = ordered_json::object();
  for (Client* c : order) payload[std::to_string(c->id)] = client_vat_defaults_entry(*c);
  return payload;
}

}  // namespace tarvelo::clients
