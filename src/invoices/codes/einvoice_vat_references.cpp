// The VAT reference table, its alias index and the line category rule.
#include "invoices/codes/einvoice_vat_references.h"

#include <algorithm>
#include <stdexcept>

#include "support/text.h"

namespace tarvelo::invoices {
namespace {

using sv = std::string_view;

// The Latvian texts without diacritics are the same legal texts as typed on
// keyboards without Latvian letters.
constexpr sv kEuSupply[] = {
    "eu_supply",
    "Preču piegāde ES teritorijā, Direktīvas 2006/112/EK 138. panta 1. punkts - 0% PVN",
    "Precu piegade ES teritorija, Direktivas 2006/112/EK 138. panta 1. punkts - 0% PVN",
    "Intra-community supply",
    "Intra community supply",
    "VATEX-EU-IC",
};
// Each alias list starts with the key itself and holds the label both with and without diacritics,
// because the two spellings give different lookup keys byte for byte. Some lists add English names
// and VATEX codes as further aliases.
constexpr sv kExport[] = {
    "export",
    "Preču eksports, Direktīvas 2006/112/EK 146. panta 1. punkta a) apakšpunkts - 0% PVN",
    "Precu eksports, Direktivas 2006/112/EK 146. panta 1. punkta a) apakspunkts - 0% PVN",
    "Export outside the EU",
    "Export outside EU",
    "Outside scope / export outside EU",
    "VATEX-EU-G",
};
constexpr sv kServiceEu[] = {
    "service_eu",
    "Pakalpojumu sniegšana, Direktīvas 2006/112/EK 44. pants[1] - PVN nepiemēro",
    "Pakalpojumu sniegsana, Direktivas 2006/112/EK 44. pants[1] - PVN nepiemero",
};
// A service to a business outside the EU: supplied where the customer is
// established, so no Latvian VAT; it is no export of goods and no EU
// reverse charge (the customer's own country taxes it, if at all).
constexpr sv kServiceOutsideEu[] = {
    "service_outside_eu",
    "Pakalpojumu sniegšana ārpus ES, Direktīvas 2006/112/EK 44. pants - PVN nepiemēro",
    "Pakalpojumu sniegsana arpus ES, Direktivas 2006/112/EK 44. pants - PVN nepiemero",
    "Services outside the EU",
};
constexpr sv kReverseCharge[] = {
    "reverse_charge",
    "Pakalpojumu sniegšana, Nodokļa apgrieztā maksāšana - PVN nepiemēro",
    "Pakalpojumu sniegsana, Nodokla apgriezta maksasana - PVN nepiemero",
    "Reverse charge",
    "VATEX-EU-AE",
};
constexpr sv kEducation[] = {
    "education",
    "PVN likuma 52.(1).12 - izglītības pakalpojumi",
    "PVN likuma 52.(1).12 - izglitibas pakalpojumi",
};

// The xml_reason of each entry is element [1] of its own alias list, the label with diacritics.
// Only service_eu has neither a category nor a reason, so it never fixes a line's category and its
// wording comes from the user.
constexpr VatReference kReferences[] = {
    {"eu_supply", "K", kEuSupply[1], kEuSupply},
    {"export", "G", kExport[1], kExport},
    {"service_eu", "", "", kServiceEu},
    // Exempt (E) carries the reason with the seller's VAT number and stands
    // beside an export of goods (G); "outside the scope" (O) allows neither.
    {"service_outside_eu", "E", kServiceOutsideEu[1], kServiceOutsideEu},
    {"reverse_charge", "AE", kReverseCharge[1], kReverseCharge},
    {"education", "E", kEducation[1], kEducation},
};

// Every key here is a reference with a non-empty xml_category. resolve_xml_vat_category lets only
// these keys override the line's own category.
constexpr sv kStructured[] = {"eu_supply", "export", "service_outside_eu", "reverse_charge",
                              "education"};
// Matching is exact and case-sensitive, so callers must pass the codes spelled as they are here.
constexpr sv kRequiringReason[] = {"E", "G", "K", "O", "AE"};
constexpr sv kForbiddingReason[] = {"S", "Z"};

bool contains(std::span<const sv> set, sv value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// These are the characters dropped from lookup keys. Letters, digits and every other byte,
// including the bytes of UTF-8 letters, are kept.
bool is_dropped_in_key(char c) {
  return c == ' ' || c == '.' || c == '_' || c == '/' || c == '[' || c == ']' || c == '(' ||
         c == ')' || c == ';' || c == ':' || c == ',' || c == '-';
}

// Maps the key of every alias to its entry. Two aliases of one reference may share a key, as
// "Intra-community supply" and "Intra community supply" do. A key reached from two different
// references stops the build with std::logic_error.
std::unordered_map<std::string, const VatReference*> build_index() {
  std::unordered_map<std::string, const VatReference*> index;
  for (const VatReference& reference : kReferences) {
    for (sv alias : reference.aliases) {
      std::string key = vat_reference_lookup_key(alias);
      // An alias made only of dropped characters gives an empty key, which find_vat_reference
      // never looks up, so it is not indexed.
      if (key.empty()) continue;
      auto [it, added] = index.emplace(key, &reference);
      if (!added && it->second != &reference)
        throw std::logic_error("VAT reference alias '" + key + "' belongs to two references");
    }
  }
  return index;
}

}  // namespace

constinit const std::span<const VatReference> VAT_REFERENCES{kReferences};
constinit const std::span<const std::string_view> STRUCTURED_VAT_REFERENCE_KEYS{kStructured};
constinit const std::span<const std::string_view> VAT_XML_CATEGORIES_REQUIRING_REASON{
    kRequiringReason};
constinit const std::span<const std::string_view> VAT_XML_CATEGORIES_FORBIDDING_REASON{
    kForbiddingReason};

// For example, "VATEX-EU-IC", "vatex eu ic" and "VATEX_EU_IC" all reduce to one key after case
// folding and the deletions.
std::string vat_reference_lookup_key(std::string_view value) {
  // Collapsing first turns every kind of white space into a blank, which the
  // deletion below then removes with the punctuation.
  std::string folded = support::casefold(support::collapse_whitespace(value));
  std::string key;
  key.reserve(folded.size());
  for (char c : folded)
    if (!is_dropped_in_key(c)) key.push_back(c);
  return key;
}

const std::unordered_map<std::string, const VatReference*>& vat_references_by_alias() {
  // Built on the first call with thread-safe static initialisation and reused afterwards. If
  // build_index throws, the next call tries again.
  static const auto index = build_index();
  return index;
}

const VatReference* find_vat_reference(std::string_view value) {
  std::string key = vat_reference_lookup_key(value);
  // Input made only of blanks and punctuation gives an empty key and names no reference.
  if (key.empty()) return nullptr;
  const auto& index = vat_references_by_alias();
  auto it = index.find(key);
  return it == index.end() ? nullptr : it->second;
}

NormalizedVatReference normalize_vat_reference(std::string_view vat_reference,
                                               std::string_view vat_reference_custom) {
  // The reference is only trimmed. The lookup folds it anyway, but the comparison with "custom"
  // below is exact, so "Custom" falls through to the free-text branch.
  const std::string reference = support::trim(vat_reference);
  const std::string custom = support::collapse_whitespace(vat_reference_custom);
  NormalizedVatReference out;
  if (const VatReference* found = find_vat_reference(reference)) {
    out.key = found->key;
    if (found->key == VAT_REFERENCE_SERVICE_EU) {
      // Not a structured basis: the wording is whatever the user gave.
      out.reason_text = custom.empty() ? reference : custom;
      out.custom_text = custom;
    } else {
      out.xml_category = found->xml_category;
      out.reason_text = found->xml_reason;
    }
    return out;
  }
  // "custom" with no text means nothing was entered, and the result stays entirely empty.
  if (reference == VAT_REFERENCE_CUSTOM) {
    if (!custom.empty()) {
      out.key = VAT_REFERENCE_CUSTOM;
      out.reason_text = out.custom_text = custom;
      out.is_custom = true;
    }
    return out;
  }
  // For example, ("Art. 151", "") becomes key "custom" with text "Art. 151". A non-empty custom
  // text would replace that text.
  if (!reference.empty()) {
    // Older records kept a free-text basis in the reference field itself.
    out.key = VAT_REFERENCE_CUSTOM;
    out.reason_text = out.custom_text =
        custom.empty() ? support::collapse_whitespace(reference) : custom;
    out.is_custom = true;
    return out;
  }
  // A custom text with no reference at all is still a free-text basis.
  if (!custom.empty()) {
    out.key = VAT_REFERENCE_CUSTOM;
    out.reason_text = out.custom_text = custom;
    out.is_custom = true;
  }
  return out;
}

std::pair<std::string, std::string> normalize_vat_reference_form_values(
    std::string_view vat_reference, std::string_view vat_reference_custom) {
  NormalizedVatReference normalized = normalize_vat_reference(vat_reference, vat_reference_custom);
  // For a listed reference, is_custom is false, so the custom text is dropped. This includes
  // service_eu, whose normalized result did keep the text.
  if (normalized.key.empty()) return {};
  if (normalized.is_custom) return {normalized.key, normalized.custom_text};
  return {normalized.key, ""};
}

bool vat_category_requires_reference(std::string_view xml_category) {
  return contains(kRequiringReason, xml_category);
}

bool vat_category_forbids_reference(std::string_view xml_category) {
  return contains(kForbiddingReason, xml_category);
}

support::Decimal decimal_rate(const support::Decimal& value) {
  __int128 mantissa = value.mantissa();
  int scale = value.scale();
  // Strips trailing zeros from the fraction: (mantissa 2100, scale 2) becomes (21, 0), and (0, 2)
  // becomes (0, 0). The scale never drops below zero, so (210, 0) stays as it is.
  while (scale > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
  return support::Decimal::from_mantissa(mantissa, scale);
}

support::Decimal decimal_rate(std::string_view value) {
  auto parsed = support::Decimal::try_parse(value);
  // An unreadable or empty rate becomes a default Decimal, which counts as 0 and can therefore
  // lead resolve_xml_vat_category to Z.
  return parsed ? decimal_rate(*parsed) : support::Decimal();
}

std::string resolve_xml_vat_category(const support::Decimal& vat_rate,
                                     std::string_view vat_category, std::string_view vat_reference,
                                     std::string_view vat_reference_custom) {
  NormalizedVatReference reference = normalize_vat_reference(vat_reference, vat_reference_custom);
  // A structured legal basis decides the category whatever the rate says.
  if (contains(kStructured, reference.key) && !reference.xml_category.empty())
    return reference.xml_category;
  // Without a structured reference, the stored category decides. It is checked before the rate, so
  // an exempt line at 0 % still gives E rather than Z.
  if (vat_category == "reverse_charge") return "AE";
  if (vat_category == "non_taxable") return "O";
  if (vat_category == "exempt") return "E";
  // For example, rate 0 with category "reduced" gives Z, as does category "zero" at any rate.
  // Every remaining case is the standard S.
  if (vat_rate.is_zero() || vat_category == "zero") return "Z";
  return "S";
}

std::string resolve_xml_vat_category(std::string_view vat_rate, std::string_view vat_category,
                                     std::string_view vat_reference,
                                     std::string_view vat_reference_custom) {
  return resolve_xml_vat_category(decimal_rate(vat_rate), vat_category, vat_reference,
                                  vat_reference_custom);
}

}  // namespace tarvelo::invoices
