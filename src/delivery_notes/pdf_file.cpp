// File names, places, stale files and the visual family of delivery-note PDFs.
#include "delivery_notes/pdf_file.h"

#include <algorithm>
#include <system_error>

#include "core/document_storage.h"
#include "core/profile_storage.h"
#include "invoices/invoice.h"
#include "invoices/pdf_style/pdf_errors.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "invoices/pdf_style/pdf_styles.h"
#include "invoices/template_registry.h"
#include "support/text.h"

namespace tarvelo::delivery_notes {

namespace fs = std::filesystem;

namespace {

// Stem used when the note has no number or when cleaning the number leaves nothing.
constexpr std::string_view kDefaultName = "pavadzime";

// Takes off at most one trailing _LV or _EN, compared after upper-casing, so "PAV-7_lv" gives
// "PAV-7" and "PAV-7_LV_EN" gives "PAV-7_LV". A stem shorter than the suffix comes back unchanged.
std::string without_language_suffix(std::string stem) {
  for (std::string_view suffix : {"_LV", "_EN"})
    if (stem.size() >= suffix.size() &&
        support::to_upper_ascii(stem.substr(stem.size() - suffix.size())) == suffix)
      return stem.substr(0, stem.size() - suffix.size());
  return stem;
}

// Matches "<stem>-<digits><ext>". With stem "PAV-7_LV" and ext ".pdf", "PAV-7_LV-2.pdf" matches,
// but "PAV-7_LV-a.pdf" and "PAV-7_LV-.pdf" do not.
bool is_numbered_copy(const std::string& name, const std::string& stem, const std::string& ext) {
  // Requires at least one character between "stem-" and the extension. This also keeps the substr
  // length below from going negative.
  if (name.size() <= stem.size() + 1 + ext.size()) return false;
  if (!name.starts_with(stem + "-") || !name.ends_with(ext)) return false;
  std::string_view digits =
      std::string_view(name).substr(stem.size() + 1, name.size() - stem.size() - 1 - ext.size());
  return !digits.empty() &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The list is built once, on the first call, from the layout registry as it stands then. Each
// layout id maps to that id plus "_delivery_note".
const std::vector<std::pair<std::string, std::string>>& DELIVERY_NOTE_INTERNAL_TEMPLATE_MAP() {
  static const std::vector<std::pair<std::string, std::string>> map = [] {
    std::vector<std::pair<std::string, std::string>> m;
    for (const auto& layout : invoices::INVOICE_TEMPLATES())
      m.emplace_back(layout.id, layout.id + std::string(DELIVERY_NOTE_TEMPLATE_SUFFIX));
    return m;
  }();
  return map;
}

// Slashes become '-' before the generic cleaning, so "PAV-250314/7" keeps its two parts joined by
// '-' instead of losing the separator.
std::string safe_delivery_note_pdf_filename(std::string_view number, std::string_view language) {
  std::string name = number.empty() ? std::string(kDefaultName) : std::string(number);
  std::replace(name.begin(), name.end(), '/', '-');
  std::replace(name.begin(), name.end(), '\\', '-');
  name = core::safe_document_filename(name, kDefaultName);
  // A trailing ".pdf" in any case is cut, so "A.PDF" ends as "A.pdf" and not "A.PDF.pdf".
  if (name.size() >= 4 && support::to_lower_ascii(name.substr(name.size() - 4)) == ".pdf")
    name.resize(name.size() - 4);
  // A number of only ".pdf" is empty after the cut and falls back to the default stem.
  if (name.empty()) name = kDefaultName;
  return invoices::pdf_filename_with_language(name + ".pdf", language);
}

std::string safe_delivery_note_pdf_filename(const DeliveryNote& note, std::string_view language) {
  return safe_delivery_note_pdf_filename(note.number, language);
}

// The same fallback name is used as in delivery_note_pdf_relative_name. Given the same filename
// and date, the absolute path and the stored reference therefore name the same file.
fs::path delivery_note_pdf_path(std::string_view filename,
                                std::chrono::year_month_day document_date) {
  return core::managed_delivery_note_pdf_path(
      core::safe_document_filename(filename, "pavadzime.pdf"), document_date);
}

std::string delivery_note_pdf_relative_name(std::string_view filename,
                                            std::chrono::year_month_day document_date) {
  return core::managed_delivery_note_pdf_relative_name(
      core::safe_document_filename(filename, "pavadzime.pdf"), document_date);
}

bool delivery_note_pdf_language_pair(const fs::path& candidate, const fs::path& pdf_path) {
  // An identical path counts as a pair even when its stem has no language suffix.
  if (candidate.lexically_normal() == pdf_path.lexically_normal()) return true;
  return candidate.parent_path().lexically_normal() == pdf_path.parent_path().lexically_normal() &&
         candidate.extension() == pdf_path.extension() &&
         without_language_suffix(candidate.stem().string()) ==
             without_language_suffix(pdf_path.stem().string());
}

// With no stored reference, the resolver is never called, so an empty note cannot throw here.
fs::path existing_delivery_note_pdf_path(const DeliveryNote& note) {
  if (note.pdf_file.empty()) return {};
  return core::resolve_stored_document_path(note.pdf_file);
}

std::vector<fs::path> stale_delivery_note_pdf_paths(const DeliveryNote& note,
                                                    const fs::path& pdf_path) {
  // The stored file goes first, and only when it is neither the new file nor its other-language
  // twin.
  std::vector<fs::path> stale;
  if (fs::path stored = existing_delivery_note_pdf_path(note);
      !stored.empty() && !delivery_note_pdf_language_pair(stored, pdf_path))
    stale.push_back(stored);
  const std::string stem = pdf_path.stem().string();
  const std::string ext = pdf_path.extension().string();
  // The error_code form means a folder that cannot be opened yields no copies instead of throwing.
  std::error_code ec;
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(pdf_path.parent_path(), ec))
    if (is_numbered_copy(entry.path().filename().string(), stem, ext))
      copies.push_back(entry.path());
  // Sorting makes the list order independent of directory order.
  std::sort(copies.begin(), copies.end());
  // The stored file may itself be a numbered copy, so duplicates are skipped.
  for (fs::path& copy : copies)
    if (std::find(stale.begin(), stale.end(), copy) == stale.end())
      stale.push_back(std::move(copy));
  return stale;
}

// Stops at the first failed delete; files already removed stay removed.
void remove_stale_delivery_note_pdf_files(const DeliveryNote& note, const fs::path& pdf_path) {
  for (const fs::path& path : stale_delivery_note_pdf_paths(note, pdf_path)) {
    std::error_code ec;
    fs::remove(path, ec);
    // A file gone between listing and removal is not an error.
    if (ec && ec != std::errc::no_such_file_or_directory)
      throw DeliveryNotePdfError("Iepriekšējo pavadzīmes PDF failu neizdevās aizvietot.");
  }
}

// With no related invoice, the registry is asked with an empty id, and the id of whatever layout
// it returns is used.
std::string delivery_note_template_family_key(const DeliveryNote& note) {
  auto invoice = invoices::invoice_model().get(note.related_invoice);
  std::optional<std::string_view> id;
  if (invoice) id = invoice->selected_template;
  return invoices::get_template_by_id(id).id;
}

// A family missing from the map, such as one added to the registry after the map was built, gets
// the fallback template id.
std::string delivery_note_pdf_template_id(const DeliveryNote& note) {
  const std::string family = delivery_note_template_family_key(note);
  for (const auto& [layout, template_id] : DELIVERY_NOTE_INTERNAL_TEMPLATE_MAP())
    if (layout == family) return template_id;
  return std::string(DELIVERY_NOTE_TEMPLATE_FALLBACK_ID);
}

// The style comes from the family's invoice profile; only the language is replaced, resolved from
// the requested one.
invoices::PdfStyleProfile delivery_note_pdf_profile(const DeliveryNote& note,
                                                    std::string_view language) {
  invoices::PdfStyleProfile profile =
      invoices::invoice_pdf_style_profile(delivery_note_template_family_key(note));
  profile.language = invoices::resolve_pdf_language(language);
  return profile;
}

// Callers only have to catch DeliveryNotePdfError; the message is passed on unchanged.
pdf::StyleSheet delivery_note_pdf_styles(const invoices::PdfStyleProfile& profile) {
  try {
    return invoices::build_pdf_styles(profile);
  } catch (const invoices::InvoicePdfValidationError& e) {
    throw DeliveryNotePdfError(e.what());
  }
}

}  // namespace tarvelo::delivery_notes
