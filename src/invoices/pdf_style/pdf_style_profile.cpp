// The ten style profiles (colours, type sizes and margins of each layout).
#include "invoices/pdf_style/pdf_style_profile.h"

#include <algorithm>
#include <cstdint>

#include "pdf/units.h"

namespace tarvelo::invoices {
namespace {

// Packs a 0xRRGGBB value into its three channels: each shift moves one channel into the low byte
// and the uint8_t cast drops the rest, so 0x12315f gives red 0x12, green 0x31 and blue 0x5f.
constexpr pdf::Color rgb(std::uint32_t hex) {
  return pdf::Color{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                    static_cast<std::uint8_t>(hex)};
}

// Also the fallback profile for unknown layout ids. Designated initialisers must follow the
// declaration order of PdfStyleProfile, so margins are written right, left, top, bottom as
// PdfProfileMargins declares them. The secondary and tertiary accents are left empty.
constexpr PdfStyleProfile kClassicLatvian{
    .layout = "classic_latvian_business",
    .accent = rgb(0x000000),
    .accent_secondary = std::nullopt,
    .accent_tertiary = std::nullopt,
    .header_text = rgb(0x111111),
    .muted_text = rgb(0x4b5563),
    .strip_bg = rgb(0xf3f4f6),
    .table_header_bg = rgb(0xe5e7eb),
    .grid = rgb(0x4b5563),
    .totals_bg = rgb(0xd1d5db),
    .notice_bg = rgb(0xfff7ed),
    .notice_border = rgb(0x9ca3af),
    .notice_text = rgb(0x111111),
    .header_title_size = 21,
    .company_size = 15,
    .body_size = 8.2,
    .small_size = 6.9,
    .margins = {.right = 15, .left = 15, .top = 14, .bottom = 14},
};

// Sets no secondary or tertiary accent, so layouts that read them take their fallback colour.
constexpr PdfStyleProfile kModernCorporate{
    .layout = "corporate_banner",
    .accent = rgb(0x12315f),
    .accent_secondary = std::nullopt,
    .accent_tertiary = std::nullopt,
    .header_text = rgb(0x0f172a),
    .muted_text = rgb(0x526071),
    .strip_bg = rgb(0xf3f7fc),
    .table_header_bg = rgb(0xe8eef7),
    .grid = rgb(0xc7d3e3),
    .totals_bg = rgb(0xdce8f7),
    .notice_bg = rgb(0xfff7ed),
    .notice_border = rgb(0xfdba74),
    .notice_text = rgb(0x9a3412),
    .header_title_size = 23,
    .company_size = 17,
    .body_size = 8.6,
    .small_size = 7.3,
    .margins = {.right = 13, .left = 13, .top = 13, .bottom = 13},
};

// Has the widest side margins of the table (17 mm) and no secondary or tertiary accent.
constexpr PdfStyleProfile kScandinavianMinimal{
    .layout = "minimal_whitespace",
    .accent = rgb(0x94a3b8),
    .accent_secondary = std::nullopt,
    .accent_tertiary = std::nullopt,
    .header_text = rgb(0x111827),
    .muted_text = rgb(0x6b7280),
    .strip_bg = rgb(0xffffff),
    .table_header_bg = rgb(0xf8fafc),
    .grid = rgb(0xe5e7eb),
    .totals_bg = rgb(0xf9fafb),
    .notice_bg = rgb(0xfffbeb),
    .notice_border = rgb(0xfde68a),
    .notice_text = rgb(0x854d0e),
    .header_title_size = 21,
    .company_size = 16,
    .body_size = 8.4,
    .small_size = 7.1,
    .margins = {.right = 17, .left = 17, .top = 16, .bottom = 16},
};

// The only profile with a secondary accent but no tertiary one.
constexpr PdfStyleProfile kDarkProfessional{
    .layout = "dark_premium",
    .accent = rgb(0x38bdf8),
    .accent_secondary = rgb(0x2dd4ff),
    .accent_tertiary = std::nullopt,
    .header_text = rgb(0xffffff),
    .muted_text = rgb(0x94a3b8),
    .strip_bg = rgb(0x132238),
    .table_header_bg = rgb(0x101b2d),
    .grid = rgb(0x26374f),
    .totals_bg = rgb(0x155e75),
    .notice_bg = rgb(0xfff7ed),
    .notice_border = rgb(0xfdba74),
    .notice_text = rgb(0x9a3412),
    .header_title_size = 24,
    .company_size = 17,
    .body_size = 8.4,
    .small_size = 7.0,
    .margins = {.right = 12, .left = 12, .top = 13, .bottom = 13},
};

// One of three profiles that set all three accents.
constexpr PdfStyleProfile kStartupGradient{
    .layout = "startup_accent",
    .accent = rgb(0x6d5ef9),
    .accent_secondary = rgb(0x7c4dff),
    .accent_tertiary = rgb(0x22d3ee),
    .header_text = rgb(0x0f172a),
    .muted_text = rgb(0x475569),
    .strip_bg = rgb(0xf8fafc),
    .table_header_bg = rgb(0xeef2ff),
    .grid = rgb(0xe2e8f0),
    .totals_bg = rgb(0x3b82f6),
    .notice_bg = rgb(0xfff7ed),
    .notice_border = rgb(0xfdba74),
    .notice_text = rgb(0x9a3412),
    .header_title_size = 24,
    .company_size = 16,
    .body_size = 8.5,
    .small_size = 7.1,
    .margins = {.right = 13, .left = 13, .top = 13, .bottom = 13},
};

// Sets all three accents. Its tertiary accent equals its table_header_bg, and its secondary accent
// equals its totals_bg.
constexpr PdfStyleProfile kGlassmorphismModern{
    .layout = "glassmorphism_modern",
    .accent = rgb(0x16a34a),
    .accent_secondary = rgb(0x0f3d37),
    .accent_tertiary = rgb(0xecfdf5),
    .header_text = rgb(0x111827),
    .muted_text = rgb(0x6b7280),
    .strip_bg = rgb(0xf8fafc),
    .table_header_bg = rgb(0xecfdf5),
    .grid = rgb(0xe5e7eb),
    .totals_bg = rgb(0x0f3d37),
    .notice_bg = rgb(0xfff7ed),
    .notice_border = rgb(0xfdba74),
    .notice_text = rgb(0x9a3412),
    .header_title_size = 25,
    .company_size = 16,
    .body_size = 8.5,
    .small_size = 7.1,
    .margins = {.right = 11, .left = 11, .top = 11, .bottom = 11},
};

// Has the largest title size (27 pt) and sets all three accents.
constexpr PdfStyleProfile kNeoBrutalism{
    .layout = "neo_brutalism",
    .accent = rgb(0xff5c8a),
    .accent_secondary = rgb(0xfef08a),
    .accent_tertiary = rgb(0x22d3ee),
    .header_text = rgb(0x111111),
    .muted_text = rgb(0x374151),
    .strip_bg = rgb(0xfffdf4),
    .table_header_bg = rgb(0x111111),
    .grid = rgb(0x111111),
    .totals_bg = rgb(0xff5c8a),
    .notice_bg = rgb(0xffedd5),
    .notice_border = rgb(0x111111),
    .notice_text = rgb(0x111111),
    .header_title_size = 27,
    .company_size = 16,
    .body_size = 8.4,
    .small_size = 7.0,
    .margins = {.right = 10, .left = 10, .top = 10, .bottom = 10},
};

// Sets a single accent. Its table_header_bg, grid, totals_bg and notice colours differ from those
// shared by most other profiles.
constexpr PdfStyleProfile kIndustrialConstruction{
    .layout = "industrial_construction",
    .accent = rgb(0xf97316),
    .accent_secondary = std::nullopt,
    .accent_tertiary = std::nullopt,
    .header_text = rgb(0x111827),
    .muted_text = rgb(0x4b5563),
    .strip_bg = rgb(0xf3f4f6),
    .table_header_bg = rgb(0x1f2937),
    .grid = rgb(0x6b7280),
    .totals_bg = rgb(0xfed7aa),
    .notice_bg = rgb(0xfff7ed),
    .notice_border = rgb(0xfb923c),
    .notice_text = rgb(0x7c2d12),
    .header_title_size = 22,
    .company_size = 15,
    .body_size = 8.1,
    .small_size = 6.8,
    .margins = {.right = 12, .left = 12, .top = 12, .bottom = 12},
};

// Has the largest company size (17 pt, shared with two others) and no secondary or tertiary
// accent.
constexpr PdfStyleProfile kElegantSerif{
    .layout = "elegant_letter",
    .accent = rgb(0x8a6a3d),
    .accent_secondary = std::nullopt,
    .accent_tertiary = std::nullopt,
    .header_text = rgb(0x2f1b16),
    .muted_text = rgb(0x7c6f64),
    .strip_bg = rgb(0xfaf7f2),
    .table_header_bg = rgb(0xf3eee7),
    .grid = rgb(0xd6c7b8),
    .totals_bg = rgb(0xf8efe0),
    .notice_bg = rgb(0xfff7ed),
    .notice_border = rgb(0xd9a441),
    .notice_text = rgb(0x7c2d12),
    .header_title_size = 25,
    .company_size = 17,
    .body_size = 8.6,
    .small_size = 7.1,
    .margins = {.right = 16, .left = 16, .top = 15, .bottom = 15},
};

// Has the smallest type sizes and margins of the table: body 7.4 pt, title 18 pt, 9 mm on each
// side.
constexpr PdfStyleProfile kCompactDense{
    .layout = "compact_dense",
    .accent = rgb(0x334155),
    .accent_secondary = std::nullopt,
    .accent_tertiary = std::nullopt,
    .header_text = rgb(0x0f172a),
    .muted_text = rgb(0x475569),
    .strip_bg = rgb(0xf8fafc),
    .table_header_bg = rgb(0xe2e8f0),
    .grid = rgb(0x94a3b8),
    .totals_bg = rgb(0xdbeafe),
    .notice_bg = rgb(0xfff7ed),
    .notice_border = rgb(0xfdba74),
    .notice_text = rgb(0x9a3412),
    .header_title_size = 18,
    .company_size = 14,
    .body_size = 7.4,
    .small_size = 6.2,
    .margins = {.right = 9, .left = 9, .top = 9, .bottom = 9},
};

// Keys are layout ids, which differ from each profile's own `layout` string ("classic_latvian"
// selects the "classic_latvian_business" layout). The lookup matches the key, not `layout`. The
// order is the same as the registry's entries. Taking the address of a namespace-scope constexpr
// object is a constant expression, so the table stays constexpr.
constexpr PdfStyleProfileEntry kProfiles[] = {
    {"classic_latvian", &kClassicLatvian},
    {"modern_corporate", &kModernCorporate},
    {"scandinavian_minimal", &kScandinavianMinimal},
    {"dark_professional", &kDarkProfessional},
    {"startup_gradient", &kStartupGradient},
    {"glassmorphism_modern", &kGlassmorphismModern},
    {"neo_brutalism", &kNeoBrutalism},
    {"industrial_construction", &kIndustrialConstruction},
    {"elegant_serif", &kElegantSerif},
    {"compact_dense", &kCompactDense},
};

}  // namespace

// constinit makes the span constant-initialised. Other translation units can therefore read it
// during their own static initialisation without depending on initialisation order.
constinit const std::span<const PdfStyleProfileEntry> PDF_STYLE_PROFILES{kProfiles};

// Converts each millimetre value with pdf::mm and reorders the fields into the left, right, top,
// bottom order of pdf::Margins. For example, 15 mm becomes about 42.5 pt.
pdf::Margins PdfStyleProfile::page_margins() const {
  return pdf::Margins{.left = pdf::mm(margins.left),
                      .right = pdf::mm(margins.right),
                      .top = pdf::mm(margins.top),
                      .bottom = pdf::mm(margins.bottom)};
}

PdfStyleProfile invoice_pdf_style_profile(std::string_view layout_id) {
  // Compares the projected id with the argument exactly, so letter case and surrounding blanks
  // count. get_template_by_id, by contrast, trims first.
  auto it = std::ranges::find(PDF_STYLE_PROFILES, layout_id, &PdfStyleProfileEntry::id);
  // Returns by value, so the caller can set `language` on its copy without touching the shared
  // table. An id that is not found yields a copy of kClassicLatvian carrying the default language.
  return it != PDF_STYLE_PROFILES.end() ? *it->profile : kClassicLatvian;
}

}  // namespace tarvelo::invoices
