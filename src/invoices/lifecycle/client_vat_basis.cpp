// Bases that do not fit the buyer.
#include "invoices/lifecycle/client_vat_basis.h"

#include "clients/vat_countries.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/codes/xml_mappings.h"
#include "support/text.h"

namespace tarvelo::invoices {

namespace {

// The buyer a basis does not fit, as the message says it; empty when it
// fits.
std::string misfit(const InvoiceLine& line, const std::string& country, bool buyer_has_vat) {
  // Checks run in order and the first match gives the text; each Latvia check comes before the
  // matching EU check, so a buyer in Latvia gets the Latvia wording.
  const std::string category = get_vat_category(line);
  const NormalizedVatReference reference =
      normalize_vat_reference(line.vat_reference, line.vat_reference_custom);
  const bool in_latvia = country == "LV";
  const bool in_eu = clients::is_eu_country(country);
  if (category == "K" && in_latvia) return "klientam Latvijā";
  if (category == "K" && !in_eu) return "klientam ārpus ES";
  if (category == "G" && in_latvia) return "klientam Latvijā";
  if (category == "G" && in_eu) return "klientam ES";
  // The services-outside-EU basis is recognised by its reference key, whatever the line's category
  // is.
  if (reference.key == VAT_REFERENCE_SERVICE_OUTSIDE_EU && in_latvia) return "klientam Latvijā";
  if (reference.key == VAT_REFERENCE_SERVICE_OUTSIDE_EU && in_eu) return "klientam ES";
  if (category == "AE" && !in_eu) return "klientam ārpus ES";
  // Reverse charge outside the EU is reported before a missing VAT number, so a buyer outside the
  // EU gets only that text.
  if (category == "AE" && !buyer_has_vat) return "klientam bez PVN numura";
  return {};
}

// What the message calls the line's basis.
std::string basis_name(const InvoiceLine& line) {
  const std::string category = get_vat_category(line);
  if (category == "K") return "ES preču piegāde";
  if (category == "G") return "Preču eksports";
  if (category == "AE") return "Nodokļa apgrieztā maksāšana";
  // The fallback names the services basis, the one misfit found by reference key and not by
  // category K, G or AE.
  return "Pakalpojumu sniegšana ārpus ES";
}

}  // namespace

std::vector<std::string> client_vat_basis_conflicts(const InvoiceRuleContext& context) {
  std::vector<std::string> conflicts;
  if (!context.client) return conflicts;
  const std::string country = clients::normalize_country_code(context.client->country_code);
  // A VAT number made only of blanks counts as none.
  const bool buyer_has_vat = !support::trim(context.client->vat_number).empty();
  for (std::size_t i = 0; i < context.lines.size(); ++i) {
    const InvoiceLine& line = context.lines[i];
    const std::string buyer = misfit(line, country, buyer_has_vat);
    // Lines that fit are skipped, but numbering still follows position, counting from 1.
    if (buyer.empty()) continue;
    conflicts.push_back(line_label(i + 1) + ": PVN pamatojums '" + basis_name(line) +
                        "' neatbilst " + buyer + ". Pārbaudi rindas PVN pamatojumu.");
  }
  return conflicts;
}

}  // namespace tarvelo::invoices
