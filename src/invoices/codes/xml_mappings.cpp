// The unit-code adapter for invoice lines.
#include "invoices/codes/xml_mappings.h"

#include "invoices/codes/einvoice_units.h"

namespace tarvelo::invoices {

// Exactly one field is filled: the unit code when normalize_unit finds the unit, otherwise a
// message quoting the unit as given.
UnitCodeLookup get_unit_code(std::string_view unit) {
  if (const EinvoiceUnit* found = normalize_unit(unit))
    return {std::string(found->xml_unit_code), ""};
  return {"", "Mērvienībai '" + std::string(unit) +
                  "' nav atrasts derīgs Peppol unitCode. Izvēlies derīgu mērvienību no saraksta."};
}

}  // namespace tarvelo::invoices
