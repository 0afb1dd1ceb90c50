// The management command `validate_invoice_xml --invoice-id N`: runs the
// pre-generation checks of one invoice and prints them, then exports its
// e-invoice and prints the validation levels and the written file.
//
// An unknown id ends the command as a command error ("Rēķins ar ID N nav
// atrasts.", exit 1); failed checks and refused exports are reported in the
// printed lines and exit 0.
#pragma once

#include <cstdint>
#include <ostream>

#include "documents/xml_service.h"
#include "framework/commands.h"

namespace tarvelo::invoices {

framework::Command validate_invoice_xml_command();

// The command's work, printing to `out`; its exit status.
int run_validate_invoice_xml(std::int64_t invoice_id, std::ostream& out,
                             const documents::XmlExportSettings& settings);

}  // namespace tarvelo::invoices
