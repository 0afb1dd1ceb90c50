// The documents-folder copy of a document's file under a name of its own.
// A file of the copy's name that this document's file did not put there (a
// restored backup's, another data home's, one the user changed, a link or
// anything but a plain file) is never replaced: the copy takes the first
// free name with a suffix ("-2", "-3", ...) before the extension, or the
// suffixed name that already holds this document's copy. A file holds this
// document's copy when its bytes are those of the document's file as it
// stood before it was made again.
//
// Threads: any. Errors: DocumentStorageError (the documents folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvelo::core {

// Where the copy of a document's file goes, worked out before the file is
// (re)written, so the bytes of its earlier copy can still be told.
struct DocumentCopyPlan {
  std::string usual_name;  // the safe name of the file
  std::string name;        // the name the copy takes
  bool renamed() const { return name != usual_name; }
};

// The plan for the file that is (or will be) at `source`, read now: its
// current bytes, when it exists, are what the document's earlier copy holds.
DocumentCopyPlan plan_document_copy(const std::filesystem::path& source);

// Copies `source` into the documents folder under the plan's name and
// returns the copy's resolved path (copy_document_to_configured_folder).
std::filesystem::path copy_document_as_planned(const std::filesystem::path& source,
                                               const DocumentCopyPlan& plan);

// What the saved-file message adds for a renamed copy, in Latvian; "" when
// the copy took its usual name.
std::string document_copy_name_notice(const DocumentCopyPlan& plan);

}  // namespace tarvelo::core
