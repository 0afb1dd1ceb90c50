// Invoice PDF generation: one final, advance or credit invoice into an A4
// PDF in Latvian or English, in the layout the document has chosen, written
// to the export date folder of its issue date; the document's pdf_file then
// names that file.
//
// Errors: InvoicePdfValidationError (Latvian message, shown to the user as
// it is) for a refused document or missing fonts; core::DocumentStorageError
// when the written file is missing or empty; pdf::PdfError of the layout
// layer otherwise. Nothing is written and pdf_file stays as it was whenever
// an error is raised: the file is laid out in full, written to a temporary
// name in the target folder and renamed into place, so two renderings of the
// same document end with one whole file. Runs on the calling thread with its
// database connection, holding the document's lock (DocumentFilesLock): the
// file is marked current only when it prints what is stored when its
// reference is (document_files.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "invoices/invoice.h"
#include "invoices/pdf/pdf_document_view.h"
#include "invoices/template_registry.h"

namespace tarvelo::invoices {

// Renders and stores the PDF of the stored document `invoice` (read again
// under the lock) in `language` (resolved) and returns its absolute path;
// `invoice` is refreshed to the stored row with its `pdf_file`. Fonts come
// from the settings' folder.
std::filesystem::path build_invoice_pdf(Invoice& invoice, std::string_view language = "lv");

// Throws InvoicePdfValidationError with one message when the document cannot
// be printed: a draft, or missing data, wrong totals, VAT-reference faults
// and missing credit data ("PDF nevar ģenerēt. Trūkst: ...").
void validate_invoice_for_pdf(const Invoice& invoice);

// The refusal for `findings` (the readiness check's sentences and the short
// names of missing data): what is missing once after "Trūkst:", whether the
// finding named it bare or as "Trūkst ...", then every other finding as its
// own sentence, each with one final point.
std::string pdf_refusal_message(const std::vector<std::string>& findings);

// REK-2024/001 in Latvian: "REK-2024-001_LV.pdf"; credit invoices take
// "kreditrekins_", advance invoices "avansa_rekins_"; nothing usable left of
// the number gives "invoice".
std::string safe_pdf_filename(const Invoice& invoice, std::string_view language);
// The same for a bare document number (no document-type prefix).
std::string safe_pdf_filename(std::string_view document_number, std::string_view language);

struct ResolvedInvoicePdfTemplate {
  LayoutDescriptor layout;    // the registry's descriptor (default for unknown ids)
  std::string template_path;  // "invoices/pdf_templates/<id>.html"
  bool html_template_exists = false;
};
// The layout of the view's document. No page templates are shipped, so the
// PDF never depends on one.
ResolvedInvoicePdfTemplate resolve_invoice_pdf_template(const InvoicePdfView& view);

}  // namespace tarvelo::invoices
