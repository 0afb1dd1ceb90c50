// The layout registry: lookups with their fallback, copies, preview paths.
#include "invoices/template_registry.h"

#include <gtest/gtest.h>

namespace tarvelo::invoices {
namespace {

// The registry lists ten layouts, classic first and compact last. Each is active and has a
// category label, and its HTML template path is built from its id; the invoice template path and
// the invoice preview image repeat the matching general fields.
TEST(TemplateRegistry, TenActiveLayoutsClassicFirst) {
  auto layouts = get_invoice_templates();
  ASSERT_EQ(layouts.size(), 10u);
  EXPECT_EQ(layouts.front().id, "classic_latvian");
  EXPECT_EQ(layouts.back().id, "compact_dense");
  for (const auto& layout : layouts) {
    EXPECT_TRUE(layout.is_active) << layout.id;
    EXPECT_FALSE(layout.category_label.empty()) << layout.id;
    EXPECT_EQ(layout.html_template, "invoices/pdf_templates/" + layout.id + ".html");
    EXPECT_EQ(layout.invoice_template_path, layout.html_template);
    EXPECT_EQ(layout.preview_image, layout.invoice_preview_image);
  }
  // Index 5 pins the order: the sixth layout's name and category.
  EXPECT_EQ(layouts[5].name, "Moderns fintech");
  EXPECT_EQ(layouts[5].category_label, "Moderns");
}

TEST(TemplateRegistry, LookupTrimsAndFallsBackToTheDefault) {
  struct Case {
    std::optional<std::string_view> id;
    const char* expected;
  };
  // Lookup trims surrounding spaces but compares case-sensitively, so a mixed-case id, an unknown
  // id, an empty text or no id at all each give the default classic layout.
  for (const Case& c :
       {Case{" modern_corporate ", "modern_corporate"}, Case{"elegant_serif", "elegant_serif"},
        Case{" Modern_Corporate", "classic_latvian"}, Case{"Modern_Corporate", "classic_latvian"},
        Case{"classic_lv", "classic_latvian"}, Case{"", "classic_latvian"},
        Case{"42", "classic_latvian"}, Case{std::nullopt, "classic_latvian"}})
    EXPECT_EQ(get_template_by_id(c.id).id, c.expected) << (c.id ? *c.id : "(none)");
  EXPECT_EQ(get_default_template().id, DEFAULT_TEMPLATE_ID);
}

// Changing a returned list or a returned descriptor leaves later lookups untouched, so each call
// hands back its own copy.
TEST(TemplateRegistry, ResultsAreCopies) {
  auto layouts = get_invoice_templates();
  layouts[0].name = "Changed";
  LayoutDescriptor one = get_template_by_id("classic_latvian");
  one.description = "Changed";
  EXPECT_EQ(get_invoice_templates()[0].name, "Klasiskais Latvijas rēķins");
  EXPECT_NE(get_default_template().description, "Changed");
}

TEST(TemplateRegistry, PreviewImagePerDocumentKind) {
  LayoutDescriptor compact = get_template_by_id("compact_dense");
  EXPECT_EQ(get_template_preview_image(compact, true),
            "img/invoice_templates/proforma_compact_dense.png");
  EXPECT_EQ(get_template_preview_image(compact), "img/invoice_templates/invoice_compact_dense.png");
  // With the proforma image cleared, the general preview image is used instead; with every image
  // cleared, the result is an empty text.
  compact.proforma_preview_image.clear();
  EXPECT_EQ(get_template_preview_image(compact, true), compact.preview_image);
  compact.invoice_preview_image.clear();
  compact.preview_image.clear();
  EXPECT_EQ(get_template_preview_image(compact), "");
}

}  // namespace
}  // namespace tarvelo::invoices
