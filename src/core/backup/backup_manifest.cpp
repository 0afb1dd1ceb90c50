// Building the manifest of a backup.
#include "core/backup/backup_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/backup/zip_security.h"
#include "core/backup/backup_service.h"
#include "core/backup/backup_sources.h"
#include "core/backup/backup_tree.h"
#include "core/data_home.h"
#include "core/document_storage.h"
#include "core/path_guards.h"
#include "core/profile_storage.h"
#include "core/settings.h"
#include "core/version.h"
#include "db/database.h"
#include "support/clock.h"
#include "support/crypto.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

// Size of the read buffer for checksums: 1 MiB.
constexpr std::size_t kChecksumPiece = 1 << 20;

// ISO 8601 in UTC with "+00:00", microseconds only when there are any.
std::string iso_utc(std::chrono::system_clock::time_point when) {
  auto micros = std::chrono::time_point_cast<std::chrono::microseconds>(when);
  auto seconds = std::chrono::floor<std::chrono::seconds>(micros);
  // Fraction is the microseconds past the whole second. For example, half a second past gives
  // ".500000", and exactly on a second gives no fraction.
  long long fraction = (micros - seconds).count();
  std::time_t t = std::chrono::system_clock::to_time_t(seconds);
  std::tm tm{};
  // gmtime_r writes into the local tm, so no shared static buffer is used.
  gmtime_r(&t, &tm);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900,
                                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (fraction != 0) text += fmt::format(".{:06}", fraction);
  return text + "+00:00";
}

std::string same_file_key(const fs::path& path) {
  // The database path is resolved, then folded like a member name. Two spellings of one file
  // therefore give the same key.
  return backups::backup_entry_name_key(resolve_path(path).string());
}

json source_json(const ExportSource& source) {
  json out = {{"label", source.label},
              {"path", source.path},
              {"exists", source.exists},
              {"total_file_count", source.total_file_count},
              {"matched_file_count", source.matched_file_count},
              {"skipped_unmanaged_file_count", source.skipped_unmanaged_file_count},
              {"status", source.status},
              {"warning", source.warning}};
  // Only sources that carry a list get the missing_references key. The others leave it out.
  if (source.missing_references) {
    json list = json::array();
    for (const MissingDocumentReference& miss : *source.missing_references)
      list.push_back({{miss.id_key, miss.id},
                      {miss.number_key, miss.number},
                      {"stored_file", miss.stored_file},
                      {"reason", miss.reason}});
    out["missing_references"] = std::move(list);
  }
  return out;
}

json sources_json(const ExportTypeCollection& collection) {
  json list = json::array();
  for (const ExportSource& source : collection.sources) list.push_back(source_json(source));
  return list;
}

json archive_paths(const ExportTypeCollection& collection) {
  json list = json::array();
  for (const ExportDocument& doc : collection.files) list.push_back(doc.archive_path);
  return list;
}

std::int64_t missing_reference_count(const ExportTypeCollection& collection) {
  std::int64_t count = 0;
  for (const ExportSource& source : collection.sources)
    if (source.missing_references)
      count += static_cast<std::int64_t>(source.missing_references->size());
  return count;
}

json skipped_json(const ExportCollection& exports) {
  json list = json::array();
  for (const SkippedBackupFile& file : exports.skipped)
    list.push_back({{"path", file.path}, {"reason", file.reason}});
  return list;
}

json renamed_json(const ExportCollection& exports) {
  json list = json::array();
  for (const RenamedBackupFile& file : exports.renamed)
    list.push_back({{"archive_path", file.archive_path}, {"original_name", file.original_name}});
  return list;
}

// Files the archive lost for their names alone.
bool skipped_unarchivable(const ExportCollection& exports) {
  // True when any file was skipped as unarchivable_name, or when an exports-tree source counted a
  // file that archivable_name refused.
  for (const SkippedBackupFile& file : exports.skipped)
    if (file.reason == "unarchivable_name") return true;
  for (const ExportTypeCollection* type : {&exports.pdf, &exports.xml, &exports.vat_evidence})
    for (const ExportSource& source : type->sources)
      if (source.label == "profile_exports_dir" && source.skipped_unmanaged_file_count > 0)
        return true;
  return false;
}

}  // namespace

// Reads the file in 1 MiB pieces into a SHA-256 stream and returns its hex digest. An open failure
// throws filesystem_error with errno. A read interrupted by a signal is retried. Any other read
// error closes the descriptor and throws.
std::string calculate_checksum(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw fs::filesystem_error("Cannot read file", path,
                               std::error_code(errno, std::generic_category()));
  support::Sha256Stream sha;
  std::vector<char> buffer(kChecksumPiece);
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      throw fs::filesystem_error("Cannot read file", path,
                                 std::error_code(error, std::generic_category()));
    }
    if (got == 0) break;
    sha.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return sha.hex_digest();
}

json build_backup_manifest(const fs::path& snapshot_path, std::string_view backup_type,
                           const ExportCollection* export_documents) {
  ExportCollection collected;
  // When no collection is passed, one is gathered here. Passing one keeps the manifest in step
  // with files the caller already collected.
  if (!export_documents) {
    collected = collect_backup_exports();
    export_documents = &collected;
  }
  const ExportCollection& exports = *export_documents;

  std::error_code ec;
  // The error code is swallowed. A missing snapshot then gives db_size 0, an empty checksum and
  // business_data_complete false.
  const bool snapshot_exists = fs::is_regular_file(snapshot_path, ec);
  const fs::path database = settings().database_path();
  // The mode is "profile" when the configured database and the profile's database resolve to the
  // same file, and "legacy" otherwise.
  const std::string storage_mode =
      same_file_key(database) == same_file_key(get_profile_db_path()) ? "profile" : "legacy";

  db::Connection& conn = db::connection();
  auto count = [&](std::string_view name) { return backup_record_count(name, conn); };
  const std::int64_t clients = count(BACKUP_COUNT_CLIENTS);
  const std::int64_t invoices = count(BACKUP_COUNT_INVOICES);
  const std::int64_t proformas = count(BACKUP_COUNT_PROFORMAS);
  const std::int64_t credits = count(BACKUP_COUNT_CREDIT_INVOICES);
  const std::int64_t notes = count(BACKUP_COUNT_DELIVERY_NOTES);

  nlohmann::ordered_json storage = read_document_storage_config();
  auto folder = storage.find(DOCUMENTS_FOLDER_KEY);
  std::string document_export_dir;
  // document_export_dir stays empty unless a non-empty string is configured.
  if (folder != storage.end() && folder->is_string() && !folder->get<std::string>().empty())
    document_export_dir = expand_user(folder->get<std::string>()).string();

  // Only the pdf and xml reference sources carry missing lists, so VAT evidence adds nothing to
  // this count.
  const std::int64_t missing =
      missing_reference_count(exports.pdf) + missing_reference_count(exports.xml);
  const auto vat_files = static_cast<std::int64_t>(exports.vat_evidence.files.size());
  json warnings = json::array();
  if (missing > 0)
    warnings.push_back("Some DB document references were missing from app-managed storage.");
  if (skipped_unarchivable(exports)) warnings.push_back(BACKUP_SKIPPED_NAMES_WARNING);

  // The status is warning as soon as either warning was added, and ok otherwise.
  json readiness = {
      {"status", warnings.empty() ? "ok" : "warning"},
      {"business_data_complete", snapshot_exists},
      {"database_present", snapshot_exists},
      {"database_storage_mode", storage_mode},
      {"company_profile_present", count(BACKUP_COUNT_COMPANY_PROFILES) > 0},
      {"client_count", clients},
      {"bank_account_count", count(BACKUP_COUNT_BANK_ACCOUNTS)},
      {"product_service_count", count(BACKUP_COUNT_PRODUCT_SERVICES)},
      {"invoice_count", invoices},
      {"proforma_count", proformas},
      {"credit_invoice_count", credits},
      {"delivery_note_count", notes},
      {"document_archive_complete", missing == 0},
      {"missing_document_reference_count", missing},
      {"vat_evidence_count", vat_files},
      {"vat_evidence_archive_complete", true},
      {"warnings", warnings},
  };

  // changed_while_reading starts as an empty array. The command prints its entries when there are
  // any.
  return json{
      {"schema_version", BACKUP_SCHEMA_VERSION},
      {"app_version", APP_VERSION},
      {"created_at", iso_utc(support::now_utc())},
      {"backup_type", std::string(backup_type)},
      {"profile_id", get_current_profile_id()},
      {"profile_root", fs::absolute(get_current_profile_root()).string()},
      {"profile_documents_dir", fs::absolute(get_profile_documents_dir()).string()},
      {"database_path", fs::absolute(database).string()},
      {"database_storage_mode", storage_mode},
      {"db_size", snapshot_exists ? static_cast<std::int64_t>(fs::file_size(snapshot_path)) : 0},
      {"client_count", clients},
      {"invoice_count", invoices},
      {"proforma_count", proformas},
      {"credit_invoice_count", credits},
      {"delivery_note_count", notes},
      {"document_export_dir", document_export_dir},
      {"pdf_file_count", static_cast<std::int64_t>(exports.pdf.files.size())},
      {"xml_file_count", static_cast<std::int64_t>(exports.xml.files.size())},
      {"document_export_sources",
       {{"pdf", sources_json(exports.pdf)},
        {"xml", sources_json(exports.xml)},
        {"vat_evidence", sources_json(exports.vat_evidence)}}},
      {"copied_export_files",
       {{"pdf", archive_paths(exports.pdf)},
        {"xml", archive_paths(exports.xml)},
        {"vat_evidence", archive_paths(exports.vat_evidence)}}},
      {"media_file_count", static_cast<std::int64_t>(exports.media.size())},
      {"vat_evidence_file_count", vat_files},
      {"restore_readiness", std::move(readiness)},
      {"checksum", snapshot_exists ? calculate_checksum(snapshot_path) : ""},
      {"skipped_files", skipped_json(exports)},
      {"renamed_files", renamed_json(exports)},
      {"changed_while_reading", json::array()},
  };
}

std::string backup_manifest_text(const json& manifest) {
  // The strict error handler throws on invalid UTF-8, unlike the replace handler the command uses
  // for its summary.
  return manifest.dump(2, ' ', false, json::error_handler_t::strict);
}

}  // namespace tarvelo::core
