// The entry of delivery-note PDF generation.
#include "delivery_notes/pdf.h"

#include "core/document_storage.h"
#include "delivery_notes/delivery_note_line.h"
#include "delivery_notes/pdf_layouts.h"
#include "framework/timestamps.h"
#include "invoices/invoice.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "pdf/document.h"
#include "support/clock.h"

namespace tarvelo::delivery_notes {

// Throws DeliveryNotePdfError at the first failed check: an unsupported variant; no related
// invoice (id 0 is refused without a read, a missing invoice after one); or no lines counted for
// the note.
void validate_delivery_note_for_pdf(const DeliveryNote& note) {
  if (note.pdf_variant != PDF_VARIANT_PRICED && note.pdf_variant != PDF_VARIANT_DELIVERY_ONLY)
    throw DeliveryNotePdfError(std::string(UNSUPPORTED_PDF_VARIANT_ERROR));
  if (note.related_invoice == 0 || !invoices::invoice_model().get(note.related_invoice))
    throw DeliveryNotePdfError("Pavadzīmei nav piesaistīts gala rēķins.");
  if (delivery_note_line_model().count(framework::Query().where("delivery_note", note.id)) == 0)
    throw DeliveryNotePdfError("Pavadzīmei nav preču rindu.");
}

pdf::Story build_delivery_note_story(const DeliveryNote& note, const pdf::StyleSheet& styles,
                                     const invoices::PdfStyleProfile& profile,
                                     const DeliveryNotePdfContent& content,
                                     std::string_view template_id) {
  // Only this exact template id gets the modern corporate layout; every other id, unknown ones
  // included, goes to the themed builder along with the id.
  if (template_id == DELIVERY_NOTE_MODERN_CORPORATE_TEMPLATE_ID)
    return build_modern_corporate_delivery_note_story(note, styles, profile, content);
  return build_themed_delivery_note_story(note, styles, profile, content, template_id);
}

// Works from the row re-read by id rather than the caller's copy, so the checks and printed text
// use saved data. The language is resolved once and used for the file name, content and style.
DeliveryNotePdfResult build_delivery_note_pdf(const DeliveryNote& given,
                                              std::string_view language) {
  const std::string_view lang = invoices::resolve_pdf_language(language);
  auto found = delivery_note_model().get(given.id);
  if (!found) throw DeliveryNotePdfError("Pavadzīmei nav piesaistīts gala rēķins.");
  DeliveryNote note = *found;
  validate_delivery_note_for_pdf(note);

  DeliveryNotePdfResult result;
  result.filename = safe_delivery_note_pdf_filename(note, lang);
  // The path and the stored reference both come from the file name and the note's date, which
  // picks the date folder.
  result.path = delivery_note_pdf_path(result.filename, note.date);
  result.relative_name = delivery_note_pdf_relative_name(result.filename, note.date);
  // An unsafe earlier reference stops the build before anything is written.
  existing_delivery_note_pdf_path(note);

  // The lines are read once here and passed to the content builder, instead of being read again.
  const std::vector<DeliveryNoteLine> lines = lines_of_note(note.id);
  DeliveryNotePdfContent content = delivery_note_pdf_content(note, lines, lang);
  result.template_id = delivery_note_pdf_template_id(note);
  invoices::PdfStyleProfile profile = delivery_note_pdf_profile(note, lang);
  pdf::StyleSheet styles = delivery_note_pdf_styles(profile);

  pdf::DocumentSpec spec;
  spec.first_page.margins = profile.page_margins();
  spec.info.title = invoices::pdf_label("delivery_note_goods", lang) + " " + note.number;
  spec.info.subject = result.template_id;
  // All keyword lines are joined with " | " into one keywords field; the first line gets no
  // separator.
  for (const std::string& line : content.lines)
    spec.info.keywords += (spec.info.keywords.empty() ? "" : " | ") + line;
  pdf::write_pdf(result.path, spec,
                 build_delivery_note_story(note, styles, profile, content, result.template_id));
  core::ensure_saved_file(result.path);

  remove_stale_delivery_note_pdf_files(note, result.path);
  note.pdf_file = result.relative_name;
  note.pdf_generated_at = framework::utc_timestamp_text(support::now_utc());
  // Only the two PDF columns are written, leaving the row's other fields untouched.
  delivery_note_model().update(note, {"pdf_file", "pdf_generated_at"});
  return result;
}

}  // namespace tarvelo::delivery_notes
