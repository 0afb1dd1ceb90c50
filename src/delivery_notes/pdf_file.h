// Where a delivery-note PDF lives and how it looks: its file name and place
// in the export date folder of the note's date, the earlier files a new
// build replaces, and the visual family (the related invoice's layout) with
// its template id, style profile and paragraph styles.
//
// File names: the number with '/' and '\' as '-', made safe, with _LV or
// _EN before ".pdf" (PAV-250314/7 -> PAV-250314-7_LV.pdf); "pavadzime"
// when nothing is left. Pure functions except where they touch files or read
// the invoice (this thread's connection).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "delivery_notes/delivery_note.h"
#include "invoices/pdf_style/pdf_style_profile.h"
#include "pdf/paragraph_style.h"

namespace tarvelo::delivery_notes {

// A delivery-note PDF that cannot be made; the message is Latvian.
class DeliveryNotePdfError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

inline constexpr std::string_view DELIVERY_NOTE_TEMPLATE_SUFFIX = "_delivery_note";
inline constexpr std::string_view DELIVERY_NOTE_TEMPLATE_FALLBACK_ID =
    "classic_latvian_delivery_note";
inline constexpr std::string_view DELIVERY_NOTE_MODERN_CORPORATE_TEMPLATE_ID =
    "modern_corporate_delivery_note";

// Each registry layout id with its template id, in registry order.
const std::vector<std::pair<std::string, std::string>>& DELIVERY_NOTE_INTERNAL_TEMPLATE_MAP();

std::string safe_delivery_note_pdf_filename(std::string_view number, std::string_view language);
std::string safe_delivery_note_pdf_filename(const DeliveryNote& note, std::string_view language);
// The absolute path in the export date folder of `document_date` (created).
std::filesystem::path delivery_note_pdf_path(std::string_view filename,
                                             std::chrono::year_month_day document_date);
// The stored reference of that file: "exports/<YYYY-MM-DD>/<filename>".
std::string delivery_note_pdf_relative_name(std::string_view filename,
                                            std::chrono::year_month_day document_date);

// Whether `candidate` is `pdf_path` itself or its language twin (same
// folder and extension, the same stem once a final _LV/_EN is taken off).
bool delivery_note_pdf_language_pair(const std::filesystem::path& candidate,
                                     const std::filesystem::path& pdf_path);
// The note's stored file, resolved through the path guards (throws
// core::DocumentStorageError or a path-guard error for an unsafe
// reference); empty when none is stored.
std::filesystem::path existing_delivery_note_pdf_path(const DeliveryNote& note);
// The stored file unless it is the new one or its twin, then every
// "<stem>-<digits><ext>" beside the new file.
std::vector<std::filesystem::path> stale_delivery_note_pdf_paths(
    const DeliveryNote& note, const std::filesystem::path& pdf_path);
// Deletes them; a file already gone is no error. Throws
// DeliveryNotePdfError when one cannot be deleted.
void remove_stale_delivery_note_pdf_files(const DeliveryNote& note,
                                          const std::filesystem::path& pdf_path);

// The related invoice's layout id, resolved by the layout registry.
std::string delivery_note_template_family_key(const DeliveryNote& note);
std::string delivery_note_pdf_template_id(const DeliveryNote& note);
invoices::PdfStyleProfile delivery_note_pdf_profile(const DeliveryNote& note,
                                                    std::string_view language);
// The base paragraph styles; a missing font file is DeliveryNotePdfError.
pdf::StyleSheet delivery_note_pdf_styles(const invoices::PdfStyleProfile& profile);

}  // namespace tarvelo::delivery_notes
