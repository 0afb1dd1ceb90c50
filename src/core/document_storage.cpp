// The documents folder: its stored choice, validation, safe file names,
// stored references and copies of generated documents.
#include "core/document_storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <optional>
#include <system_error>

#include "core/data_home.h"
#include "core/path_guards.h"
#include "core/profile_storage.h"
#include "core/program_folders.h"
#include "core/settings.h"
#include "core/temporary_files.h"
#include "framework/disk_full.h"
#include "support/json_file.h"
#include "support/private_folders.h"
#include "support/text.h"

namespace tarvelo::core {
namespace fs = std::filesystem;

namespace {

constexpr const char* kRefusedFolder =
    "Izvēlies lietotāja profila dokumentu mapi, nevis Program Files, pagaidu vai cache mapi.";
constexpr const char* kNotConfigured = "Dokumentu saglabāšanas mape vēl nav norādīta.";
constexpr const char* kUnsafeReference = "Dokumenta faila atsauce nav droša.";
constexpr const char* kFileMissing = "Fails netika izveidots.";
constexpr const char* kNotText = "Dokumentu mapes ceļš nav derīgs teksts.";
constexpr const char* kTooLong = "Dokumentu mapes ceļš ir pārāk garš.";
constexpr const char* kHiddenOrReserved =
    "Dokumentu mapes ceļā nedrīkst būt neredzamas vai teksta virziena zīmes, kā arī \\, : "
    "vai *.";
constexpr const char* kNotExaminable = "Dokumentu mapi nevar pārbaudīt.";

// The longest folder name and path the file system takes (Linux limits).
constexpr std::size_t kMaxSegmentBytes = 255;
constexpr std::size_t kMaxPathBytes = 4095;

fs::path runtime_base() {
  if (has_settings()) return settings().runtime_base_dir;
  return get_runtime_base_path();
}

fs::path config_dir() {
  if (has_settings() && !settings().config_dir.empty()) return settings().config_dir;
  return RuntimeDirectories(runtime_base()).at("config");
}

fs::path setting_or_map(fs::path Settings::*member, const char* key) {
  if (has_settings() && !(settings().*member).empty()) return settings().*member;
  return RuntimeDirectories(runtime_base()).at(key);
}

// Segment names that mark a temporary, cache or program folder. Backslashes
// count as separators too, so a Windows path typed here is judged the same.
bool has_refused_segment(const fs::path& resolved) {
  static const char* const refused[] = {"tmp", "temp", "cache", "program files",
                                        "program files (x86)"};
  std::string text = resolved.string();
  std::string segment;
  auto check = [&]() {
    std::string lower = support::to_lower_ascii(support::trim(segment));
    segment.clear();
    for (const char* name : refused)
      if (lower == name) return true;
    return false;
  };
  for (char c : text) {
    if (c == '/' || c == '\\') {
      if (check()) return true;
    } else {
      segment += c;
    }
  }
  return check();
}

bool same_path(const fs::path& a, const fs::path& b) { return resolve_path(a) == resolve_path(b); }

// A folder text no file system call may see: not UTF-8, or with control
// characters (a NUL would cut the path short and create a stray folder).
void check_folder_text(std::string_view text) {
  if (!support::is_valid_utf8(text)) throw DocumentStorageError(kNotText);
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) throw DocumentStorageError(kNotText);
  // A path the user reads one way and the system another: U+202E turns the
  // letters around, U+200B hides between them.
  if (support::has_invisible_characters(text)) throw DocumentStorageError(kHiddenOrReserved);
}

// Characters a folder name cannot hold on Windows, where the same documents
// folder may be copied or synchronised. On this POSIX form `\` is no
// separator, so it is refused with them; the Windows form takes it as one and
// `:` after the drive letter.
void check_folder_name_characters(std::string_view text) {
  if (text.find_first_of("\\:*") != std::string_view::npos)
    throw DocumentStorageError(kHiddenOrReserved);
}

void check_folder_length(const fs::path& folder) {
  if (folder.native().size() > kMaxPathBytes) throw DocumentStorageError(kTooLong);
  for (const fs::path& segment : folder)
    if (segment.native().size() > kMaxSegmentBytes) throw DocumentStorageError(kTooLong);
}

// Runs a file-system look at the folder; a folder that cannot be examined (a
// link loop, a parent without permission) is the user's to mend, not a crash.
template <class F>
auto examining(F&& look) {
  try {
    return look();
  } catch (const fs::filesystem_error& e) {
    if (e.code() == std::errc::filename_too_long) throw DocumentStorageError(kTooLong);
    throw DocumentStorageError(kNotExaminable);
  }
}

bool is_disk_full_error(int error) { return error == ENOSPC || error == EDQUOT; }

// A storage failure for lack of space: the program's disk message, with the
// system error nested so that pages tell it apart (framework::is_disk_full).
[[noreturn]] void throw_disk_full(int error, const fs::path& path) {
  try {
    throw fs::filesystem_error("write", path, std::error_code(error, std::generic_category()));
  } catch (...) {
    std::throw_with_nested(DocumentStorageError(framework::kDiskFullMessage));
  }
}

void write_test(const fs::path& folder) {
  const fs::path probe = folder / write_test_file_name();
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (is_disk_full_error(errno)) throw_disk_full(errno, probe);
    throw DocumentStorageError("Dokumentu mapē nav rakstīšanas tiesību.");
  }
  int error = 0;
  bool ok = ::write(fd, "ok", 2) == 2;
  if (!ok) error = errno;
  if (::close(fd) != 0) {
    if (ok) error = errno;
    ok = false;
  }
  std::error_code ec;
  bool removed = fs::remove(probe, ec);
  if (!ok && is_disk_full_error(error)) throw_disk_full(error, probe);
  if (!ok || !removed) throw DocumentStorageError("Dokumentu mapē nav rakstīšanas tiesību.");
}

std::string stored_folder_text() {
  nlohmann::ordered_json config = read_document_storage_config();
  auto it = config.find(DOCUMENTS_FOLDER_KEY);
  if (it == config.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

fs::path document_storage_config_path() { return config_dir() / DOCUMENT_STORAGE_FILE; }

nlohmann::ordered_json read_document_storage_config() {
  return support::read_json_object(document_storage_config_path());
}

void write_document_storage_config(const nlohmann::ordered_json& config) {
  const fs::path path = document_storage_config_path();
  support::create_private_directories(path.parent_path());
  support::write_json_file(path, config);
}

bool has_configured_documents_folder() { return !stored_folder_text().empty(); }

fs::path default_documents_folder() {
  const fs::path home = expand_user("~");
  std::error_code ec;
  if (fs::is_directory(home / "Documents", ec)) return home / "Documents" / "Tarvelo";
  return home / "Tarvelo";
}

fs::path validate_document_folder(std::string_view folder_text, bool create) {
  std::string text = support::trim(folder_text);
  std::size_t first = text.find_first_not_of('"');
  std::size_t last = text.find_last_not_of('"');
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  if (text.empty()) throw DocumentStorageError("Dokumentu saglabāšanas mape nav norādīta.");

  check_folder_text(text);

  // A relative name ("Rekini") would land in the server's working folder,
  // which the user never sees: only a full path (or one from ~) is taken.
  std::error_code ec;
  const fs::path expanded = expand_user(text);
  fs::path folder = fs::absolute(expanded, ec);
  if (ec) throw DocumentStorageError("Norādītā dokumentu mape neeksistē.");
  folder = folder.lexically_normal();
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  check_folder_length(folder);

  const fs::path resolved = examining([&] { return resolve_path(folder); });
  if (has_refused_segment(resolved) || resolved == resolve_path(runtime_base()))
    throw DocumentStorageError(kRefusedFolder);
  // The program's own folders replace and remove files as it goes; a user's
  // documents there would not stay the user's.
  if (const auto kind = program_folder_kind(resolved))
    throw DocumentStorageError("Dokumentu mape nevar būt programmas " + *kind +
                               " vai mape tajā: tur programma pati saglabā, aizvieto un dzēš "
                               "savus failus. Izvēlies citu mapi.");
  check_folder_name_characters(text);
  if (!expanded.is_absolute())
    throw DocumentStorageError(
        "Norādi dokumentu mapes pilno ceļu, piemēram, ~/Documents/Tarvelo, nevis tikai mapes "
        "nosaukumu.");

  if (create) {
    fs::create_directories(folder, ec);
    if (ec) throw DocumentStorageError("Dokumentu mapi neizdevās izveidot.");
  }
  fs::file_status status = fs::status(folder, ec);
  if (ec && status.type() != fs::file_type::not_found) throw DocumentStorageError(kNotExaminable);
  if (!fs::is_directory(status)) throw DocumentStorageError("Norādītā dokumentu mape neeksistē.");
  write_test(folder);
  return folder;
}

fs::path set_documents_folder(std::string_view folder_text) {
  fs::path folder = validate_document_folder(folder_text, /*create=*/true);
  nlohmann::ordered_json config = read_document_storage_config();
  config[DOCUMENTS_FOLDER_KEY] = folder.string();
  write_document_storage_config(config);
  return folder;
}

fs::path set_default_documents_folder() {
  return set_documents_folder(default_documents_folder().string());
}

fs::path get_documents_folder() {
  std::string stored = stored_folder_text();
  if (stored.empty()) throw DocumentStorageError(kNotConfigured);
  return validate_document_folder(stored, /*create=*/false);
}

DocumentFolderStatus document_folder_status() {
  DocumentFolderStatus status;
  status.default_path = default_documents_folder().string();
  std::string stored = stored_folder_text();
  if (stored.empty()) {
    status.source = "not_configured";
    status.error = "Dokumentu saglabāšanas mape vēl nav izvēlēta.";
    return status;
  }
  status.configured = true;
  status.source = "configured";
  try {
    status.path = validate_document_folder(stored, /*create=*/false).string();
    status.is_valid = true;
  } catch (const DocumentStorageError& e) {
    status.path = stored;
    status.error = e.what();
  }
  return status;
}

std::string safe_document_filename(std::string_view file_name, std::string_view default_name) {
  std::string_view name = file_name;
  std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name = name.substr(cut + 1);
  if (name.empty()) name = default_name;
  std::string out;
  bool in_run = false;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_' || c == '-';
    if (plain) {
      out += c;
      in_run = false;
    } else if (!in_run) {
      out += '-';
      in_run = true;
    }
  }
  std::size_t a = out.find_first_not_of(".-");
  if (a == std::string::npos) return std::string(default_name);
  std::size_t b = out.find_last_not_of(".-");
  return out.substr(a, b - a + 1);
}

fs::path document_path(std::string_view file_name) {
  return get_documents_folder() / safe_document_filename(file_name);
}

fs::path resolve_stored_document_path(std::string_view reference) {
  std::vector<std::string> segments;
  try {
    segments = safe_relative_path(reference);
  } catch (const UnsafeFilePathError&) {
    if (support::trim(reference).empty())
      throw DocumentStorageError("Dokumenta faila atsauce nav norādīta.");
    throw DocumentStorageError(kUnsafeReference);
  }
  if (segments.front() == "exports" || segments.front() == "documents") {
    try {
      return profile_path_for_relative(reference);
    } catch (const ProfileStorageError&) {
      throw DocumentStorageError(kUnsafeReference);
    } catch (const UnsafeFilePathError&) {
      throw DocumentStorageError(kUnsafeReference);
    }
  }
  return document_path(segments.back());
}

std::vector<fs::path> managed_document_roots() {
  std::vector<fs::path> roots = {
      get_profile_documents_dir(),
      get_profile_exports_dir(),
      setting_or_map(&Settings::exports_dir, "exports"),
      setting_or_map(&Settings::pdf_export_dir, "pdf"),
      setting_or_map(&Settings::xml_export_dir, "xml"),
  };
  if (has_configured_documents_folder()) {
    try {
      roots.push_back(get_documents_folder());
    } catch (const DocumentStorageError&) {
      // An invalid folder is no root; the other roots still serve.
    }
  }
  return roots;
}

fs::path ensure_managed_document_file(const fs::path& path) {
  try {
    return examining([&] {
      return validate_file_path_within_roots(path, managed_document_roots(), /*must_exist=*/true);
    });
  } catch (const FileNotFoundError&) {
    throw DocumentStorageError(kFileMissing);
  } catch (const UnsafeFilePathError&) {
    throw DocumentStorageError("Dokumenta fails nav atļautā mapē.");
  }
}

fs::path copy_document_to_configured_folder(const fs::path& path) {
  return copy_document_to_configured_folder(
      path, safe_document_filename(ensure_managed_document_file(path).filename().string()));
}

fs::path copy_document_to_configured_folder(const fs::path& path, std::string_view name) {
  const fs::path source = ensure_managed_document_file(path);
  const fs::path folder = get_documents_folder();
  const fs::path destination = folder / safe_document_filename(name);
  if (!same_path(source, destination)) {
    // Written beside the target, flushed and renamed over it with the folder
    // flushed after, as every file the program replaces: the folder never
    // shows a half-copied document, nor loses a copy it showed.
    constexpr const char* kCopyFailed = "Dokumentu neizdevās nokopēt dokumentu mapē.";
    std::error_code ec;
    const fs::perms permissions = fs::status(source, ec).permissions() & fs::perms::mask;
    const std::optional<std::string> bytes = support::read_file_bytes(source);
    if (ec || !bytes) throw DocumentStorageError(kCopyFailed);
    try {
      support::write_file_atomic(destination, *bytes, permissions);
    } catch (const fs::filesystem_error& e) {
      if (is_disk_full_error(e.code().value())) throw_disk_full(e.code().value(), destination);
      throw DocumentStorageError(kCopyFailed);
    }
    // The copy keeps the document's own time; a copy without it is still whole.
    const fs::file_time_type made = fs::last_write_time(source, ec);
    if (!ec) fs::last_write_time(destination, made, ec);
  }
  return ensure_managed_document_file(destination);
}

fs::path ensure_saved_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw DocumentStorageError(kFileMissing);
  if (fs::file_size(path, ec) == 0 || ec) throw DocumentStorageError("Izveidotais fails ir tukšs.");
  return path;
}

nlohmann::ordered_json saved_document_payload(const fs::path& path,
                                              std::string_view document_type) {
  const fs::path saved = ensure_saved_file(path);
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["success"] = true;
  payload["document_type"] = std::string(document_type);
  payload["file_name"] = saved.filename().string();
  payload["filename"] = saved.filename().string();
  payload["folder_path"] = saved.parent_path().string();
  payload["display_path"] = saved.parent_path().string();
  payload["storage_path"] = saved.string();
  return payload;
}

std::string safe_response_filename(std::string_view file_name, std::string_view default_name) {
  return safe_download_filename(file_name, default_name);
}

void open_folder_in_file_manager(std::string_view folder_text) {
  validate_document_folder(folder_text, /*create=*/false);
  throw DocumentStorageError("Mapes atvēršana ir pieejama tikai Windows desktop režīmā.");
}

}  // namespace tarvelo::core
