// Units of measure for invoice lines and catalogue items: the Latvian name,
// the short code that lines store and pages show, and the code the e-invoice
// writes as `unitCode`.
//
// The tables are constant and live for the whole program; the alias index is
// built once, on first use, and is safe to read from any thread. Nothing here
// fails: an unknown unit is simply not found.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvelo::invoices {

struct EinvoiceUnit {
  std::string_view key;                       // English identifier, e.g. "piece"
  std::string_view name_lv;                   // "gabals"
  std::string_view display_code;              // stored in `unit`, shown on pages: "gab."
  std::string_view xml_unit_code;             // stored in `unit_code`, written as unitCode: "H87"
  std::span<const std::string_view> aliases;  // further accepted spellings
  int sort_order = 0;
  bool is_common = true;  // offered in choice lists
};

// The 16 units, in their table order.
extern const std::span<const EinvoiceUnit> EINVOICE_UNITS;
// The XML codes of those units: exactly the unitCode values e-invoices may carry.
extern const std::span<const std::string_view> VALID_XML_UNIT_CODES;

bool is_valid_xml_unit_code(std::string_view code);

// The form every spelling is indexed and looked up under: trimmed, then full
// Unicode case folding; inner white space stays as it is.
std::string unit_lookup_key(std::string_view value);

// Every key, display code, XML code, Latvian name and alias of every unit,
// by unit_lookup_key. Points into EINVOICE_UNITS.
const std::unordered_map<std::string, const EinvoiceUnit*>& unit_by_alias();

// The unit a typed or stored value names ("pcs", "H87", " KWH "), or nullptr.
// The only way the rest of the system recognises a unit.
const EinvoiceUnit* normalize_unit(std::string_view value);

// The unit as a person reads it on a line that stores `unit` and `unit_code`:
// the unit text trimmed, or the display code where the unit text is empty or
// is only a unit's XML code ("H87" reads "gab."). Empty when neither names a
// unit; callers that must show something then show the code itself, but
// never on a document a person signs.
std::string unit_display_name(std::string_view unit, std::string_view unit_code);

// (value, label) pairs for a unit select, common units only, ordered by
// (sort_order, display_code). The value is the display code; the label is the
// display code for style "code", the Latvian name for "name", and
// "gab. — gabals" for "combined" or any other style.
std::vector<std::pair<std::string, std::string>> get_unit_choices(
    std::string_view label_style = "combined");

}  // namespace tarvelo::invoices
