// Documents kept as issued, and the one rule of what counts as handed out.
// Once a document has left the company (is_issued_document) its figures
// (lines, amounts, client, dates and currency) stay as the buyer has them: a
// correction is a credit invoice. Any other document stays editable; an edit
// of what its stored files show marks them out of date.
//
// Handed out is what the user or the money says: "Nosūtīts" of a final or
// credit invoice, a payment, a credit, a conversion, a delivery note. A file
// made is only a file: a preview nobody received stays correctable, with the
// user's word that it has not gone out (files_made_not_handed_out).
//
// What counts as handed out is decided here and nowhere else: every lock,
// refusal, page, status move and party snapshot reads is_handed_out or
// is_issued_document, and ISSUED_DOCUMENT_SQL says the same for SQL
// (keep the two in step). Migrations that already ran keep the form they
// ran with (see line_vat_share_migration.h and party_copy_migration.h).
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
#include "invoices/lifecycle/active_delivery_note.h"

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

// A file of the document was made: its row names a PDF or XML. A file that
// lies where the writer puts one but that the row does not name (a restored
// backup's, another data home's, a write stopped before its commit) is not
// the document's.
bool document_files_made(const Invoice& document);

// The document may be with the buyer, whatever its kind: paid (by status or
// a recorded payment), converted, or credited in part or in full; a final
// invoice also with a delivery note that counts (active_delivery_note.h);
// a final invoice or a credit invoice also once sent. An advance invoice is
// sent as soon as its data is complete, so sent alone does not hand it out;
// neither does a file made.
bool is_handed_out(const Invoice& document);

// A document whose figures are kept as issued: handed out, or cancelled (a
// cancellation is final; a credit invoice is cancelled with its original).
bool is_issued_document(const Invoice& document);

// Not issued, but a PDF or XML of it was made: a change of its figures is
// saved only once the user says the file has not reached the buyer
// (DocumentDraft::files_not_with_buyer_confirmed).
bool files_made_not_handed_out(const Invoice& document);
// The same where whether the document is issued was decided already (once
// per save, DocumentLock::issued).
bool files_made_not_handed_out(const Invoice& document, bool issued);

// is_issued_document in SQL over the invoice row aliased `i`, for statements
// that pick many documents at once (issued_parties.cpp).
inline const std::string ISSUED_DOCUMENT_SQL =
    std::string(
        "(i.status IN ('paid', 'converted', 'partially_credited', 'credited')"
        " OR i.paid_at IS NOT NULL"
        " OR (i.document_type <> 'proforma' AND i.status = 'sent')"
        " OR i.status = 'cancelled'"
        " OR (i.document_type = 'invoice' AND ") +
    ACTIVE_DELIVERY_NOTE_SQL + "))";

// The credit invoices of `original` (prepared or sent) that are handed out
// (is_handed_out), in number order. A prepared credit never reached the
// buyer, whether or not its PDF was made.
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

// What the edit page of an issued document says, in Latvian: why its
// figures are kept, and that a final invoice is corrected by a credit
// invoice, a handed-out credit invoice by a further credit of its invoice
// for what is left.
std::string issued_document_edit_refusal(const Invoice& document);
// What the detail page of a prepared document says before its first file:
// a PDF or XML can be made and looked at, "Nosūtīts" is what locks it.
inline constexpr const char* SENT_STATUS_NOTICE =
    "PDF un XML var izveidot un pārskatīt, dokuments paliek labojams; kad tas nodots pircējam, "
    "atzīmē statusu “Nosūtīts”: tad tā rindas, summas, klientu, datumus un valūtu vairs nevar "
    "labot.";
// The form error of a refused save that changed figures of an issued document.
inline constexpr const char* ISSUED_DOCUMENT_CHANGE_REFUSED =
    "Izmaiņas netika saglabātas: tās maina izrakstīta dokumenta rindas, summas, klientu, "
    "datumus vai valūtu.";

// Marks the stored PDF and XML of `document` out of date (those it has);
// nothing when it has neither. The caller stores the document; a notice of
// another cause (files_out_of_date_notice) is dropped, inside the caller's
// transaction: the edit is now why.
void mark_document_files_out_of_date(Invoice& document);

// Why the stored files of the document are out of date when an edit is not
// the cause: PARTIES_CHANGED_NOTICE (handed_out_repair_migration.h),
// RECORDS_CHANGED_NOTICE (unissued_parties_migration.h), or "".
std::string files_out_of_date_notice(const Invoice& document);

// Drops that notice once no stored file of `document` (as the caller has just
// stored it) is out of date: each file it spoke of has been made again.
// Called inside the transaction that records a made PDF or XML.
void settle_files_out_of_date_notice(const Invoice& document);

}  // namespace tarvelo::invoices
