// The invoice rules as the export's checks.
#include "invoice_system/xml_export_wiring.h"

#include "documents/xml_export_rules.h"
#include "invoices/lifecycle/business_validator.h"
#include "invoices/lifecycle/einvoice_mandatory_fields.h"
#include "invoices/lifecycle/invoice_xml_checks.h"

namespace tarvelo::invoice_system {

// Fills two callbacks and hands them to the export; register_all_commands calls this before any
// command is added.
void install_invoice_xml_rules() {
  documents::XmlExportRules rules;
  rules.pre_generation_checks = [](const invoices::Invoice& invoice) {
    const invoices::InvoiceRuleResult result = invoices::validate_invoice_for_xml(invoice);
    // Validity, errors and warnings are copied over; checks starts empty and is filled by the
    // loop.
    documents::XmlPreGenerationResult out{result.is_valid(), result.errors, result.warnings, {}};
    for (const invoices::XmlCheck& check : result.checks) {
      // Each check is copied field by field (name, status, message), keeping its order.
      out.checks.push_back({check.name, check.status, check.message});
    }
    return out;
  };
  rules.data_checks = [](const invoices::Invoice& invoice) {
    // Both validators always run; the mandatory-field errors and warnings come first, and the
    // business-rule errors and warnings are appended after them.
    const invoices::InvoiceRuleResult fields = invoices::validate_mandatory_invoice_fields(invoice);
    const invoices::InvoiceRuleResult business = invoices::validate_invoice_business_rules(invoice);
    validation::InvoiceFindings findings{fields.errors, fields.warnings};
    findings.errors.insert(findings.errors.end(), business.errors.begin(), business.errors.end());
    findings.warnings.insert(findings.warnings.end(), business.warnings.begin(),
                             business.warnings.end());
    return findings;
  };
  documents::install_xml_export_rules(std::move(rules));
}

}  // namespace tarvelo::invoice_system
