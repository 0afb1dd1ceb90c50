// The storage profile, export date folders and stored document references.
#include "core/profile_storage.h"

#include "core/app_paths.h"
#include "core/data_home.h"
#include "core/document_storage.h"
#include "core/path_guards.h"
#include "core/settings.h"
#include "support/clock.h"
#include "support/text.h"
#include "support/private_folders.h"

namespace tarvelo::core {
namespace fs = std::filesystem;

namespace {

// The root the data-home map is built on: the installed settings' runtime base when settings
// exist, else the desktop runtime base path when the desktop runtime is enabled, else the project
// folder.
fs::path runtime_base() {
  if (has_settings()) return settings().runtime_base_dir;
  return is_desktop_runtime_enabled() ? get_runtime_base_path() : project_dir();
}

// A settings path when settings are installed, else the map's folder of `key`.
fs::path place(fs::path Settings::*member, const char* key) {
  if (has_settings()) {
    const fs::path& value = settings().*member;
    // An empty settings field counts as unset, so the map's folder is used instead of returning an
    // empty path.
    if (!value.empty()) return value;
  }
  // A fresh RuntimeDirectories is built from the current runtime base on every call, so a change
  // to the settings shows on the next lookup.
  return RuntimeDirectories(runtime_base()).at(key);
}

// Unlike place, this never consults a settings field, so these per-type folders follow only the
// runtime base.
fs::path map_dir(const char* key) { return RuntimeDirectories(runtime_base()).at(key); }

}  // namespace

// A year_month_day is formatted as it is; a text is trimmed and only its first ten characters are
// parsed, so a date-time text such as `YYYY-MM-DDThh:mm` yields its date part.
std::string date_folder_name(const DocumentDate& date) {
  if (const auto* ymd = std::get_if<std::chrono::year_month_day>(&date)) {
    return support::format_iso_date(*ymd);
  }
  if (const auto* text = std::get_if<std::string>(&date)) {
    std::string trimmed = support::trim(*text);
    // A text shorter than ten characters after trimming, a text whose first ten characters do not
    // parse, and the empty variant all fall through to today in Riga, so a bad date never fails
    // but files the document under today.
    if (trimmed.size() >= 10) {
      if (auto parsed = support::parse_iso_date(std::string_view(trimmed).substr(0, 10))) {
        // The parsed value is formatted again rather than the substring returned, so the folder
        // name always has the formatter's form.
        return support::format_iso_date(*parsed);
      }
    }
  }
  return support::format_iso_date(support::riga_today());
}

// Always DEFAULT_PROFILE_ID, whatever the settings hold.
std::string get_current_profile_id() { return DEFAULT_PROFILE_ID; }
fs::path get_profiles_root() { return place(&Settings::profiles_root_dir, "profiles_root"); }
fs::path get_current_profile_root() { return place(&Settings::profile_root_dir, "profile_root"); }
fs::path get_profile_data_dir() { return place(&Settings::profile_data_dir, "profile_data"); }
fs::path get_profile_documents_dir() {
  return place(&Settings::profile_documents_dir, "profile_documents");
}
// Exports have no settings field or map key of their own here; they always sit under the current
// profile root and move with it.
fs::path get_profile_exports_dir() { return get_current_profile_root() / "exports"; }
fs::path get_profile_media_dir() { return place(&Settings::profile_media_dir, "profile_media"); }
fs::path get_profile_company_logos_dir() {
  return place(&Settings::profile_company_logos_dir, "profile_company_logos");
}
fs::path get_profile_config_dir() { return place(&Settings::profile_config_dir, "profile_config"); }
fs::path get_profile_backup_dir() {
  return place(&Settings::profile_backups_dir, "profile_backups");
}
fs::path get_profile_json_path() { return get_current_profile_root() / "profile.json"; }
// The database follows the data folder, which the settings may place apart from the profile root.
fs::path get_profile_db_path() { return get_profile_data_dir() / "db.sqlite3"; }

fs::path get_profile_invoice_pdf_dir() { return map_dir("profile_invoice_pdf"); }
fs::path get_profile_invoice_xml_dir() { return map_dir("profile_invoice_xml"); }
fs::path get_profile_proforma_pdf_dir() { return map_dir("profile_proforma_pdf"); }
fs::path get_profile_credit_invoice_pdf_dir() { return map_dir("profile_credit_invoice_pdf"); }
fs::path get_profile_delivery_note_pdf_dir() { return map_dir("profile_delivery_note_pdf"); }

fs::path get_profile_export_date_dir(const DocumentDate& date) {
  return get_profile_exports_dir() / date_folder_name(date);
}

fs::path get_profile_vat_evidence_dir(const DocumentDate& date) {
  fs::path dir = get_profile_export_date_dir(date) / "vat_evidence";
  // Unlike the export date folder, this one is created with its parents each time it is asked for,
  // so a caller can write into it at once.
  support::create_private_directories(dir);
  return dir;
}

std::string profile_relative_path(const std::vector<std::string>& pieces) {
  std::string joined;
  try {
    for (const std::string& piece : pieces) {
      // Each piece goes through the guard with subfolders allowed and its segments are appended
      // with `/`; e.g. pieces `exports`, a date folder and `a.pdf` give `exports/<date>/a.pdf`.
      for (const std::string& segment : safe_relative_path(piece, /*allow_subdirs=*/true)) {
        if (!joined.empty()) joined += '/';
        joined += segment;
      }
    }
  } catch (const UnsafeFilePathError&) {
    // A refusal in any piece aborts the whole join and the guard's own error is replaced by
    // ProfileStorageError.
    throw ProfileStorageError();
  }
  // Pieces that reduce to no segments at all would name the profile root itself, so that is
  // refused too.
  if (joined.empty()) throw ProfileStorageError();
  return joined;
}

std::string profile_relative_path(std::initializer_list<std::string_view> pieces) {
  return profile_relative_path(std::vector<std::string>(pieces.begin(), pieces.end()));
}

std::string get_document_export_relative_path(const DocumentDate& date, std::string_view file_name) {
  std::string name(file_name);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // Backslashes become slashes before the split at the last slash, so `dir\a.pdf` and `dir/a.pdf`
  // both keep only `a.pdf`; any folder part of the name is dropped, not kept under the date
  // folder.
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  return profile_relative_path({"exports", date_folder_name(date), name});
}

fs::path profile_path_for_relative(std::string_view reference) {
  // Normalising first guards the reference and rebuilds it with `/`; safe_path_join then builds
  // the absolute path under the profile root, and its refusal also surfaces as
  // ProfileStorageError.
  std::string normal = profile_relative_path({reference});
  try {
    return safe_path_join(get_current_profile_root(), normal);
  } catch (const UnsafeFilePathError&) {
    throw ProfileStorageError();
  }
}

// Something other than a plain folder or file where a document goes (a
// link planted there, a folder of the file's name): it is not the program's
// to replace or follow, so nothing is written and the user is told where.
static void refuse_foreign_entry(const fs::path& path, fs::file_type wanted) {
  std::error_code ec;
  // symlink_status reports the entry itself, not what a link points to, so a link to a folder is
  // still a symlink and is refused; other status failures give file_type::none, which is refused
  // as well.
  const fs::file_type type = fs::symlink_status(path, ec).type();
  if (type == fs::file_type::not_found || type == wanted) return;
  throw DocumentStorageError(
      "Eksporta mapē dokumenta vietā ir saite vai cits ieraksts, kas nav " +
      std::string(wanted == fs::file_type::directory ? "mape" : "fails") + ": " + path.string() +
      ". Programma to nemainīja; pārvieto vai pārdēvē to un mēģini vēlreiz.");
}

static fs::path managed_path(std::string_view file_name, const DocumentDate& date) {
  const fs::path folder = get_profile_export_date_dir(date);
  // The date folder is checked before it is created, so a link planted in its place is refused
  // instead of being created or written through.
  refuse_foreign_entry(folder, fs::file_type::directory);
  support::create_private_directories(folder);
  const std::string reference = get_document_export_relative_path(date, file_name);
  // The file slot is checked with the same last segment that the reference keeps, so the checked
  // name and the returned path agree; no file is opened here, the path is only returned.
  refuse_foreign_entry(folder / fs::path(reference).filename(), fs::file_type::regular);
  return profile_path_for_relative(reference);
}

std::string managed_invoice_pdf_relative_name(std::string_view, std::string_view file_name,
                                              const DocumentDate& date) {
  return get_document_export_relative_path(date, file_name);
}
fs::path managed_invoice_pdf_path(std::string_view, std::string_view file_name,
                                  const DocumentDate& date) {
  return managed_path(file_name, date);
}
std::string managed_invoice_xml_relative_name(std::string_view file_name, const DocumentDate& date) {
  return get_document_export_relative_path(date, file_name);
}
fs::path managed_invoice_xml_path(std::string_view file_name, const DocumentDate& date) {
  return managed_path(file_name, date);
}
std::string managed_delivery_note_pdf_relative_name(std::string_view file_name,
                                                    const DocumentDate& date) {
  return get_document_export_relative_path(date, file_name);
}
fs::path managed_delivery_note_pdf_path(std::string_view file_name, const DocumentDate& date) {
  return managed_path(file_name, date);
}

std::vector<fs::path> ensure_profile_storage_dirs() {
  // One base feeds both the map used for `app_config` and the metadata files, so both sit under
  // the same runtime base the getters use.
  fs::path base = runtime_base();
  RuntimeDirectories dirs(base);
  std::vector<fs::path> folders = {
      get_profiles_root(),           get_current_profile_root(), get_profile_data_dir(),
      get_profile_exports_dir(),     get_profile_company_logos_dir(), get_profile_config_dir(),
      get_profile_backup_dir(),      dirs.at("app_config"),
  };
  // The folders are created in list order; the documents and media folders are not in this list
  // and are not created here.
  for (const fs::path& folder : folders) support::create_private_directories(folder);
  ensure_runtime_metadata_files(base);
  return folders;
}

}  // namespace tarvelo::core
