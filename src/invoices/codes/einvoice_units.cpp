// The unit table (UN/ECE Recommendation 20 codes, and the package code XRO
// for rolls) and its alias index.
#include "invoices/codes/einvoice_units.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "support/text.h"

namespace tarvelo::invoices {
namespace {

using sv = std::string_view;

// Spellings are indexed by unit_lookup_key, so their case here does not matter for lookups. The
// same spelling under two units makes build_index throw.
constexpr sv kPiece[] = {"gab", "gab.", "gb", "gabals", "pcs", "piece"};
constexpr sv kHour[] = {"h", "stunda", "stundas", "hour", "hours"};
constexpr sv kDay[] = {"d", "d.", "diena", "dienas", "day", "days"};
constexpr sv kKilogram[] = {"kg", "kilograms", "kilogrami"};
constexpr sv kGram[] = {"g", "gr", "grams", "grami"};
constexpr sv kMeter[] = {"m", "metrs", "metri"};
constexpr sv kSquareMeter[] = {"m2",           "m²",           "kvadrātmetrs",
                               "kvadratmetrs", "kvadrātmetri", "kvadratmetri"};
constexpr sv kCubicMeter[] = {"m3", "m³", "kubikmetrs", "kubikmetri"};
constexpr sv kLiter[] = {"l", "litrs", "litri", "liter", "litre"};
constexpr sv kKilometer[] = {"km", "kilometrs", "kilometri"};
constexpr sv kTonne[] = {"t", "tonna", "tonnas", "tonne"};
constexpr sv kMonth[] = {"mēn", "mēn.", "men", "men.", "mēnesis", "menesis", "mēneši", "menesi"};
constexpr sv kYear[] = {"gads", "gadi", "year", "years"};
constexpr sv kKilowattHour[] = {"kwh", "kw h", "kilovatstunda", "kilovatstundas"};
constexpr sv kMegawattHour[] = {"mwh", "mw h", "megavatstunda", "megavatstundas"};
constexpr sv kRoll[] = {"rul", "rul.", "rullis", "rulli", "roll"};

// Each entry gives the key, Latvian name, display code, XML code, aliases and sort order. None
// sets is_common, so all 16 entries use its default of true.
constexpr EinvoiceUnit kUnits[] = {
    {"piece", "gabals", "gab.", "H87", kPiece, 10},
    {"hour", "stunda", "h", "HUR", kHour, 20},
    {"day", "diena", "d.", "DAY", kDay, 30},
    {"kilogram", "kilograms", "kg", "KGM", kKilogram, 40},
    {"gram", "grams", "g", "GRM", kGram, 50},
    {"meter", "metrs", "m", "MTR", kMeter, 60},
    {"square_meter", "kvadrātmetrs", "m2", "MTK", kSquareMeter, 70},
    {"cubic_meter", "kubikmetrs", "m3", "MTQ", kCubicMeter, 80},
    {"liter", "litrs", "l", "LTR", kLiter, 90},
    {"kilometer", "kilometrs", "km", "KMT", kKilometer, 100},
    {"tonne", "tonna", "t", "TNE", kTonne, 110},
    {"month", "mēnesis", "mēn.", "MON", kMonth, 120},
    // The display code is the plural, as Latvian invoices write it.
    {"year", "gads", "gadi", "ANN", kYear, 130},
    {"kilowatt_hour", "kilovatstunda", "kWh", "KWH", kKilowattHour, 140},
    {"megawatt_hour", "megavatstunda", "MWh", "MWH", kMegawattHour, 150},
    {"roll", "rullis", "rul.", "XRO", kRoll, 160},
};

// The XML codes are copied at compile time in table order, giving VALID_XML_UNIT_CODES a constant
// array to point into.
constexpr auto kXmlCodes = [] {
  std::array<sv, std::size(kUnits)> codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = kUnits[i].xml_unit_code;
  return codes;
}();

std::unordered_map<std::string, const EinvoiceUnit*> build_index() {
  std::unordered_map<std::string, const EinvoiceUnit*> index;
  auto enter = [&](const EinvoiceUnit& unit, sv spelling) {
    std::string key = unit_lookup_key(spelling);
    // Spellings that are empty after trimming never enter the index.
    if (key.empty()) return;
    auto [it, added] = index.emplace(key, &unit);
    // Two units under one spelling would make recognition depend on table
    // order; the table must never allow it.
    if (!added && it->second != &unit)
      throw std::logic_error("unit spelling '" + key + "' belongs to two units");
  };
  for (const EinvoiceUnit& unit : kUnits) {
    for (sv spelling : {unit.key, unit.display_code, unit.xml_unit_code, unit.name_lv})
      enter(unit, spelling);
    for (sv alias : unit.aliases) enter(unit, alias);
  }
  return index;
}

}  // namespace

constinit const std::span<const EinvoiceUnit> EINVOICE_UNITS{kUnits};
constinit const std::span<const std::string_view> VALID_XML_UNIT_CODES{kXmlCodes};

bool is_valid_xml_unit_code(std::string_view code) {
  return std::find(kXmlCodes.begin(), kXmlCodes.end(), code) != kXmlCodes.end();
}

std::string unit_lookup_key(std::string_view value) {
  return support::casefold(support::trim(value));
}

const std::unordered_map<std::string, const EinvoiceUnit*>& unit_by_alias() {
  // The index is a function-local static, so it is built once and its initialization is
  // thread-safe. If build_index throws, the exception reaches the first caller, and the next call
  // tries again.
  static const auto index = build_index();
  return index;
}

const EinvoiceUnit* normalize_unit(std::string_view value) {
  std::string key = unit_lookup_key(value);
  // Blank or white-space-only input returns nullptr without consulting the index.
  if (key.empty()) return nullptr;
  const auto& index = unit_by_alias();
  auto it = index.find(key);
  // For example, " KWH " folds to "kwh" and finds the kilowatt_hour unit; "pcs" finds piece.
  return it == index.end() ? nullptr : it->second;
}

std::string unit_display_name(std::string_view unit, std::string_view unit_code) {
  const std::string text = support::trim(unit);
  // Non-empty unit text always wins, and only an exact XML code is translated. ("H87", "") gives
  // "gab.", and ("kaste", "H87") gives "kaste".
  if (!text.empty()) {
    // Codes are stored exactly as the code list spells them, so a plain
    // comparison finds them without folding every line's unit.
    for (const EinvoiceUnit& known : kUnits)
      if (text == known.xml_unit_code) return std::string(known.display_code);
    return text;
  }
  // The code is consulted only when the unit text is empty, and through the full alias index: ("",
  // "pcs") gives "gab.".
  const EinvoiceUnit* known = normalize_unit(unit_code);
  return known ? std::string(known->display_code) : std::string();
}

std::vector<std::pair<std::string, std::string>> get_unit_choices(std::string_view label_style) {
  std::vector<const EinvoiceUnit*> units;
  for (const EinvoiceUnit& unit : kUnits)
    if (unit.is_common) units.push_back(&unit);
  // Entries are ordered by sort_order, with display_code breaking ties. With the current distinct
  // sort orders, this is the table order.
  std::stable_sort(units.begin(), units.end(), [](const EinvoiceUnit* a, const EinvoiceUnit* b) {
    return std::pair(a->sort_order, a->display_code) < std::pair(b->sort_order, b->display_code);
  });
  std::vector<std::pair<std::string, std::string>> choices;
  choices.reserve(units.size());
  for (const EinvoiceUnit* unit : units) {
    std::string label;
    // Any style other than "code" or "name" falls through to the combined label, for example "kg —
    // kilograms".
    if (label_style == "code")
      label = unit->display_code;
    else if (label_style == "name")
      label = unit->name_lv;
    else
      label = std::string(unit->display_code) + " \u2014 " + std::string(unit->name_lv);
    // The value is always the display code whatever the label style, so a chosen unit is stored
    // as, for example, "gab." rather than "H87".
    choices.emplace_back(std::string(unit->display_code), std::move(label));
  }
  return choices;
}

}  // namespace tarvelo::invoices
