// The dispatch from a profile's layout key to its page builder and page
// hook, and the page flow with the notice box first.
#include "invoices/pdf/pdf_layouts.h"

#include <array>
#include <utility>

#include "invoices/pdf/pdf_blocks.h"
#include "pdf/drawing.h"

namespace tarvelo::invoices {

namespace {

struct LayoutEntry {
  std::string_view key;
  LayoutBuilder builder;
};

// The keys are profile layout keys and can differ from the builder names, for example
// "startup_accent" maps to the startup gradient builder.
constexpr std::array<LayoutEntry, 10> kLayouts = {{
    {"classic_latvian_business", build_classic_latvian_story},
    {"corporate_banner", build_modern_corporate_story},
    {"minimal_whitespace", build_scandinavian_minimal_story},
    {"industrial_construction", build_industrial_construction_story},
    {"elegant_letter", build_elegant_serif_story},
    {"compact_dense", build_compact_dense_story},
    {"dark_premium", build_dark_professional_story},
    {"startup_accent", build_startup_gradient_story},
    {"glassmorphism_modern", build_glassmorphism_modern_story},
    {"neo_brutalism", build_neo_brutalism_story},
}};

}  // namespace

// Searches the ten entries in order. An unknown or empty key returns the classic builder, so
// callers always get a callable builder.
LayoutBuilder layout_builder(std::string_view layout_key) {
  for (const auto& entry : kLayouts) {
    if (entry.key == layout_key) return entry.builder;
  }
  return build_classic_latvian_story;
}

void draw_dark_professional_page_background(const pdf::PageInfo& page, pdf::Drawing& canvas) {
  pdf::ShapeStyle fill;
  fill.fill = pdf::Color::hex("#081220");
  canvas.rect(0, 0, page.width, page.height, fill);
}

// Only "dark_premium" gets a hook. Every other key gets an empty PageHook, which draws nothing.
pdf::PageHook layout_page_hook(std::string_view layout_key) {
  if (layout_key == "dark_premium") return draw_dark_professional_page_background;
  return {};
}

// The notice box, 176 mm wide, comes first. The chosen builder's blocks are then moved in after it
// in order.
pdf::Story build_invoice_story(const InvoicePdfView& view, const pdf::StyleSheet& styles,
                               const PdfStyleProfile& profile) {
  pdf::Story story = build_proforma_notice(view, styles, profile, 176);
  for (pdf::Block& block : layout_builder(profile.layout)(view, styles, profile))
    story.push_back(std::move(block));
  return story;
}

}  // namespace tarvelo::invoices
