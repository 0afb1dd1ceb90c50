// Choosing the name of a document's copy in the documents folder.
#include "core/document_copies.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/document_storage.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> bytes_of(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// "REK-1_LV.pdf" with suffix 2 is "REK-1_LV-2.pdf".
std::string suffixed(const std::string& name, int suffix) {
  const fs::path path(name);
  return path.stem().string() + "-" + std::to_string(suffix) + path.extension().string();
}

}  // namespace

DocumentCopyPlan plan_document_copy(const fs::path& source) {
  DocumentCopyPlan plan;
  plan.usual_name = safe_document_filename(source.filename().string());
  plan.name = plan.usual_name;
  const fs::path folder = get_documents_folder();
  const std::optional<std::string> own = bytes_of(source);
  for (int suffix = 1;; ++suffix) {
    const std::string name = suffix == 1 ? plan.usual_name : suffixed(plan.usual_name, suffix);
    const fs::path candidate = folder / name;
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(candidate, ec).type();
    // A link or anything but a plain file is not this document's copy, even
    // when it leads to one: the copy would replace the link.
    const bool plain = type == fs::file_type::regular;
    if (type == fs::file_type::not_found ||
        (plain && (same_file(candidate, source) || (own && bytes_of(candidate) == own)))) {
      plan.name = name;
      return plan;
    }
  }
}

fs::path copy_document_as_planned(const fs::path& source, const DocumentCopyPlan& plan) {
  return copy_document_to_configured_folder(source, plan.name);
}

std::string document_copy_name_notice(const DocumentCopyPlan& plan) {
  if (!plan.renamed()) return {};
  return "Dokumentu mapē jau bija cits fails ar nosaukumu " + plan.usual_name +
         "; tas netika mainīts, un kopija saglabāta ar nosaukumu " + plan.name + ".";
}

}  // namespace tarvelo::core
