// The per-day number counter of a company: the last number given to a final
// or advance invoice issued on `date`. Numbering writes only rows of type
// "invoice" (one per company and date, shared by both kinds) and reads rows
// of every type. Table invoices_invoicenumbersequence, unique per (company,
// date, document type); deleted with the company. Not on the admin site.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "framework/model_record.h"
#include "invoices/codes/invoice_choices.h"

namespace tarvelo::invoices {

struct InvoiceNumberSequence {
  std::int64_t id = 0;
  std::int64_t company_profile = 0;
  std::chrono::year_month_day date{};
  std::string document_type = std::string(DOCUMENT_TYPE_INVOICE);
  std::int64_t last_number = 0;  // never negative
  std::string created_at;        // UTC texts
  std::string updated_at;
};

// Text: "<company id> <YYYY-MM-DD> <document type>: <last number>".
const framework::Model<InvoiceNumberSequence>& invoice_number_sequence_model();

}  // namespace tarvelo::invoices
