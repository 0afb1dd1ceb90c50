// Collecting the documents of a backup and describing every place searched.
#include "core/backup/backup_exports.h"

#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/backup/backup_sources.h"
#include "core/backup/backup_tree.h"
#include "core/backup/zip_security.h"
#include "core/data_home.h"
#include "core/document_storage.h"
#include "core/path_guards.h"
#include "core/profile_storage.h"
#include "core/settings.h"
#include "db/database.h"
#include "support/text.h"

#include <nlohmann/json.hpp>

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

// Set as the warning of the exports-tree source whenever archivable_name refuses one of its files.
constexpr const char* kUnarchivableWarning =
    "Some files could not be archived under their names and were skipped.";

// Compares text the same way the archive compares member names, using the archive's own key
// function.
std::string fold(std::string_view text) { return backups::backup_entry_name_key(text); }

// The key under which two paths name the same file: the resolved path, exact
// (this file system tells letter cases apart; the member names do not).
std::string path_key(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path), ec);
  // When the path cannot be made absolute and canonical, the unresolved path is used as the key.
  // Two spellings of one file may then count as two files.
  return (ec ? path : resolved).string();
}

// The extension is folded like a member name before it is compared with the wanted ".pdf" or
// ".xml".
std::string extension_of(const fs::path& path) { return fold(path.extension().string()); }

// Joins the segments from index `from` onward with "/". For example, {"exports","x","a.pdf"}
// joined from 1 gives "x/a.pdf".
std::string join(const std::vector<std::string>& segments, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < segments.size(); ++i) {
    if (!out.empty()) out += '/';
    out += segments[i];
  }
  return out;
}

// The guards decode percent signs once; a segment that was decoded already
// must come through unchanged.
std::string escape_percent(std::string_view text) {
  // For example, a file named 50%.pdf becomes 50%25.pdf, and the guards' single decode turns it
  // back into 50%.pdf.
  std::string out;
  for (char c : text) {
    if (c == '%')
      out += "%25";
    else
      out += c;
  }
  return out;
}

// Checked after trimming. It is true for a letter followed by a colon, such as C:, or for a
// leading slash or backslash. Such references are reported as absolute_path.
bool has_drive_or_root(std::string_view text) {
  std::string value = support::trim(text);
  if (value.size() >= 2 &&
      ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z')) &&
      value[1] == ':')
    return true;
  return !value.empty() && (value[0] == '/' || value[0] == '\\');
}

// The last segment, the file name, is dropped, so only folder segments are compared. For example,
// "a/vat_evidence" is false because vat_evidence is the file name there.
bool has_dir_segment(const std::string& relative, std::string_view name) {
  std::vector<std::string> segments = support::split(relative, '/');
  segments.pop_back();
  for (const std::string& segment : segments)
    if (fold(segment) == name) return true;
  return false;
}

// A document found by one source, before the collection drops repeats.
struct Found {
  ExportDocument doc;
  // source is the index of the ExportSource that found the document, and source_key is the
  // resolved path used to drop repeats.
  std::size_t source = 0;
  std::string source_key;
  // For documents found through a record: the record, should the document be
  // dropped after all.
  std::optional<MissingDocumentReference> record;
};

struct Collector {
  std::vector<ExportSource> sources;
  std::vector<Found> found;

  // Drops repeats of a file already kept. Different files under one member
  // name all stay: collect_backup_exports gives the later ones names of
  // their own.
  std::vector<ExportDocument> keep_distinct(std::unordered_set<std::string>& kept_sources) {
    // The first Found with a given source key wins. Reference sources are filled before the
    // exports tree, so a file found both ways keeps the reference's member name and label.
    // kept_sources is left filled for the caller.
    std::vector<ExportDocument> kept;
    for (Found& f : found) {
      if (!kept_sources.insert(f.source_key).second) continue;
      kept.push_back(std::move(f.doc));
    }
    return kept;
  }
};

// delivery_note chooses the id and number keys of a missing record and the folder searched by file
// name.
struct ReferenceKind {
  StoredDocumentKind kind;
  const char* label;
  const char* doc_label;
  const char* warning;
  bool delivery_note;
};

// The record's date folder comes first, then one folder chosen by kind and document type. These
// folders are tried with the file name alone.
std::vector<fs::path> preferred_folders(const ReferenceKind& kind,
                                        const StoredDocumentRecord& record) {
  std::vector<fs::path> folders = {get_profile_export_date_dir(record.document_date)};
  if (kind.delivery_note) {
    folders.push_back(get_profile_delivery_note_pdf_dir());
  } else if (kind.kind == StoredDocumentKind::InvoiceXml) {
    folders.push_back(get_profile_invoice_xml_dir());
  } else if (record.document_type == "proforma") {
    folders.push_back(get_profile_proforma_pdf_dir());
  } else if (record.document_type == "credit") {
    folders.push_back(get_profile_credit_invoice_pdf_dir());
  } else {
    folders.push_back(get_profile_invoice_pdf_dir());
  }
  return folders;
}

// The records of one kind: each reference checked, its candidates tried in
// order, the first existing file of the type collected.
void collect_references(Collector& collector, const ReferenceKind& kind,
                        const std::string& extension) {
  // The position this source will take in collector.sources once it is pushed at the end. It is
  // stored with each Found.
  std::size_t index = collector.sources.size();
  ExportSource source;
  source.label = kind.label;
  source.path = "database";
  source.exists = true;
  // emplace makes the list present even when it stays empty. finish_reference_status and the
  // manifest rely on that to tell stored-reference sources apart.
  source.missing_references.emplace();
  // Both sets hold path keys, so a file tried or matched for several records counts only once in
  // the source's totals.
  std::set<std::string> tried, matched;
  const fs::path profile_root = get_current_profile_root();
  const fs::path exports_dir = get_profile_exports_dir();
  const fs::path documents_dir = get_profile_documents_dir();

  for (const StoredDocumentRecord& record : backup_stored_documents(kind.kind, db::connection())) {
    // A reference that is an empty string is passed over without a report. Only a reference made
    // of whitespace reaches the empty_reference case below.
    if (record.stored_file.empty()) continue;
    MissingDocumentReference miss;
    miss.id_key = kind.delivery_note ? "delivery_note_id" : "invoice_id";
    miss.number_key = kind.delivery_note ? "delivery_note_number" : "invoice_number";
    miss.id = record.id;
    miss.number = record.number;
    miss.stored_file = record.stored_file;
    // Records a copy of miss with the given reason in this source's list.
    auto missing = [&](const char* reason) {
      miss.reason = reason;
      source.missing_references->push_back(miss);
    };

    if (support::trim(record.stored_file).empty()) {
      missing("empty_reference");
      continue;
    }
    std::vector<std::string> segments;
    try {
      // When safe_relative_path refuses the reference, the reason depends on its start. A drive or
      // root is reported as absolute_path, and anything else as path_traversal.
      segments = safe_relative_path(record.stored_file);
    } catch (const UnsafeFilePathError&) {
      missing(has_drive_or_root(record.stored_file) ? "absolute_path" : "path_traversal");
      continue;
    }
    // A reference that splits without error but begins with a drive or root is still refused as
    // absolute_path.
    if (has_drive_or_root(record.stored_file)) {
      missing("absolute_path");
      continue;
    }

    std::vector<fs::path> candidates;
    std::set<std::string> own;
    // Joins through the guard and quietly drops a join the guard refuses. Only the first candidate
    // per path key is kept, so the same place is never tried twice.
    auto add = [&](const fs::path& base, std::string_view relative) {
      try {
        fs::path candidate = safe_path_join(base, relative);
        if (own.insert(path_key(candidate)).second) candidates.push_back(candidate);
      } catch (const UnsafeFilePathError&) {
      }
    };
    // A reference whose first segment folds to exports or documents is resolved from the profile
    // root. Any other reference is tried below the exports folder, then below the documents
    // folder.
    const std::string first = fold(segments.front());
    if (first == "exports" || first == "documents") {
      add(profile_root, record.stored_file);
    } else {
      add(exports_dir, record.stored_file);
      add(documents_dir, record.stored_file);
    }
    // Last, the file name alone is tried in the preferred folders. It is percent-escaped because
    // the guard decodes once.
    for (const fs::path& folder : preferred_folders(kind, record))
      add(folder, escape_percent(segments.back()));

    std::optional<fs::path> hit;
    for (const fs::path& candidate : candidates) {
      // Each candidate checked, up to and including the hit, is recorded as tried whether or not
      // it exists. total_file_count therefore counts paths looked at, not files present.
      tried.insert(path_key(candidate));
      std::error_code ec;
      // The candidate must be a regular file with the wanted extension. An existing file of the
      // other type is passed over for the next candidate.
      if (fs::is_regular_file(candidate, ec) && extension_of(candidate) == extension) {
        hit = candidate;
        break;
      }
    }
    if (!hit) {
      missing("file_not_found");
      continue;
    }
    std::optional<std::string> archive_path =
        first == "exports" ? archivable_name(segments.front(), join(segments, 1))
                           : archivable_name("exports", date_folder_name(record.document_date) +
                                                            "/" + hit->filename().string());
    // The file exists, but the archive cannot hold it under that name, so the record is reported
    // as missing rather than archived.
    if (!archive_path) {
      missing("unsafe_archive_path");
      continue;
    }
    std::string key = path_key(*hit);
    matched.insert(key);
    collector.found.push_back(
        {ExportDocument{*hit, *archive_path, kind.doc_label}, index, key, miss});
  }
  source.total_file_count = static_cast<std::int64_t>(tried.size());
  source.matched_file_count = static_cast<std::int64_t>(matched.size());
  collector.sources.push_back(std::move(source));
}

// Any missing reference makes the source a warning with the kind's message. Otherwise the status
// is ok when something matched and empty when nothing did.
void finish_reference_status(ExportSource& source, const char* warning) {
  if (!source.missing_references->empty()) {
    source.status = "warning";
    source.warning = warning;
  } else {
    source.status = source.matched_file_count > 0 ? "ok" : "empty";
  }
}

// The checks run in this order: a missing folder wins first, then any skipped file, then an empty
// folder.
void finish_scan_status(ExportSource& source) {
  if (!source.exists)
    source.status = "missing";
  else if (source.skipped_unmanaged_file_count > 0)
    source.status = "warning";
  else if (source.total_file_count == 0)
    source.status = "empty";
  else
    source.status = "ok";
}

// Read once by collect_backup_exports and shared by the pdf, xml and VAT-evidence passes and the
// skipped listing, so they all see one listing of the tree.
struct ExportsTree {
  fs::path root;
  fs::path resolved_root;
  bool exists = false;
  std::vector<TreeEntry> entries;
};

ExportsTree read_exports_tree() {
  ExportsTree tree;
  tree.root = get_profile_exports_dir();
  std::error_code ec;
  tree.exists = fs::is_directory(tree.root, ec);
  // resolved_root is computed even when the folder does not exist. The tree then has no entries.
  tree.resolved_root = resolve_path(tree.root);
  // Special entries such as fifos and sockets are listed too, so they can be reported as skipped
  // rather than silently ignored.
  if (tree.exists) tree.entries = walk_tree(tree.root, /*with_special=*/true);
  return tree;
}

void collect_exports_tree(Collector& collector, const ExportsTree& tree,
                          const std::string& extension) {
  std::size_t index = collector.sources.size();
  ExportSource source;
  source.label = "profile_exports_dir";
  source.path = tree.root.string();
  source.exists = tree.exists;
  for (const TreeEntry& entry : tree.entries) {
    if (entry.is_dir || !entry.special.empty()) continue;
    // total_file_count counts every non-folder, non-special entry, including links, VAT-evidence
    // files and files of the other type.
    source.total_file_count++;
    // Files below a vat_evidence folder are left to collect_vat_evidence.
    if (has_dir_segment(entry.relative, "vat_evidence")) continue;
    if (extension_of(entry.path) != extension) continue;
    // A link is never archived in place of a file: one into the tree would
    // only repeat a file archived under its own name.
    if (entry.is_link) continue;
    std::string relative = entry.relative;
    if (std::size_t slash = relative.find('/');
        slash != std::string::npos && fold(relative.substr(0, slash)) == "exports")
      relative = relative.substr(slash + 1);
    std::optional<std::string> archive_path = archivable_name("exports", relative);
    if (!archive_path) {
      source.skipped_unmanaged_file_count++;
      source.warning = kUnarchivableWarning;
      continue;
    }
    source.matched_file_count++;
    collector.found.push_back({ExportDocument{entry.path, *archive_path, "profile_exports_dir"},
                               index, resolved_entry_path(entry, tree.resolved_root).string(),
                               std::nullopt});
  }
  collector.sources.push_back(std::move(source));
}

// What the documents folder holds of one type: never collected, only compared
// with what was collected elsewhere.
ExportSource documents_folder_source(const std::unordered_set<std::string>& collected,
                                     const std::string& extension) {
  ExportSource source;
  source.label = "configured_document_folder";
  nlohmann::ordered_json config = read_document_storage_config();
  auto it = config.find(DOCUMENTS_FOLDER_KEY);
  std::string stored = (it != config.end() && it->is_string()) ? it->get<std::string>() : "";
  // A missing, non-string or empty setting gives status not_configured, with no path and no
  // counts.
  if (stored.empty()) {
    source.status = "not_configured";
    return source;
  }
  fs::path folder = fs::absolute(expand_user(stored));
  source.path = folder.string();
  std::error_code ec;
  source.exists = fs::is_directory(folder, ec);
  if (source.exists) {
    fs::path resolved_root = resolve_path(folder);
    for (const TreeEntry& entry : walk_tree(folder)) {
      if (entry.is_dir) continue;
      source.total_file_count++;
      if (extension_of(entry.path) != extension) continue;
      // The entry is resolved against the folder's resolved root, so it can be looked up among the
      // kept source keys.
      std::string key = resolved_entry_path(entry, resolved_root).string();
      if (collected.count(key))
        source.matched_file_count++;
      else
        source.skipped_unmanaged_file_count++;
    }
  }
  if (source.skipped_unmanaged_file_count > 0)
    source.warning =
        "Configured documents folder contains unmanaged PDF/XML files. They were intentionally "
        "skipped.";
  finish_scan_status(source);
  return source;
}

// The invoice PDF and XML kinds share one warning text. The delivery-note kind has its own warning
// and sets delivery_note.
const ReferenceKind kInvoicePdf{StoredDocumentKind::InvoicePdf, "invoice_pdf_file_references",
                                "invoice_pdf_file_reference",
                                "Some invoice file references were missing or unsafe.", false};
const ReferenceKind kInvoiceXml{StoredDocumentKind::InvoiceXml, "invoice_xml_file_references",
                                "invoice_xml_file_reference",
                                "Some invoice file references were missing or unsafe.", false};
const ReferenceKind kDeliveryNotePdf{
    StoredDocumentKind::DeliveryNotePdf, "delivery_note_pdf_file_references",
    "delivery_note_pdf_file_reference", "Some delivery note PDF references were missing or unsafe.",
    true};

// The order of steps matters. Reference sources are pushed first, so sources[i] lines up with
// kinds[i], and the exports-tree source is last, so sources.back() is that source. The
// documents-folder source is appended only after keep_distinct has filled kept_sources.
ExportTypeCollection collect_type(std::string_view export_type, const ExportsTree& tree) {
  const bool pdf = export_type == "pdf";
  // Only "pdf" and "xml" are accepted. Anything else throws before any file is read.
  if (!pdf && export_type != "xml") throw std::invalid_argument("Unknown export type");
  const std::string extension = pdf ? ".pdf" : ".xml";
  std::vector<const ReferenceKind*> kinds = {pdf ? &kInvoicePdf : &kInvoiceXml};
  if (pdf) kinds.push_back(&kDeliveryNotePdf);

  Collector collector;
  for (const ReferenceKind* kind : kinds) collect_references(collector, *kind, extension);
  collect_exports_tree(collector, tree, extension);
  std::unordered_set<std::string> kept_sources;
  ExportTypeCollection result;
  result.files = collector.keep_distinct(kept_sources);
  for (std::size_t i = 0; i < kinds.size(); ++i)
    finish_reference_status(collector.sources[i], kinds[i]->warning);
  finish_scan_status(collector.sources.back());
  result.sources = std::move(collector.sources);
  result.sources.push_back(documents_folder_source(kept_sources, extension));
  return result;
}

// Unlike the exports pass, links are excluded outright, and every file below a vat_evidence folder
// counts whatever its type. Names that archivable_name refuses are counted as skipped and raise
// the warning.
ExportTypeCollection collect_vat_evidence(const ExportsTree& tree) {
  Collector collector;
  ExportSource source;
  source.label = "profile_vat_evidence_dir";
  source.path = tree.root.string();
  source.exists = tree.exists;
  for (const TreeEntry& entry : tree.entries) {
    if (entry.is_dir || entry.is_link || !entry.special.empty()) continue;
    if (!has_dir_segment(entry.relative, "vat_evidence")) continue;
    source.total_file_count++;
    std::optional<std::string> archive_path = archivable_name("exports", entry.relative);
    if (!archive_path) {
      source.skipped_unmanaged_file_count++;
      continue;
    }
    source.matched_file_count++;
    collector.found.push_back(
        {ExportDocument{entry.path, *archive_path, "profile_vat_evidence_dir"}, 0,
         resolved_entry_path(entry, tree.resolved_root).string(), std::nullopt});
  }
  collector.sources.push_back(std::move(source));
  std::unordered_set<std::string> kept_sources;
  ExportTypeCollection result;
  result.files = collector.keep_distinct(kept_sources);
  ExportSource& done = collector.sources.front();
  if (done.skipped_unmanaged_file_count > 0)
    done.warning = "Some unsafe VAT evidence files were intentionally skipped.";
  finish_scan_status(done);
  result.sources = std::move(collector.sources);
  return result;
}

// A path as text that JSON can hold: bytes that are not UTF-8 become \xNN,
// so the user can still find the file.
std::string display_path(const fs::path& path) {
  const std::string& raw = path.native();
  // A path whose bytes are all valid UTF-8 is returned unchanged.
  if (support::is_valid_utf8(raw)) return raw;
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    // The longest valid sequence starting here, up to four bytes.
    std::size_t length = 0;
    // Here n runs down to 1, so a single ASCII byte is a valid slice and is copied. Only a byte
    // that begins no valid slice becomes \xNN; for example, a lone 0xFF gives \xFF.
    for (std::size_t n = 4; n >= 1; --n)
      if (i + n <= raw.size() && support::is_valid_utf8(std::string_view(raw).substr(i, n))) {
        length = n;
        break;
      }
    if (length == 0) {
      static const char* digits = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(raw[i]);
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 15];
      ++i;
    } else {
      out.append(raw, i, length);
      i += length;
    }
  }
  return out;
}

// Why a file that would be the member `name` cannot be, or null.
const char* name_refusal(const std::string& name) {
  // The canonical-name check comes first, so a name failing both checks is reported as
  // unarchivable_name.
  if (!backups::is_canonical_backup_zip_entry_name(name)) return "unarchivable_name";
  if (!backups::backup_zip_entry_is_allowed(name, false)) return "type_not_allowed";
  return nullptr;
}

// The files of a media or settings tree as members below `prefix`; links
// and refused names are left out and listed.
void collect_tree(const fs::path& root, const std::string& prefix, std::vector<ExportDocument>& out,
                  std::vector<SkippedBackupFile>& skipped) {
  // Each file is tested in turn: special entries are reported first, then links, then refused
  // names. Each skipped entry keeps both its display path and its raw bytes.
  for (const TreeEntry& entry : walk_tree(root, /*with_special=*/true)) {
    if (entry.is_dir) continue;
    if (!entry.special.empty()) {
      skipped.push_back({display_path(entry.path), entry.special, entry.path.native()});
      continue;
    }
    if (entry.is_link) {
      skipped.push_back({display_path(entry.path), "symbolic_link", entry.path.native()});
      continue;
    }
    std::string name = prefix + "/" + entry.relative;
    if (const char* reason = name_refusal(name)) {
      skipped.push_back({display_path(entry.path), reason, entry.path.native()});
      continue;
    }
    // The prefix, "media", "media/company_logos" or "config", doubles as the source label.
    out.push_back({entry.path, name, prefix});
  }
}

// Lists the files of the exports tree that no collection took.
void list_skipped_exports(const ExportsTree& tree, const ExportCollection& collection,
                          std::vector<SkippedBackupFile>& skipped) {
  // Files by what they are, and by the path they were found under: a link is
  // archived only when a stored reference named the link itself.
  std::unordered_set<std::string> collected, collected_as_found;
  // Both sets are filled from the pdf, xml and VAT-evidence files. collected holds resolved paths,
  // and collected_as_found holds lexical absolute paths.
  for (const ExportTypeCollection* type :
       {&collection.pdf, &collection.xml, &collection.vat_evidence})
    for (const ExportDocument& doc : type->files) {
      collected.insert(path_key(doc.source_path));
      collected_as_found.insert(fs::absolute(doc.source_path).lexically_normal().string());
    }
  for (const TreeEntry& entry : tree.entries) {
    if (entry.is_dir) continue;
    std::string reason;
    if (!entry.special.empty()) {
      reason = entry.special;
    } else if (entry.is_link) {
      // A link whose own path was collected is not listed. Any other link is symbolic_link when
      // its resolved target lies inside the tree, and outside_tree when the target is outside or
      // cannot be resolved (empty).
      if (collected_as_found.count(fs::absolute(entry.path).lexically_normal().string())) continue;
      const fs::path target = resolved_entry_path(entry, tree.resolved_root);
      reason = !target.empty() && is_within(target, tree.resolved_root) ? "symbolic_link"
                                                                        : "outside_tree";
    } else if (collected.count(path_key(entry.path))) {
      continue;
    } else if (const char* refusal = name_refusal("exports/" + entry.relative)) {
      reason = refusal;
    } else {
      // This file has a name the archive accepts, yet no pass took it.
      reason = "type_not_allowed";
    }
    skipped.push_back({display_path(entry.path), reason, entry.path.native()});
  }
}

// `name` with "~2", "~3", ... before its extension: the first that is free.
std::string twin_name(const std::string& name, const backups::BackupEntryNameSet& names) {
  // Examples: "exports/a/b.pdf" gives "exports/a/b~2.pdf", and "media/README" gives
  // "media/README~2". A dot that begins the file name, as in "config/.env", gives "config/.env~2".
  const std::size_t slash = name.rfind('/');
  const std::size_t leaf = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= leaf) dot = name.size();
  for (int n = 2;; ++n) {
    std::string candidate = name.substr(0, dot) + "~" + std::to_string(n) + name.substr(dot);
    // The loop counts up until names reports a candidate free, so a name is always returned.
    if (!names.contains(candidate)) return candidate;
  }
}

// Gives every member a name of its own over the whole archive, in the order
// the writer adds them: a different file under a taken name (a case-only
// twin) gets a twin name and is listed; the same file met twice is archived
// once.
void assign_unique_names(ExportCollection& collection) {
  // The reserved member names are inserted before any file, so no collected file can take one of
  // them.
  backups::BackupEntryNameSet names;
  std::unordered_map<std::string, std::string> owners;  // name key -> source key
  for (const char* reserved : {"backup_manifest.json", "profile.json", "data", "data/db.sqlite3"})
    names.insert(reserved);
  auto assign = [&](std::vector<ExportDocument>& docs) {
    std::vector<ExportDocument> kept;
    for (ExportDocument& doc : docs) {
      const std::string key = path_key(doc.source_path);
      // The insert fails when the name is already taken as the set compares names. If the same
      // file owns that name key, this is a repeat and is dropped. Otherwise the file gets a twin
      // name and is listed under renamed with the name it lost.
      if (!names.insert(doc.archive_path)) {
        auto owner = owners.find(backups::backup_entry_name_key(doc.archive_path));
        if (owner != owners.end() && owner->second == key) continue;
        std::string unique = twin_name(doc.archive_path, names);
        names.insert(unique);
        collection.renamed.push_back({unique, doc.archive_path});
        doc.archive_path = std::move(unique);
      }
      // The owner is recorded under the final name, so a later repeat of this file under that name
      // is dropped.
      owners[backups::backup_entry_name_key(doc.archive_path)] = key;
      kept.push_back(std::move(doc));
    }
    docs = std::move(kept);
  };
  // Earlier groups keep their names: media wins over config, config over pdf, and so on down to
  // VAT evidence.
  assign(collection.media);
  assign(collection.config);
  assign(collection.pdf.files);
  assign(collection.xml.files);
  assign(collection.vat_evidence.files);
}

}  // namespace

std::optional<std::string> archivable_name(std::string_view prefix, std::string_view relative) {
  // For example, prefix "exports" and relative "x/a.pdf" give "exports/x/a.pdf", provided both
  // archive checks accept it.
  std::string name = std::string(prefix) + "/" + std::string(relative);
  if (!backups::is_canonical_backup_zip_entry_name(name) ||
      !backups::backup_zip_entry_is_allowed(name, false))
    return std::nullopt;
  return name;
}

ExportCollection collect_backup_exports() {
  ExportCollection collection;
  const fs::path media = get_profile_media_dir();
  collect_tree(media, "media", collection.media, collection.skipped);
  const fs::path logos = settings().company_logos_dir;
  // The configured logo folder is walked separately, but only when it is not the media tree's own
  // company_logos folder, which the media walk already covers.
  if (!logos.empty() && path_key(logos) != path_key(media / "company_logos"))
    collect_tree(logos, "media/company_logos", collection.media, collection.skipped);
  collect_tree(get_profile_config_dir(), "config", collection.config, collection.skipped);

  ExportsTree tree = read_exports_tree();
  collection.pdf = collect_type("pdf", tree);
  collection.xml = collect_type("xml", tree);
  collection.vat_evidence = collect_vat_evidence(tree);
  // This runs after all three export passes, because it lists only the tree files that none of
  // them took.
  list_skipped_exports(tree, collection, collection.skipped);
  // Names are made unique last, once every list is complete.
  assign_unique_names(collection);
  return collection;
}

ExportTypeCollection collect_export_documents(std::string_view export_type) {
  // Each call reads the exports tree afresh. Member names are not made unique across calls.
  return collect_type(export_type, read_exports_tree());
}

ExportTypeCollection collect_vat_evidence_documents() {
  return collect_vat_evidence(read_exports_tree());
}

}  // namespace tarvelo::core
