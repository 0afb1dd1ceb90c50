// The validation options of the running server or command.
#include "validation/validation_options.h"

#include "core/settings.h"

namespace tarvelo::validation {

ValidationOptions validation_options() {
  const core::Settings& s = core::settings();
  ValidationOptions options;
  options.rule_files = {s.ubl_invoice_xsd_path, s.ubl_credit_note_xsd_path,
                        s.en16931_schematron_xslt_path, s.peppol_bis_ruleset_path};
  options.include_endpoint_id = s.e_invoice_include_endpoint_id;
  return options;
}

}  // namespace tarvelo::validation
