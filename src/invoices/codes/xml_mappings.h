// The code lists applied to one invoice line: the unitCode of its unit and
// the VAT category of its rate, category and reference.
//
// Pure functions over the constant tables; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "invoices/codes/einvoice_vat_references.h"

namespace tarvelo::invoices {

struct UnitCodeLookup {
  std::string unit_code;  // the XML unit code, or empty when none was found
  std::string message;    // empty when found; else the Latvian message naming the unit
};

// The XML unit code of a line's `unit_code`, or of its `unit` when the code is
// empty; the caller picks which value to pass.
UnitCodeLookup get_unit_code(std::string_view unit);

// The XML VAT category of anything with `vat_rate` (a Decimal or a text),
// `vat_category`, `vat_reference` and `vat_reference_custom`: a stored invoice
// line or one still being validated.
template <class Line>
std::string get_vat_category(const Line& line) {
  return resolve_xml_vat_category(line.vat_rate, line.vat_category, line.vat_reference,
                                  line.vat_reference_custom);
}

}  // namespace tarvelo::invoices
