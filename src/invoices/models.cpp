// The invoice models, registered on first build.
#include "invoices/models.h"

#include "invoices/invoice.h"
#include "invoices/invoice_einvoice_metadata.h"
#include "invoices/invoice_line.h"
#include "invoices/invoice_number_sequence.h"
#include "invoices/invoice_xml_validation_run.h"

namespace tarvelo::invoices {

// Only the calls matter, not their results: each accessor builds its model the first time, which
// registers it, so a new invoice model needs its own call here.
void register_models() {
  invoice_model();
  invoice_line_model();
  invoice_einvoice_metadata_model();
  invoice_number_sequence_model();
  invoice_xml_validation_run_model();
}

}  // namespace tarvelo::invoices
