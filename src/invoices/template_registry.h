// The ten visual layouts an invoice, advance invoice or credit invoice is
// printed in: their ids (kept in Invoice::selected_template), names,
// descriptions, categories, preview pictures and optional page templates.
// Any id the registry does not know falls back to "classic_latvian".
//
// The registry is built once, on first use, and never changes afterwards;
// every lookup returns a copy, so callers may change what they get.
// Thread-safe.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::invoices {

struct LayoutDescriptor {
  std::string id;
  std::string name;
  std::string description;  // Latvian, for the layout choice page
  std::string category;
  std::string category_label;
  std::string invoice_preview_image;   // "img/invoice_templates/invoice_<id>.png"
  std::string proforma_preview_image;  // "img/invoice_templates/proforma_<id>.png"
  std::string preview_image;           // the same as invoice_preview_image
  std::string html_template;           // "invoices/pdf_templates/<id>.html"
  std::string invoice_template_path;   // the same as html_template
  bool is_active = true;
};

inline constexpr std::string_view DEFAULT_TEMPLATE_ID = "classic_latvian";
inline constexpr std::string_view PREVIEW_IMAGE_DIR = "img/invoice_templates";
// Latvian labels of the categories.
const std::map<std::string, std::string, std::less<>>& CATEGORY_LABELS();
// The registry, in display order (classic_latvian first).
const std::vector<LayoutDescriptor>& INVOICE_TEMPLATES();

// Copies of all ten descriptors, in registry order.
std::vector<LayoutDescriptor> get_invoice_templates();
// The descriptor whose id equals `id` after trimming (letter case counts);
// the default one for no value, an empty or an unknown id.
LayoutDescriptor get_template_by_id(std::optional<std::string_view> id);
LayoutDescriptor get_default_template();
// The advance-invoice or final-invoice preview path, else preview_image when
// that one is empty, else "".
std::string get_template_preview_image(const LayoutDescriptor& layout, bool is_proforma = false);

}  // namespace tarvelo::invoices
