// The documents folder: the one ordinary folder the user chooses, into which
// downloaded invoice, XML and delivery-note files are copied and report PDFs
// are written. The choice lives in `config/document_storage.json` of the data
// home (key `documents_folder`, an absolute path text).
//
// Every failure a user can cause is DocumentStorageError with a Latvian
// message that pages flash; a write test or copy that meets a full disk says
// so with framework::kDiskFullMessage and carries the system error nested, so
// framework::is_disk_full tells it apart. Writing the choice itself throws
// the file-system error. The stored choice is read at every use and
// validated again whenever a file is written. Thread-safe (no shared state;
// two writers of the choice leave the one written last).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarvelo::core {

class DocumentStorageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

inline constexpr const char* DOCUMENT_STORAGE_FILE = "document_storage.json";
inline constexpr const char* DOCUMENTS_FOLDER_KEY = "documents_folder";

// `<config>/document_storage.json`.
std::filesystem::path document_storage_config_path();
// The stored object; empty when the file is missing, unreadable or not an object.
nlohmann::ordered_json read_document_storage_config();
// Replaces the file atomically (creating the folder); other keys are the caller's.
void write_document_storage_config(const nlohmann::ordered_json& config);

// The stored `documents_folder` is a non-empty text (not validated).
bool has_configured_documents_folder();

// `~/Documents/Tarvelo`, or `~/Tarvelo` when the home has no Documents folder.
// Only proposed; never created here.
std::filesystem::path default_documents_folder();

// The folder of `folder_text` after the checks in order (quotes stripped, `~`
// expanded, made absolute; refused names, the data home and the program's own
// folders, core/program_folders.h; created when `create`; existing;
// writable). Throws DocumentStorageError.
std::filesystem::path validate_document_folder(std::string_view folder_text, bool create);

// Validates with creation, stores and returns the folder.
std::filesystem::path set_documents_folder(std::string_view folder_text);
std::filesystem::path set_default_documents_folder();
// The stored folder validated without creation; DocumentStorageError when none
// is stored or it fails.
std::filesystem::path get_documents_folder();

struct DocumentFolderStatus {
  bool configured = false;
  std::string source;  // "not_configured" / "configured"
  std::string path;    // empty / the stored text / the validated folder
  std::string default_path;
  bool is_valid = false;
  std::string error;
};
DocumentFolderStatus document_folder_status();

// The last segment of `file_name` with every run of characters other than
// ASCII letters, digits, '.', '_' and '-' replaced by one '-', '.' and '-'
// stripped from both ends; `default_name` when nothing is left.
std::string safe_document_filename(std::string_view file_name,
                                   std::string_view default_name = "document");
// The documents folder (validated) joined with the safe form of `file_name`.
std::filesystem::path document_path(std::string_view file_name);

// The file of a stored document reference: `exports/...` and `documents/...`
// under the profile root, any other shape in the documents folder.
std::filesystem::path resolve_stored_document_path(std::string_view reference);

// The folders documents may be served, copied or sent from, in order.
std::vector<std::filesystem::path> managed_document_roots();
// The resolved path of an existing file inside a managed root.
std::filesystem::path ensure_managed_document_file(const std::filesystem::path& path);
// Copies a managed file into the documents folder (replacing a file of the same
// name, atomically and durably: file and folder flushed) and returns the copy's
// resolved path; a file already there under its safe name is not copied.
std::filesystem::path copy_document_to_configured_folder(const std::filesystem::path& path);
// The same under the safe form of `name` (see document_copies.h).
std::filesystem::path copy_document_to_configured_folder(const std::filesystem::path& path,
                                                         std::string_view name);
// `path` when it is an existing, non-empty file.
std::filesystem::path ensure_saved_file(const std::filesystem::path& path);

// The answer for a file that was just written: success, document_type,
// file_name, filename, folder_path, display_path, storage_path.
nlohmann::ordered_json saved_document_payload(const std::filesystem::path& path,
                                              std::string_view document_type);

// A file name for a download answer (`safe_download_filename`).
std::string safe_response_filename(std::string_view file_name,
                                   std::string_view default_name = "document");

// Opens the folder in the system's file manager; on this platform always
// DocumentStorageError (only the Windows desktop build opens folders).
void open_folder_in_file_manager(std::string_view folder_text);

}  // namespace tarvelo::core
