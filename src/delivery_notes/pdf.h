// Printing a delivery note: the checks before rendering, the choice of
// layout by template id, and build_delivery_note_pdf, which writes the A4
// file into the export date folder of the note's date and stores its
// reference on the note.
//
// The new file is written to a temporary file and renamed into place first;
// only then are the earlier files it replaces removed and the reference
// stored, so the note never names a deleted or half-written file. On any
// failure the note keeps its earlier pdf_file and pdf_generated_at.
//
// Errors: DeliveryNotePdfError (Latvian message), core::DocumentStorageError
// (an unsafe stored reference, a missing or empty written file). Uses this
// thread's connection; the PDF layer may render on several threads at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "delivery_notes/delivery_note.h"
#include "delivery_notes/pdf_content.h"
#include "delivery_notes/pdf_file.h"
#include "pdf/block.h"

namespace tarvelo::delivery_notes {

struct DeliveryNotePdfResult {
  std::filesystem::path path;  // absolute
  std::string filename;
  std::string relative_name;  // the stored document reference
  std::string template_id;
};

inline constexpr std::string_view UNSUPPORTED_PDF_VARIANT_ERROR =
    "Neatbalstīts pavadzīmes PDF variants.";

// Variant, related invoice, lines, in that order.
void validate_delivery_note_for_pdf(const DeliveryNote& note);

// The modern corporate layout for its template id, the themed one otherwise.
pdf::Story build_delivery_note_story(const DeliveryNote& note, const pdf::StyleSheet& styles,
                                     const invoices::PdfStyleProfile& profile,
                                     const DeliveryNotePdfContent& content,
                                     std::string_view template_id);

DeliveryNotePdfResult build_delivery_note_pdf(const DeliveryNote& note,
                                              std::string_view language = "lv");

}  // namespace tarvelo::delivery_notes
