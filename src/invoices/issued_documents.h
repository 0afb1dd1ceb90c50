// Documents kept as issued. Once a document has left the company
// (is_issued_document, invoice_status.h) its figures (lines, amounts,
// client, dates and currency) stay as the buyer has them: a correction is a
// credit invoice. Any other document stays editable, but an edit after its
// PDF or XML was made marks the stored files as out of date.
//
// An edit (document_service.h) takes a snapshot before it saves and
// compares it with the stored lines inside the same write transaction, so
// whatever path the posted lines take, a changed figure is found and the
// whole save rolled back. Reads through this thread's connection. Errors:
// db::DatabaseError.
#pragma once

#include <string>
#include <vector>

#include "invoices/invoice.h"
#include "invoices/invoice_line.h"

namespace tarvelo::invoices {

// The document's figures as stored: client, dates, currency, totals and
// every line with its amounts. Equal texts mean equal figures.
std::string document_figures(const Invoice& document);
// The same with the document's stored `lines` already read (line order).
std::string document_figures(const Invoice& document, const std::vector<InvoiceLine>& lines);
// The figures plus everything else a stored PDF or XML shows (notes,
// layout, bank snapshot, credit reason, e-invoice references).
std::string document_content(const Invoice& document);
std::string document_content(const Invoice& document, const std::vector<InvoiceLine>& lines);

// What the edit page of an issued document says, in Latvian; a final
// invoice is pointed to a credit invoice.
std::string issued_document_edit_refusal(const Invoice& document);
// The form error of a refused save that changed figures of an issued document.
inline constexpr const char* ISSUED_DOCUMENT_CHANGE_REFUSED =
    "Izmaiņas netika saglabātas: tās maina izrakstīta dokumenta rindas, summas, klientu, "
    "datumus vai valūtu.";

// Marks the stored PDF and XML of `document` out of date (those it has);
// nothing when it has neither. The caller stores the document.
void mark_document_files_out_of_date(Invoice& document);

}  // namespace tarvelo::invoices
