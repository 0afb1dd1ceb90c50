// Documents kept as issued. Once a document has left the company
// (is_issued_document, invoice_status.h) its figures (lines, amounts,
// client, dates and currency) stay as the buyer has them: a correction is a
// credit invoice. Any other document stays editable, but an edit after its
// PDF or XML was made marks the stored files as out of date.
//
// What counts as handed out is decided here: a made file is a copy the
// buyer may hold, whether or not the row got to name it.
//
// An edit (document_service.h) takes a snapshot before it saves and
// compares it with the stored lines inside the same write transaction, so
// whatever path the posted lines take, a changed figure is found and the
// whole save rolled back. Reads through this thread's connection. Errors:
// db::DatabaseError.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "invoices/invoice.h"
#include "invoices/invoice_line.h"

namespace tarvelo::invoices {

// The name the PDF writer gives the document's PDF in `language` ("lv" or
// "en"): "avansa_rekins_PRO-250131-2_LV.pdf" for PRO-250131/2 in Latvian.
std::string invoice_pdf_file_name(const Invoice& document, std::string_view language);
// The same without the document type's prefix: "REK-2024-001_LV.pdf".
std::string invoice_pdf_file_name(std::string_view document_number, std::string_view language);

// The files of the document's PDF as they would lie now, in both languages:
// in the export folder of its issue date, then in the documents folder (when
// one is set). Nothing is created.
std::vector<std::filesystem::path> expected_pdf_files(const Invoice& document);

// A copy of the document may be with the buyer: its row names a PDF or XML,
// or a PDF of it lies where the writer or the documents-folder copy puts one
// though the row names none (a PDF write stopped between the file and the
// row leaves just that, and the file may have gone out since).
bool document_handed_out(const Invoice& document);

// An advance invoice that has left the company: paid, converted or
// cancelled, or sent and handed out. Sent alone is only the automatic
// "ready" (an advance invoice is sent as soon as its data is complete): until
// a file is made it stays editable.
bool is_issued_advance_invoice(const Invoice& document);

// The credit invoices of `original` (prepared or sent) that have left the
// company: sent, or handed out (document_handed_out); in number order. A
// prepared credit with no file made never reached the buyer.
std::vector<Invoice> handed_out_credits(const Invoice& original);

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
