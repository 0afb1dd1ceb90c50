// The documents a backup collects: PDFs and XMLs by the records' stored
// references and from the profile's exports tree, and the VIES evidence files,
// each with the member name it gets in the archive; and for every place
// searched, a source record saying what was found there and what was missed.
//
// Only files the archive will hold are collected: a file whose name cannot be
// archived (not UTF-8, a control character, a backslash or colon, or a name
// the entry rules refuse) is left out and counted with a warning. Archive
// paths are compared case-insensitively, so two collected files never share a
// member name. Nothing is written. Threads: any (reads this thread's database
// connection and the disk). Errors: std::filesystem errors for a tree that
// cannot be read.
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

struct ExportCollection {
  ExportTypeCollection pdf;
  ExportTypeCollection xml;
  ExportTypeCollection vat_evidence;
};

// PDFs, XMLs and VIES evidence, in that order (the exports tree is read once).
ExportCollection collect_backup_exports();
// One of "pdf" or "xml"; std::invalid_argument for anything else.
ExportTypeCollection collect_export_documents(std::string_view export_type);
ExportTypeCollection collect_vat_evidence_documents();

// The archive path of a file at `relative` (segments joined with "/") below an
// archived tree whose member prefix is `prefix` ("exports", "media", ...), or
// no value when the name cannot be archived.
std::optional<std::string> archivable_name(std::string_view prefix, std::string_view relative);

}  // namespace tarvelo::core
