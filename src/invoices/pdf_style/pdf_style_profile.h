// The ten style profiles of the invoice and delivery-note PDFs, one per
// layout id, and the profile record a rendering carries.
//
// PDF_STYLE_PROFILES is a compile-time constant table and never changes. A
// rendering takes a copy (invoice_pdf_style_profile), sets its `language`
// and hands that record, read-only, to every block builder.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "invoices/pdf_style/pdf_i18n.h"
#include "pdf/color.h"
#include "pdf/document.h"

namespace tarvelo::invoices {

// Page margins in millimetres, in the order the profiles give them.
struct PdfProfileMargins {
  double right = 0;
  double left = 0;
  double top = 0;
  double bottom = 0;
};

struct PdfStyleProfile {
  std::string_view layout;  // layout key that selects the page builder
  pdf::Color accent;
  // Only some profiles have these; layouts that read them fall back to
  // another colour.
  std::optional<pdf::Color> accent_secondary;
  std::optional<pdf::Color> accent_tertiary;
  pdf::Color header_text;      // title and company name
  pdf::Color muted_text;       // secondary text
  pdf::Color strip_bg;         // header strips and caption columns
  pdf::Color table_header_bg;  // table header rows
  pdf::Color grid;             // table rules and boxes
  pdf::Color totals_bg;        // payable row of the totals table
  pdf::Color notice_bg;
  pdf::Color notice_border;
  pdf::Color notice_text;
  double header_title_size = 0;  // points
  double company_size = 0;
  double body_size = 0;
  double small_size = 0;
  PdfProfileMargins margins;
  // The rendering's language: one of the two codes, as resolve_pdf_language()
  // returns them (views of constants); "lv" in the table itself.
  std::string_view language = PDF_LANGUAGE_DEFAULT;

  // The margins in points, for the document spec.
  pdf::Margins page_margins() const;
};

struct PdfStyleProfileEntry {
  std::string_view id;  // layout id of the layout registry
  const PdfStyleProfile* profile;
};

// The ten profiles by layout id, in registry order.
extern const std::span<const PdfStyleProfileEntry> PDF_STYLE_PROFILES;

// A copy of the profile of `layout_id` (compared exactly); the
// classic_latvian profile for any other value.
PdfStyleProfile invoice_pdf_style_profile(std::string_view layout_id);

}  // namespace tarvelo::invoices
