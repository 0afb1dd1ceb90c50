// The themed layout's families and the theme each one gets.
#include <array>

#include "delivery_notes/pdf_layouts.h"
#include "pdf/units.h"

namespace tarvelo::delivery_notes {

namespace {

using V = DeliveryNoteThemeVariant;

// template id, accent, section_text, panel_bg, section_bg, row_alt_bg, table_header_bg,
// table_header_text, totals_bg, border_width, top_line_width, signature height (mm),
// header_bg, grid, body_text, label_text, value_text, title_text, total_text, compact
// clang-format off
constexpr std::array<V, 9> kVariants = {{
    {"classic_latvian_delivery_note",
     "#000000", "#111111", "#ffffff", "#f3f4f6", "#f9fafb", "#e5e7eb", "#111111", "#d1d5db",
     0.45, 0.9, 32,
     "", "", "", "", "", "", "", false},
    {"scandinavian_minimal_delivery_note",
     "#94a3b8", "#111827", "#ffffff", "#ffffff", "#ffffff", "#f8fafc", "#111827", "#f9fafb",
     0.25, 0.55, 32,
     "", "", "", "", "", "", "", false},
    {"dark_professional_delivery_note",
     "#38bdf8", "#38bdf8", "#132238", "#101b2d", "#101b2d", "#101b2d", "#ffffff", "#155e75",
     0.35, 2.2, 32,
     "#081220", "#26374f", "#e2e8f0", "#94a3b8", "#ffffff", "#ffffff", "#ffffff", false},
    {"startup_gradient_delivery_note",
     "#6d5ef9", "#7c4dff", "#ffffff", "#f5f3ff", "#f8f7ff", "#e0e7ff", "#0f172a", "#3b82f6",
     0.25, 3.2, 32,
     "#f8f7ff", "", "", "", "", "", "#ffffff", false},
    {"glassmorphism_modern_delivery_note",
     "#16a34a", "#0f3d37", "#f8fafc", "#ecfdf5", "#f8fafc", "#ecfdf5", "#0f3d37", "#0f3d37",
     0.25, 1.4, 32,
     "", "#d1fae5", "", "", "", "", "#ffffff", false},
    {"neo_brutalism_delivery_note",
     "#ff5c8a", "#111111", "#fffdf4", "#fef08a", "#fffdf4", "#111111", "#ffffff", "#ff5c8a",
     1.0, 3.4, 32,
     "#fef08a", "#111111", "", "", "", "", "", false},
    {"industrial_construction_delivery_note",
     "#f97316", "#1f2937", "#ffffff", "#f3f4f6", "#f9fafb", "#1f2937", "#ffffff", "#fed7aa",
     0.55, 2.4, 32,
     "", "", "", "", "", "", "", false},
    {"elegant_serif_delivery_note",
     "#8a6a3d", "#8a6a3d", "#faf7f2", "#f3eee7", "#faf7f2", "#f3eee7", "#2f1b16", "#f8efe0",
     0.3, 0.9, 32,
     "", "#d6c7b8", "", "", "", "", "", false},
    {"compact_dense_delivery_note",
     "#334155", "#0f172a", "#ffffff", "#f8fafc", "#f8fafc", "#e2e8f0", "#0f172a", "#dbeafe",
     0.25, 0.7, 29,
     "", "", "", "", "", "", "", true},
}};
// clang-format on

void set_if(pdf::Color& target, std::string_view hex) {
  // An empty hex string in a row means "keep the profile's colour", so only filled columns
  // overwrite `target`; the classic row, for example, leaves header_bg white and the grid at the
  // profile's grid colour.
  if (!hex.empty()) target = pdf::Color::hex(hex);
}

}  // namespace

// A read-only view over the same nine rows, so callers can walk the table without copying it.
const std::span<const DeliveryNoteThemeVariant> DELIVERY_NOTE_THEME_VARIANT_CONFIGS = kVariants;

DeliveryNoteTheme delivery_note_theme_config(const invoices::PdfStyleProfile& profile,
                                             std::string_view template_id) {
  // The theme starts from the profile: accent colours both the accent and section titles,
  // header_text colours every text role except labels, which take muted_text, and the header and
  // panel backgrounds start white.
  DeliveryNoteTheme t;
  t.accent = t.section_text = profile.accent;
  t.title_text = t.body_text = t.value_text = t.table_header_text = t.total_text =
      profile.header_text;
  t.label_text = profile.muted_text;
  t.grid = profile.grid;
  t.header_bg = t.panel_bg = pdf::kWhite;
  t.section_bg = t.row_alt_bg = profile.strip_bg;
  t.table_header_bg = profile.table_header_bg;
  t.totals_bg = profile.totals_bg;
  // All nine template ids differ, so at most one row applies. An unknown template_id matches none
  // and keeps the profile colours, with widths, signature height and compact left at
  // DeliveryNoteTheme's defaults.
  for (const V& v : kVariants) {
    if (v.template_id != template_id) continue;
    set_if(t.accent, v.accent);
    set_if(t.section_text, v.section_text);
    set_if(t.panel_bg, v.panel_bg);
    set_if(t.section_bg, v.section_bg);
    set_if(t.row_alt_bg, v.row_alt_bg);
    set_if(t.table_header_bg, v.table_header_bg);
    set_if(t.table_header_text, v.table_header_text);
    set_if(t.totals_bg, v.totals_bg);
    set_if(t.header_bg, v.header_bg);
    set_if(t.grid, v.grid);
    set_if(t.body_text, v.body_text);
    set_if(t.label_text, v.label_text);
    set_if(t.value_text, v.value_text);
    set_if(t.title_text, v.title_text);
    set_if(t.total_text, v.total_text);
    // The numeric fields have no empty marker, so a matching row always sets them, for example
    // top_line_width 2.2 for the dark family.
    t.border_width = v.border_width;
    t.top_line_width = v.top_line_width;
    t.signature_height_mm = v.signature_height_mm;
    t.compact = v.compact;
  }
  return t;
}

double delivery_note_available_width(const invoices::PdfStyleProfile& profile) {
  // The printable width is the A4 width less both margins, which are in millimetres; margins of 15
  // and 15 leave kA4Width minus mm(30).
  return pdf::kA4Width - pdf::mm(profile.margins.left) - pdf::mm(profile.margins.right);
}

}  // namespace tarvelo::delivery_notes
