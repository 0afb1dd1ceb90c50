// build_invoice_pdf: the document check, the view, the layout and profile,
// the file's name and place, the rendering and the stored reference.
#include "invoices/pdf/pdf_generation.h"

#include <algorithm>
#include <optional>

#include "core/document_storage.h"
#include "core/profile_storage.h"
#include "core/settings.h"
#include "framework/timestamps.h"
#include "invoices/lifecycle/document_files.h"
#include "invoices/lifecycle/invoice_rule_context.h"
#include "invoices/lifecycle/invoice_validators.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/lifecycle/issued_parties.h"
#include "invoices/pdf/pdf_content.h"
#include "invoices/pdf/pdf_layouts.h"
#include "invoices/pdf_style/pdf_errors.h"
#include "invoices/pdf_style/pdf_fonts.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "invoices/pdf_style/pdf_style_profile.h"
#include "invoices/pdf_style/pdf_styles.h"
#include "pdf/document.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::invoices {

// Both overloads only forward to invoice_pdf_file_name, so any change to how file names are formed
// belongs there and not here.
std::string safe_pdf_filename(std::string_view document_number, std::string_view language) {
  return invoice_pdf_file_name(document_number, language);
}

std::string safe_pdf_filename(const Invoice& invoice, std::string_view language) {
  return invoice_pdf_file_name(invoice, language);
}

// Worked example: findings {"Trūkst X.", "y", "Z."} give "PDF nevar ģenerēt. Trūkst: X, y."
// followed by " Z.". Missing items keep their input order, and duplicates are not merged. Empty
// findings give only the first sentence.
std::string pdf_refusal_message(const std::vector<std::string>& findings) {
  constexpr std::string_view kMissing = "Trūkst ";
  std::vector<std::string> missing, sentences;
  for (const std::string& finding : findings) {
    // Trimming comes first, so surrounding spaces cannot hide the "Trūkst " prefix or the final
    // point.
    std::string text = support::trim(finding);
    // The prefix and the trailing point are stripped, so this item joins the single "Trūkst:"
    // list. The list then ends with exactly one point, added after the join.
    if (support::starts_with(text, kMissing)) {
      text.erase(0, kMissing.size());
      if (support::ends_with(text, ".")) text.pop_back();
      missing.push_back(std::move(text));
    } else if (support::ends_with(text, ".")) {
      // A finding that ends with a point is kept as a whole sentence. It is appended after the
      // missing list, in input order.
      sentences.push_back(std::move(text));
    } else {
      // A finding with neither the prefix nor a final point is taken as the bare name of missing
      // data.
      missing.push_back(std::move(text));
    }
  }
  std::string message = "PDF nevar ģenerēt.";
  if (!missing.empty()) {
    message += " Trūkst: ";
    // The index test leaves the separator off the first item, so three items join as "a, b, c".
    for (std::size_t i = 0; i < missing.size(); ++i) message += (i ? ", " : "") + missing[i];
    message = support::with_final_point(message);
  }
  for (const std::string& sentence : sentences) message += " " + sentence;
  return message;
}

namespace {

// This is checked on the status alone, before any related data is loaded. The message names an
// advance invoice or an ordinary invoice, depending on is_proforma().
void refuse_draft(const Invoice& invoice) {
  if (invoice.status == STATUS_DRAFT) {
    throw InvoicePdfValidationError(std::string("PDF nevar ģenerēt, kamēr ") +
                                    (invoice.is_proforma() ? "avansa rēķins" : "rēķins") +
                                    " ir melnraksts. Aizpildi obligātos dokumenta datus.");
  }
}

// The document check over the company, client and lines loaded for it.
void validate_loaded_invoice(const InvoiceRuleContext& context) {
  const Invoice& invoice = context.document;
  // All findings are collected first, the readiness check's and the credit-note ones, so the user
  // gets one message rather than one refusal per fault.
  std::vector<std::string> missing = validate_invoice_ready_for_pdf(context);
  if (invoice.is_credit_note()) {
    // An original_invoice of 0 means no original invoice is linked.
    if (invoice.original_invoice == 0) missing.push_back("oriģinālais rēķins");
    if (invoice.credit_reason.empty()) missing.push_back("kredītrēķina iemesls");
    // The explanation is required only for CREDIT_REASON_OTHER. A text made only of spaces counts
    // as missing.
    if (invoice.credit_reason == CREDIT_REASON_OTHER &&
        support::trim(invoice.credit_reason_other).empty())
      missing.push_back("kredītrēķina paskaidrojums");
  }
  if (missing.empty()) return;
  throw InvoicePdfValidationError(pdf_refusal_message(missing));
}

}  // namespace

// This is the same draft check and data check that build_invoice_pdf runs, but with its own load
// and no rendering. The draft check runs first, so a draft never triggers a load.
void validate_invoice_for_pdf(const Invoice& invoice) {
  refuse_draft(invoice);
  validate_loaded_invoice(load_rule_context(invoice));
}

// Only layout and template_path are filled in. html_template_exists keeps its default of false.
ResolvedInvoicePdfTemplate resolve_invoice_pdf_template(const InvoicePdfView& view) {
  ResolvedInvoicePdfTemplate resolved;
  resolved.layout = get_template_by_id(view.invoice.selected_template);
  resolved.template_path = resolved.layout.invoice_template_path;
  return resolved;
}

// The language is resolved once, outside the retry loop. The view, the style profile and the file
// name in every attempt use that same value.
std::filesystem::path build_invoice_pdf(Invoice& invoice, std::string_view language) {
  const std::string_view lang = resolve_pdf_language(language);
  // No edit of the document lands between the read and the stored file.
  DocumentFilesLock lock(invoice.id);
  // Each attempt starts again from the stored row. An edit made during the previous attempt is
  // therefore printed by this one.
  for (int attempt = 1;; ++attempt) {
    // When invoice.id is 0, or no stored row is found, the caller's copy is used as it is.
    if (invoice.id)
      if (std::optional<Invoice> stored = invoice_model().get(invoice.id)) invoice = *stored;
    // This is checked again on the refreshed copy, so a document set back to draft since the last
    // attempt is refused.
    refuse_draft(invoice);
    // One read of the company, client and lines serves the check, the view
    // and what the file is current for.
    const InvoiceRuleContext loaded = load_rule_context(invoice);
    // This is taken from the same loaded context that the view is built from. place_document_file
    // receives it with the file, and from it the callback learns whether the file is current.
    const DocumentFileInputs printed = document_file_inputs(loaded);
    validate_loaded_invoice(loaded);
    register_fonts();
    const InvoicePdfView view = invoice_for_pdf_display(loaded, lang);
    const ResolvedInvoicePdfTemplate resolved = resolve_invoice_pdf_template(view);

    // The language is overwritten with the resolved one, so layouts that read profile_pdf_language
    // agree with the view and the file name.
    PdfStyleProfile profile = invoice_pdf_style_profile(resolved.layout.id);
    profile.language = lang;

    // The path and the stored reference are both derived from document_type, name and issue_date.
    // A changed issue date therefore lands the file in another folder.
    const std::string name = safe_pdf_filename(invoice, lang);
    const DocumentFileTarget target{
        core::managed_invoice_pdf_path(invoice.document_type, name, invoice.issue_date),
        core::managed_invoice_pdf_relative_name(invoice.document_type, name, invoice.issue_date)};

    // Only the first page's margins and page hook are set. The metadata subject carries the layout
    // id.
    pdf::DocumentSpec spec;
    spec.first_page.margins = profile.page_margins();
    spec.first_page.on_page = layout_page_hook(profile.layout);
    spec.info.title = pdf_document_title_for_metadata(view, lang);
    spec.info.subject = resolved.layout.id;

    const pdf::StyleSheet styles = build_pdf_styles(profile);
    const pdf::Story story = build_invoice_story(view, styles, profile);
    // The whole PDF exists as bytes in memory before anything is placed. An error while building
    // the story or rendering leaves no file and no changed reference.
    const pdf::RenderedPdf rendered = pdf::render_pdf(spec, story);
    // The callback gets the stored row and writes only pdf_file, updated_at and pdf_out_of_date in
    // one update. pdf_out_of_date is the inverse of is_current. The call returns that same
    // currency.
    const bool current = place_document_file(
        invoice, target, rendered.bytes, printed, [&](Invoice& stored, bool is_current) {
          stored.pdf_file = target.reference;
          stored.updated_at = framework::utc_timestamp_text(support::now_utc());
          stored.pdf_out_of_date = !is_current;
          invoice_model().update(stored, {"pdf_file", "updated_at", "pdf_out_of_date"});
          keep_issued_parties(stored);
          settle_files_out_of_date_notice(stored);
        });
    // This check runs on every attempt, before the currency test. The loop returns on the first
    // current placement, or on attempt 3 whatever the result. Example: not current on attempts 1
    // and 2, then attempt 3 returns its path with pdf_out_of_date set if it is still not current.
    core::ensure_saved_file(target.path);
    // The seller or buyer record (or the status) changed while the file was
    // made: made again from what is stored now, a few times at most, after
    // which the file stays marked out of date.
    if (current || attempt == 3) return target.path;
  }
}

}  // namespace tarvelo::invoices
