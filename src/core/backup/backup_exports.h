// What a backup archives besides its manifest, profile.json and database
// snapshot: the PDFs and XMLs found by the records' stored references and in
// the profile's exports tree, the VIES evidence files, and the files of the
// media and settings trees, each with the member name it gets in the archive;
// for every place searched, a source record saying what was found there and
// what was missed; and every file of those trees the archive leaves out, with
// the reason.
//
// Member names are compared case-insensitively, so two different files whose
// names differ only in letter case cannot share one: collect_backup_exports
// archives the second and later twins under a name with a suffix before the
// extension and lists them with their own names. Nothing is written.
// Threads: any (reads this thread's database connection and the disk).
// Errors: std::filesystem errors for a tree that cannot be read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::core {

struct ExportDocument {
  std::filesystem::path source_path;  // absolute
  std::string archive_path;           // the member name, normalised
  std::string source_label;           // "invoice_pdf_file_reference", "profile_exports_dir", ...
};

// A record whose referenced file was not collected.
struct MissingDocumentReference {
  std::string id_key;      // "invoice_id" or "delivery_note_id"
  std::string number_key;  // "invoice_number" or "delivery_note_number"
  std::int64_t id = 0;
  std::string number;
  std::string stored_file;
  // "empty_reference", "absolute_path", "path_traversal", "file_not_found", or
  // "unsafe_archive_path" for a file found under a name the archive cannot hold.
  std::string reason;
};

// One place the collection searched.
struct ExportSource {
  std::string label;
  std::string path;  // absolute folder, "database", or empty
  bool exists = false;
  std::int64_t total_file_count = 0;
  std::int64_t matched_file_count = 0;
  std::int64_t skipped_unmanaged_file_count = 0;
  std::string status;
  std::string warning;
  // Only the stored-reference sources have the list.
  std::optional<std::vector<MissingDocumentReference>> missing_references;
};

struct ExportTypeCollection {
  std::vector<ExportDocument> files;
  std::vector<ExportSource> sources;
};

// A file of an archived tree that the archive does not hold.
struct SkippedBackupFile {
  std::string path;  // absolute; bytes that are not UTF-8 shown as \xNN
  // "unarchivable_name", "symbolic_link" (a link inside the tree),
  // "outside_tree" (a link out of it), "type_not_allowed", or for what is no
  // file at all "fifo", "socket" or "device".
  std::string reason;
  std::string raw_path;  // the path's bytes as on the disk
};

// A file archived under another member name than its own (a case-only twin).
struct RenamedBackupFile {
  std::string archive_path;   // the member that holds it
  std::string original_name;  // the member name it would have had
};

struct ExportCollection {
  ExportTypeCollection pdf;
  ExportTypeCollection xml;
  ExportTypeCollection vat_evidence;
  // The files of the profile's media tree and the company-logo folder, then
  // those of the profile's settings folder, in path order.
  std::vector<ExportDocument> media;
  std::vector<ExportDocument> config;
  std::vector<SkippedBackupFile> skipped;
  std::vector<RenamedBackupFile> renamed;
};

// Everything above, with member names made unique over the whole archive.
ExportCollection collect_backup_exports();
// One of "pdf" or "xml"; std::invalid_argument for anything else. Names are
// unique only once collect_backup_exports has made them so.
ExportTypeCollection collect_export_documents(std::string_view export_type);
ExportTypeCollection collect_vat_evidence_documents();

// The archive path of a file at `relative` (segments joined with "/") below an
// archived tree whose member prefix is `prefix` ("exports", "media", ...), or
// no value when the name cannot be archived.
std::optional<std::string> archivable_name(std::string_view prefix, std::string_view relative);

}  // namespace tarvelo::core
