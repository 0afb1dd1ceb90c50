// The validation options of the running server or command.
#include "validation/validation_options.h"

#include "core/settings.h"

namespace tarvelo::validation {

ValidationOptions validation_options() {
  const core::Settings& s = core::settings();
  ValidationOptions options;
  // The braces fill RuleFiles in member order, so the four settings must stay in the order invoice
  // XSD, credit note XSD, EN 16931, Peppol; xslt keeps its default.
  options.rule_files = {s.ubl_invoice_xsd_path, s.ubl_credit_note_xsd_path,
                        s.en16931_schematron_xslt_path, s.peppol_bis_ruleset_path};
  options.include_endpoint_id = s.e_invoice_include_endpoint_id;
  return options;
}

bool level_has_rule_files(Level level, const RuleFiles& files, bool credit_note) {
  const auto present = [](const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload keeps a failing lookup from throwing, and such a path then counts as
    // absent; an empty path counts as absent without touching the file system.
    return !path.empty() && std::filesystem::exists(path, ec);
  };
  switch (level) {
    case Level::xsd:
      return present(credit_note ? files.credit_note_xsd : files.invoice_xsd);
    case Level::en16931:
      return present(files.en16931_xslt);
    case Level::peppol:
      return present(files.peppol_ruleset);
    default:
      // The basic and syntax levels read no rule file, so they always count as having theirs.
      return true;
  }
}

}  // namespace tarvelo::validation
