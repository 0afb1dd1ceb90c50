// The e-invoice references of a final invoice: buyer, order, contract and
// project references and the accounting cost. At most one per document
// (table invoices_invoiceeinvoicemetadata, unique invoice); only final
// invoices carry it: the model validation refuses it on any other type, and a
// credit invoice's XML takes the references of its original.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/model_record.h"

namespace tarvelo::invoices {

struct Invoice;

struct InvoiceEinvoiceMetadata {
  std::int64_t id = 0;
  std::int64_t invoice = 0;  // deleted with it
  std::string buyer_reference;
  std::string order_reference;
  std::string contract_reference;
  std::string project_reference;
  std::string accounting_cost;
  std::string created_at;  // UTC texts
  std::string updated_at;
};

inline constexpr const char* EINVOICE_METADATA_FINAL_ONLY_ERROR =
    "E-rēķina papilddati ir atļauti tikai gala rēķinam.";

// Text: "E-invoice metadata for <document number>".
const framework::Model<InvoiceEinvoiceMetadata>& invoice_einvoice_metadata_model();

// The document's metadata, or nothing when it has none (this thread's
// connection).
std::optional<InvoiceEinvoiceMetadata> einvoice_metadata_or_none(const Invoice& invoice);

}  // namespace tarvelo::invoices
