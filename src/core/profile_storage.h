// The single storage profile `default`: its folders, the export date folder into
// which every generated document is written, and the stored document reference
// (`exports/<YYYY-MM-DD>/<file-name>`) that models keep for such a file.
//
// Folders come from the installed settings, or from the data-home map when no
// settings are installed. Guard refusals become ProfileStorageError.
#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvelo::core {

inline constexpr const char* DEFAULT_PROFILE_ID = "default";

// A path that a profile-storage operation refused.
class ProfileStorageError : public std::invalid_argument {
 public:
  ProfileStorageError() : std::invalid_argument("Document storage path traversal is not allowed.") {}
};

// A document's date: a date, a text whose first ten characters read as an ISO
// date (a date-time text gives its own date), or none (today in Riga).
using DocumentDate = std::variant<std::monostate, std::chrono::year_month_day, std::string>;

// The folder name YYYY-MM-DD of a document date.
std::string date_folder_name(const DocumentDate& date);

std::string get_current_profile_id();
std::filesystem::path get_profiles_root();
std::filesystem::path get_current_profile_root();
std::filesystem::path get_profile_data_dir();
std::filesystem::path get_profile_documents_dir();
std::filesystem::path get_profile_exports_dir();
std::filesystem::path get_profile_media_dir();
std::filesystem::path get_profile_company_logos_dir();
std::filesystem::path get_profile_config_dir();
std::filesystem::path get_profile_backup_dir();
std::filesystem::path get_profile_json_path();
std::filesystem::path get_profile_db_path();

// Older per-type document folders, still searched by the backup writer.
std::filesystem::path get_profile_invoice_pdf_dir();
std::filesystem::path get_profile_invoice_xml_dir();
std::filesystem::path get_profile_proforma_pdf_dir();
std::filesystem::path get_profile_credit_invoice_pdf_dir();
std::filesystem::path get_profile_delivery_note_pdf_dir();

// `<profile-root>/exports/<date>` (not created).
std::filesystem::path get_profile_export_date_dir(const DocumentDate& date);
// Its `vat_evidence` subfolder, created with its parents on every call.
std::filesystem::path get_profile_vat_evidence_dir(const DocumentDate& date);

// `exports/<date>/<last segment of file_name>`.
std::string get_document_export_relative_path(const DocumentDate& date, std::string_view file_name);
// Relative pieces, each guarded, joined with `/`.
std::string profile_relative_path(std::initializer_list<std::string_view> pieces);
std::string profile_relative_path(const std::vector<std::string>& pieces);
// The absolute path under the profile root of a profile-relative reference.
std::filesystem::path profile_path_for_relative(std::string_view reference);

// Reference and absolute path of a generated document; the path operations create
// the export date folder before they return. The document type does not change
// the place. A link or other entry that is not a plain folder or file where
// the date folder or the file goes is refused (DocumentStorageError naming
// it), never followed or replaced.
std::string managed_invoice_pdf_relative_name(std::string_view document_type,
                                              std::string_view file_name, const DocumentDate& date);
std::filesystem::path managed_invoice_pdf_path(std::string_view document_type,
                                               std::string_view file_name, const DocumentDate& date);
std::string managed_invoice_xml_relative_name(std::string_view file_name, const DocumentDate& date);
std::filesystem::path managed_invoice_xml_path(std::string_view file_name, const DocumentDate& date);
std::string managed_delivery_note_pdf_relative_name(std::string_view file_name,
                                                    const DocumentDate& date);
std::filesystem::path managed_delivery_note_pdf_path(std::string_view file_name,
                                                     const DocumentDate& date);

// Creates the profile folders the backup writer needs and the missing metadata
// files; returns the eight folders.
std::vector<std::filesystem::path> ensure_profile_storage_dirs();

}  // namespace tarvelo::core
