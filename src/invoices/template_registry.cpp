// The layout registry.
#include "invoices/template_registry.h"

#include <cctype>

#include "support/text.h"

namespace tarvelo::invoices {

namespace {

// by_id maps an id to its index in `layouts`. std::less<> allows lookups by string_view without
// building a string.
struct Registry {
  std::vector<LayoutDescriptor> layouts;
  std::map<std::string, std::size_t, std::less<>> by_id;
};

// A category without a label shows its name with a capital initial.
std::string category_label_of(const std::string& category) {
  // A category found in CATEGORY_LABELS returns its label. Otherwise only the first byte is
  // upper-cased; the unsigned char cast keeps toupper defined for non-ASCII bytes, and an empty
  // category stays empty.
  const auto& labels = CATEGORY_LABELS();
  if (auto it = labels.find(category); it != labels.end()) return it->second;
  std::string label = category;
  if (!label.empty())
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

const Registry& registry() {
  // The function-local static is built once by the lambda; concurrent first calls wait for that
  // single initialisation.
  static const Registry r = [] {
    struct Entry {
      const char* id;
      const char* name;
      const char* category;
      const char* description;
    };
    // The entry order is the display order, and the ids match the keys of the style profile table.
    static const Entry entries[] = {
        {"classic_latvian", "Klasiskais Latvijas rēķins", "classic",
         "Klasisks, oficiāls Latvijas B2B rēķina noformējums ar skaidrām tabulām un "
         "rekvizītiem."},
        {"modern_corporate", "Modern Corporate", "business",
         "Tīrs korporatīvs noformējums ar tumši ziliem akcentiem un pārskatāmu informācijas "
         "hierarhiju."},
        {"scandinavian_minimal", "Scandinavian Minimal", "minimal",
         "Gaišs, minimālistisks noformējums ar daudz brīvas vietas un klusām pelēkām līnijām."},
        {"dark_professional", "Dark Professional", "premium",
         "Tumšs premium noformējums moderniem tehnoloģiju un finanšu uzņēmumiem."},
        {"startup_gradient", "Startup Gradient", "modern",
         "Mūsdienīgs SaaS noformējums ar gradienta akcentiem, kartītēm un izceltu apmaksas "
         "summu."},
        {"glassmorphism_modern", "Moderns fintech", "modern",
         "Moderns fintech noformējums ar zaļiem akcentiem, vieglām kartītēm un skaidri izceltu "
         "apmaksas summu."},
        {"neo_brutalism", "Neo Brutalism", "modern",
         "Drosmīgs neo-brutalism noformējums ar kontrastainiem blokiem, biezām līnijām un "
         "izteiktu vizuālo raksturu."},
        {"industrial_construction", "Industrial Construction", "industry",
         "Robusts industriāls noformējums būvniecības, noliktavu un ražošanas uzņēmumiem."},
        {"elegant_serif", "Elegant Serif", "premium",
         "Elegants premium noformējums ar klasisku serif noskaņu, smalkām līnijām un mierīgu "
         "tipogrāfiju."},
        {"compact_dense", "Compact Dense", "compact",
         "Kompakts noformējums rēķiniem ar daudz pozīcijām, optimizēts skaidrai drukai vienā "
         "lapā."},
    };
    Registry reg;
    // Paths are built from the id, for example
    // "img/invoice_templates/invoice_classic_latvian.png".
    const std::string dir(PREVIEW_IMAGE_DIR);
    for (const Entry& e : entries) {
      LayoutDescriptor d;
      d.id = e.id;
      d.name = e.name;
      d.description = e.description;
      d.category = e.category;
      d.category_label = category_label_of(d.category);
      d.invoice_preview_image = dir + "/invoice_" + d.id + ".png";
      d.proforma_preview_image = dir + "/proforma_" + d.id + ".png";
      d.preview_image = d.invoice_preview_image;
      d.html_template = "invoices/pdf_templates/" + d.id + ".html";
      d.invoice_template_path = d.html_template;
      // The index is taken before push_back, so it is the new element's position. On a duplicate
      // id, emplace keeps the first index.
      reg.by_id.emplace(d.id, reg.layouts.size());
      reg.layouts.push_back(std::move(d));
    }
    return reg;
  }();
  return r;
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& CATEGORY_LABELS() {
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"classic", "Klasisks"}, {"business", "Bizness"}, {"minimal", "Minimāls"},
      {"premium", "Premium"},  {"modern", "Moderns"},   {"industry", "Industrija"},
      {"compact", "Kompakts"},
  };
  return labels;
}

const std::vector<LayoutDescriptor>& INVOICE_TEMPLATES() { return registry().layouts; }

std::vector<LayoutDescriptor> get_invoice_templates() { return registry().layouts; }

LayoutDescriptor get_default_template() {
  const Registry& r = registry();
  // The find result is dereferenced unchecked, so DEFAULT_TEMPLATE_ID must stay among the entries.
  return r.layouts[r.by_id.find(DEFAULT_TEMPLATE_ID)->second];
}

LayoutDescriptor get_template_by_id(std::optional<std::string_view> id) {
  if (!id) return get_default_template();
  const Registry& r = registry();
  // Trims, then matches with letter case counting: " modern_corporate " matches, while
  // "Modern_Corporate" and an all-blank id fall back to the default.
  std::string key = support::trim(*id);
  if (auto it = r.by_id.find(key); it != r.by_id.end()) return r.layouts[it->second];
  return get_default_template();
}

std::string get_template_preview_image(const LayoutDescriptor& layout, bool is_proforma) {
  const std::string& path =
      is_proforma ? layout.proforma_preview_image : layout.invoice_preview_image;
  // Both paths are always filled by the registry, so the fallback to preview_image only matters
  // for descriptors built elsewhere.
  if (!path.empty()) return path;
  return layout.preview_image;
}

}  // namespace tarvelo::invoices
