// The VAT combinations an e-invoice cannot carry.
#include "invoices/pages/einvoice_vat_combinations.h"

#include <fmt/format.h>

#include <map>

#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/codes/xml_mappings.h"

namespace tarvelo::invoices {
namespace {

// The rule that allows one tax breakdown group per category.
const char* single_group_rule(const std::string& category) {
  // Each category requiring one group gets its own rule code; any other category, O included,
  // falls through to BR-O-01.
  if (category == "E") return "BR-E-01";
  if (category == "AE") return "BR-AE-01";
  if (category == "K") return "BR-IC-01";
  if (category == "G") return "BR-G-01";
  return "BR-O-01";
}

}  // namespace

std::vector<LineCombinationError> einvoice_vat_combination_errors(
    const std::vector<InvoiceLine>& lines) {
  std::vector<LineCombinationError> errors;
  std::vector<std::string> categories;
  // Holds the reason of the first line seen in each category; later lines of that category are
  // compared against it.
  std::map<std::string, std::string> first_reason;  // by category
  bool has_other = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const InvoiceLine& line = lines[i];
    const std::string category = get_vat_category(line);
    categories.push_back(category);
    // Any line whose category is not O marks the document as mixed.
    if (category != "O") has_other = true;
    if (!vat_category_requires_reference(category)) continue;
    const std::string reason =
        normalize_vat_reference(line.vat_reference, line.vat_reference_custom).reason_text;
    auto [first, inserted] = first_reason.emplace(category, reason);
    // The first line of a category is never flagged; each later line whose reason differs from
    // that first reason gets one error.
    if (inserted || first->second == reason) continue;
    errors.push_back(
        {i, "vat_reference",
         fmt::format("E-rēķinā PVN kategorijai {0} var būt tikai viens atbrīvojuma pamatojums "
                     "({1}), bet šīs rindas pamatojums atšķiras no citas {0} kategorijas rindas. "
                     "Norādi visām {0} kategorijas rindām vienu pamatojumu.",
                     category, single_group_rule(category))});
  }
  // Only a mixed document flags its O lines, and then every one of them: lines of categories O, E,
  // O give errors at indexes 0 and 2. A document of only O lines passes.
  if (has_other) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (categories[i] != "O") continue;
      errors.push_back({i, "vat_option",
                        "Rindu ārpus PVN darbības jomas (Bez PVN, kategorija O) e-rēķinā nedrīkst "
                        "apvienot ar citu PVN kategoriju rindām (BR-O-11, BR-O-12). Izraksti šīs "
                        "rindas atsevišķā rēķinā."});
    }
  }
  // Reason errors come first in line order, then the O errors in line order.
  return errors;
}

}  // namespace tarvelo::invoices
