// The PDF certificate of one VAT-number check: an A4 page with the title, the
// fourteen rows of the check and the note of its status.
//
// Any thread may render; fonts are registered from the settings' fonts folder
// (or the given one) first. Throws invoices::InvoicePdfValidationError for
// missing fonts and pdf::PdfError for a failed rendering or write.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvelo::clients {

inline constexpr const char* VIES_EVIDENCE_PDF_TITLE = "PVN / VIES pārbaudes apliecinājums";

// The values the certificate prints, already formatted.
struct ViesEvidencePdfContent {
  std::string checked_at_local;  // "%d.%m.%Y %H:%M"
  std::string check_source_label;
  std::string client_name;
  std::string registration_number;
  std::string legal_address;
  std::string vat_number;
  std::string country_code;
  std::string status_label;
  std::string vies_company_name;
  std::string vies_company_address;
  std::string related_document;
  std::string note;  // its lines separated by line feeds
};

// The note of a check status: `unavailable` and `invalid` have two lines.
std::string vies_evidence_note(const std::string& status);

// Writes the certificate to `file` (replacing it atomically).
void write_vies_evidence_pdf(const std::filesystem::path& file,
                             const ViesEvidencePdfContent& content,
                             const std::optional<std::filesystem::path>& fonts_dir = {});

}  // namespace tarvelo::clients
