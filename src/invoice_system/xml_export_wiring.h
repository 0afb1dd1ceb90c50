// Hands the invoice rules to the e-invoice export: the pre-generation checks
// and the basic level's mandatory fields and business rules.
#pragma once

namespace tarvelo::invoice_system {

// Called once at start-up, before requests or commands run.
void install_invoice_xml_rules();

}  // namespace tarvelo::invoice_system
